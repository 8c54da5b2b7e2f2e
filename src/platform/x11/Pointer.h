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
};

// Reads the pointer from the X server: one round trip.
class X11Pointer final : public Pointer {
public:
    PointerState state() override;
    static X11Pointer& shared();
};

// A pointer that tests move by hand.
class FakePointer final : public Pointer {
public:
    PointerState state() override
    {
        ++reads;
        return current;
    }
    PointerState current;
    int reads = 0;
};
