/*
 * Builds mask shapes as small trees of values and rasterises up to four of them into the channels
 * of one RGBA block. The factories only store their shapes, as fractions of the picture except for
 * runs, which stay in 320 x 180 art pixels. Nothing is painted until bakeMaskTexels fills each
 * tree in white on a black grey image and copies the levels out. Combined shapes rest on painting
 * order, a later fill covering an earlier one.
 */
#include "lofi/Lofi.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstring>

LofiMask LofiMask::rects(std::vector<Quad> rects)
{
    LofiMask m(Kind::rects);
    m.quads_ = std::move(rects);
    return m;
}

LofiMask LofiMask::poly(std::vector<Vec2> points)
{
    LofiMask m(Kind::poly);
    m.points_ = std::move(points);
    return m;
}

LofiMask LofiMask::ellipses(std::vector<Quad> ellipses)
{
    LofiMask m(Kind::ellipses);
    m.quads_ = std::move(ellipses);
    return m;
}

LofiMask LofiMask::runs(std::vector<std::uint16_t> triples)
{
    LofiMask m(Kind::runs);
    m.runs_ = std::move(triples);
    return m;
}

LofiMask LofiMask::inverse(LofiMask inner)
{
    LofiMask m(Kind::inverse);
    m.members_.push_back(std::move(inner));
    return m;
}

LofiMask LofiMask::union_(std::vector<LofiMask> members)
{
    LofiMask m(Kind::union_);
    m.members_ = std::move(members);
    return m;
}

LofiMask LofiMask::minus(LofiMask a, LofiMask b)
{
    LofiMask m(Kind::minus);
    m.members_.push_back(std::move(a));
    m.members_.push_back(std::move(b));
    return m;
}

// Dividing by the art grid turns (80, 45) into (0.25, 0.25), so one outline fits both bake sizes.
LofiMask LofiMask::artPoly(const std::vector<std::pair<float, float>>& points)
{
    std::vector<Vec2> unit;
    unit.reserve(points.size());
    for (const auto& [x, y] : points)
        unit.push_back({x / 320.0f, y / 180.0f});
    return poly(std::move(unit));
}

LofiMask LofiMask::panes(const std::vector<ARect>& panes)
{
    std::vector<Quad> unit;
    unit.reserve(panes.size());
    for (const ARect& r : panes)
        unit.push_back({r.x0 / 320.0f, r.y0 / 180.0f, r.x1 / 320.0f, r.y1 / 180.0f});
    return rects(std::move(unit));
}

// The flag is the colour for this branch of the tree: inverse and minus flip it on the way down.
// This only adds paint, so the image must already be black.
void LofiMask::fill(QPainter& painter, int w, int h, bool white) const
{
    const QColor colour = white ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const double W = w, H = h;
    switch (kind_) {
    case Kind::rects:
        for (const Quad& r : quads_)
            painter.fillRect(QRectF(r[0] * W, r[1] * H, (r[2] - r[0]) * W, (r[3] - r[1]) * H).normalized(), colour);
        break;
    case Kind::poly: {
        if (points_.empty())
            break;
        QPainterPath path;
        // Overlapping outlines stay filled: nonzero winding, not Qt's even-odd default.
        path.setFillRule(Qt::WindingFill);
        path.moveTo(points_[0].x * W, points_[0].y * H);
        for (std::size_t i = 1; i < points_.size(); ++i)
            path.lineTo(points_[i].x * W, points_[i].y * H);
        path.closeSubpath();
        painter.fillPath(path, colour);
        break;
    }
    // A quad here is centre x, centre y, radius x, radius y: 0.5, 0.5, 0.25, 0.25 at 320 x 180
    // fills the box from (80, 45), 160 x 90 in size.
    case Kind::ellipses: {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const Quad& e : quads_)
            path.addEllipse(QRectF((e[0] - e[2]) * W, (e[1] - e[3]) * H, 2 * e[2] * W, 2 * e[3] * H));
        painter.fillPath(path, colour);
        break;
    }
    case Kind::runs: {
        const std::size_t count = runs_.size();
        // A triple is start, row, end, with the end excluded, and an incomplete last triple is
        // skipped. At 640 x 360 the run 10, 5, 14 fills 8 x 2 pixels from (20, 10).
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            const double x0 = runs_[i], y = runs_[i + 1], x1 = runs_[i + 2];
            if (x1 <= x0)
                continue;  // an empty run covers nothing
            painter.fillRect(QRectF(x0 / 320.0 * W, y / 180.0 * H, (x1 - x0) / 320.0 * W, H / 180.0), colour);
        }
        break;
    }
    case Kind::inverse:
        painter.fillRect(QRectF(0, 0, W, H), colour);
        members_[0].fill(painter, w, h, !white);
        break;
    case Kind::union_:
        for (const LofiMask& m : members_)
            m.fill(painter, w, h, white);
        break;
    case Kind::minus:
        // The second member must be painted last, since its opposite colour cuts into the first.
        members_[0].fill(painter, w, h, white);
        members_[1].fill(painter, w, h, !white);
        break;
    }
}

LofiMaskTexels bakeMaskTexels(const std::vector<LofiMask>& masks, bool pixel)
{
    LofiMaskTexels texels;
    texels.width = pixel ? 320 : 640;
    texels.height = pixel ? 180 : 360;
    const int w = texels.width, h = texels.height;
    texels.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);

    const std::size_t count = std::min<std::size_t>(masks.size(), 4);
    for (std::size_t i = 0; i < count; ++i) {
        QImage grey(w, h, QImage::Format_Grayscale8);
        if (grey.isNull())
            continue;  // the channel stays 0
        grey.fill(0);
        {
            // The inner scope ends the painter before the image's rows are read.
            QPainter painter(&grey);
            painter.setRenderHint(QPainter::Antialiasing, !pixel);
            masks[i].fill(painter, w, h, true);
        }
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = grey.constScanLine(y);
            // Mask i owns byte i of each texel: mask 2 at pixel (3, 1) of a 320-wide bake lands at
            // byte (320 + 3) x 4 + 2 = 1294.
            std::uint8_t* out = texels.rgba.data() + static_cast<std::size_t>(y) * w * 4 + i;
            for (int x = 0; x < w; ++x)
                out[static_cast<std::size_t>(x) * 4] = row[x];
        }
    }
    return texels;
}
