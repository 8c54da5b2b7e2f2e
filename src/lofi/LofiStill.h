#pragma once

#include <QImage>
#include <QSize>

// The scene's painting alone as the renderer's painting pass draws it into a target of
// `target` pixels (placed by LofiRenderer::fill without sway, enlarged with `zoom`, read
// with a linear filter clamped at its edges), drawn by the processor: what the scene's
// window shows from its first exposure until its first frame, which needs the GPU's
// programs linked and compiled and takes a good part of a second on a software rasteriser.
// Opaque, Format_RGB32; null for an empty painting or target.
namespace LofiStill {
QImage picture(const QImage& painting, QSize target, bool zoom);
}
