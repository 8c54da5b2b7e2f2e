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

// The smallest whole-pixel rectangle around r.
inline QRect integral(const Float4& r)
{
    const int x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
    const int x1 = int(std::ceil(r.x + r.z)), y1 = int(std::ceil(r.y + r.w));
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
    return integral(r).intersected(QRect(0, 0, int(u.sizePx.x), int(u.sizePx.y)));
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
