#pragma once

#include "room/RoomUniforms.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

class RoomView;

// Room frames drawn offscreen for the developer modes that look at the fire in a room
// painting (--fire-test and the render test's site frames). Main thread; every frame is
// waited for.
namespace RoomShots {

// Every frame of `view` drawn whole, as a GPU that affords it draws the room: the fire
// layer at one texel per point, the weather behind the panes at every frame.
void drawAsDesigned(RoomView& view);

// One frame of `view` with the record `u` into a fresh bgra8Unorm target of the record's
// drawable size, read back premultiplied (RenderTest::image). A target or command buffer
// that cannot be made stops the program with a message: nothing after it could be drawn.
QImage frame(RoomView& view, const RoomUniforms& u);

// The same read back opaque (the fourth byte ignored, LofiTest::image).
QImage opaqueFrame(RoomView& view, const RoomUniforms& u);

// The close-up of the fire test: the firebox (view points) grown by 12 % of its width on
// the left and right and 12 % of its height at the top and bottom, times `scale` pixels
// per point, extended outward to whole pixels and clipped to the picture. Empty when
// nothing of it lies inside.
QRect fireCrop(const QRectF& firebox, double scale, QSize picture);

// A crop asked for in pixels (x, y, w, h, any of them negative or huge), clipped to the
// picture. A negative width or height spans leftward or upward from x or y. Empty when
// nothing of it lies inside.
QRect clippedCrop(long long x, long long y, long long w, long long h, QSize picture);

} // namespace RoomShots
