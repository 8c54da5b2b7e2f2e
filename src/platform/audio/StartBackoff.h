#pragma once

// When to try again to start an audio engine that failed to start. On a machine
// without sound every start fails; trying on every tick would probe the sound system
// twenty times a second for the program's whole life. A few quick tries cover a device
// that is just appearing (a sound server starting up), then tries become rare.
class StartBackoff {
public:
    static constexpr int kQuickTries = 3;
    static constexpr double kQuickInterval = 1.0; // seconds
    static constexpr double kSlowInterval = 30.0; // seconds

    // Whether a start may be tried at `now` (media clock seconds).
    bool mayTry(double now) const { return failures_ == 0 || now >= nextTry_; }
    void failed(double now)
    {
        ++failures_;
        nextTry_ = now + (failures_ <= kQuickTries ? kQuickInterval : kSlowInterval);
    }
    void succeeded() { failures_ = 0; }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
    double nextTry_ = 0;
};
