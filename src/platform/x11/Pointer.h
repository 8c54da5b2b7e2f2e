#pragma once

#include <QPointF>
#include <Qt>

// The pointer as the pointer poll reads it.
struct PointerState {
    // Global coordinates: points, origin at the bottom left of the first screen, y up.
    QPointF location;
    // The mouse buttons held down now, wherever the pointer is.
    Qt::MouseButtons buttons = Qt::NoButton;
    // The Control key is held down.
    bool control = false;
};

class Pointer {
public:
    virtual ~Pointer() = default;
    virtual PointerState state() = 0;
    // Asks ahead for the reading the next state() returns: the answer comes while the
    // caller does other work, so state() need not wait for it.
    virtual void ask() {}
};

// Reads the pointer from the X server: one round trip.
class X11Pointer final : public Pointer {
public:
    PointerState state() override;
    void ask() override;
    static X11Pointer& shared();

private:
    bool asked_ = false;
    unsigned int cookie_ = 0;
};

// A pointer that tests move by hand.
class FakePointer final : public Pointer {
public:
    PointerState state() override
    {
        ++reads;
        return current;
    }
    void ask() override { ++asks; }
    PointerState current;
    int reads = 0;
    int asks = 0;
};
