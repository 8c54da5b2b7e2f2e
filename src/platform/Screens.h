#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

// The three coordinate systems the program meets, all in points:
// - Qt's: origin at the top left of the X screen (the whole desktop), y down. Windows are
//   placed in it.
// - global: origin at the bottom left of the first screen, y up. Windows, screens and the
//   pointer are reasoned about in it.
// - window-server: origin at the top left of the first screen, y down. The window list,
//   snow surfaces and coverage tests use it; y = height of the first screen - global y.
// ScreenSpace is the one place that converts between them; it needs only the first
// screen's frame in Qt's coordinates, so the first screen may lie anywhere.
class ScreenSpace {
public:
    // No screens: the first screen is an empty rectangle at Qt's origin.
    ScreenSpace() = default;
    explicit ScreenSpace(const QRectF& firstScreenQtFrame) : first_(firstScreenQtFrame) {}

    QPointF globalFromQt(QPointF qt) const;
    QPointF qtFromGlobal(QPointF global) const;
    QRectF globalFromQt(const QRectF& qt) const;
    QRectF qtFromGlobal(const QRectF& global) const;

    QPointF serverFromGlobal(QPointF global) const;
    QPointF globalFromServer(QPointF server) const;
    QRectF serverFromGlobal(const QRectF& global) const;
    QRectF globalFromServer(const QRectF& server) const;

    QPointF serverFromQt(QPointF qt) const;
    QRectF serverFromQt(const QRectF& qt) const;

    // The height of the first screen's frame (0 without screens).
    double firstScreenHeight() const { return first_.height(); }
    const QRectF& firstScreenQtFrame() const { return first_; }

private:
    QRectF first_;
};

// One screen, its frame and its visible frame (the work area: without panels and docks)
// in each coordinate system.
struct ScreenInfo {
    QString name;
    QRectF frame;              // global
    QRectF visibleFrame;       // global
    QRectF serverFrame;        // window-server
    QRectF serverVisibleFrame; // window-server
    QRectF qtFrame;            // Qt's, for placing windows
    QRectF qtVisibleFrame;     // Qt's
    double scale = 1;          // device pixels per point

    // The screen's area in device pixels of the X screen (Qt keeps a screen's top left
    // corner at its device position and scales from there).
    QRectF nativeFrame() const;
};

namespace Screens {

// Every screen in the platform's order; the first holds the primary panel (Qt's primary
// screen). Empty without a GUI application or without screens.
std::vector<ScreenInfo> all();
// The conversions for the current first screen.
ScreenSpace space();

// A screen described from its Qt frames.
ScreenInfo describe(const QString& name, const QRectF& qtFrame, const QRectF& qtVisibleFrame,
                    double scale, const ScreenSpace& space);

// Device pixels of the X screen to Qt's points, through the screen that holds the point
// (the nearest screen when none does; unchanged without screens).
QPointF qtFromNative(QPointF native, const std::vector<ScreenInfo>& screens);
QRectF qtFromNative(const QRectF& native, const std::vector<ScreenInfo>& screens);

} // namespace Screens
