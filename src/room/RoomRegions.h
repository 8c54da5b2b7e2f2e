#pragma once

// Rectangles of the room's passes in drawable pixels, shared by the frame drawn whole and
// the frame kept between frames. Internal to the room view.

#include "platform/gpu/Gpu.h"
#include "room/RoomUniforms.h"

#include <QRect>
#include <QRectF>

#include <cmath>

namespace roomregions {

inline Float4 f4(const QRectF& r, double scale)
{
    return { float(r.x() * scale), float(r.y() * scale), float(r.width() * scale), float(r.height() * scale) };
}

// Pixel coordinates are kept within this of the origin: far past any drawable, and far
// from where an int overflows (QRect's width adds one to a difference of two).
constexpr int pixelReach = 1 << 24;

// v as a whole number within [lo, hi]; lo for NaN. A float past an int's range has no
// int, so the bound is applied before the conversion.
inline int clampedInt(double v, int lo, int hi)
{
    if (!(v > double(lo)))
        return lo;
    if (v >= double(hi))
        return hi;
    return int(v);
}

// The smallest whole-pixel rectangle around r, within pixelReach of the origin.
inline QRect integral(const Float4& r)
{
    const int x0 = clampedInt(std::floor(double(r.x)), -pixelReach, pixelReach);
    const int y0 = clampedInt(std::floor(double(r.y)), -pixelReach, pixelReach);
    const int x1 = clampedInt(std::ceil(double(r.x) + double(r.z)), -pixelReach, pixelReach);
    const int y1 = clampedInt(std::ceil(double(r.y) + double(r.w)), -pixelReach, pixelReach);
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// A region of the drawable for a pass: whole pixels around r, inside the drawable. In a
// pixel-art room it also takes in whole art pixels, so that no art pixel is drawn partly
// by one pass and partly by another.
inline QRect regionPx(Float4 r, const RoomUniforms& u)
{
    if (!(r.z > 0) || !(r.w > 0))
        return {};
    const float a = u.pix.x;
    if (a >= 1.5f) {
        const float x0 = u.pix.y + std::floor((r.x - u.pix.y) / a) * a;
        const float y0 = u.pix.z + std::floor((r.y - u.pix.z) / a) * a;
        const float x1 = u.pix.y + std::ceil((r.x + r.z - u.pix.y) / a) * a;
        const float y1 = u.pix.z + std::ceil((r.y + r.w - u.pix.z) / a) * a;
        r = { x0, y0, x1 - x0, y1 - y0 };
    }
    return integral(r).intersected(
        QRect(0, 0, clampedInt(u.sizePx.x, 0, pixelReach), clampedInt(u.sizePx.y, 0, pixelReach)));
}

inline Float4 f4(const QRect& r) { return { float(r.x()), float(r.y()), float(r.width()), float(r.height()) }; }

inline void drawRegion(GpuRenderEncoder& encoder, const GpuPipelinePtr& pipeline, const QRect& region, const RoomUniforms& u)
{
    encoder.setPipelineState(pipeline);
    encoder.setVertexBytes(f4(region), 0);
    encoder.setVertexBytes(u.sizePx, 1);
    encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
}

} // namespace roomregions
