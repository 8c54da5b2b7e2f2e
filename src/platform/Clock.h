#pragma once

// Clocks in seconds as double. The media clock is monotonic and serves animation,
// throttling and intervals; the wall clock serves save stamps and the sun.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    // Monotonic seconds since an arbitrary start (steady_clock).
    static const Clock& media();
    // Seconds since 1970-01-01 UTC (system_clock).
    static const Clock& wall();
};

// A clock that tests move by hand.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : time_(start) {}
    double now() const override { return time_; }
    void set(double t) { time_ = t; }
    void advance(double dt) { time_ += dt; }

private:
    double time_;
};
