#pragma once
// Small pieces the overlay's GPU tests share.

#include "overlay/FrostOverlay.h"
#include "shaders/GPU.h"

#include <QRectF>

#include <cstdint>
#include <functional>

namespace overlaygputest {

// A window's top edge as snow lies on it: the whole width less two points each side.
inline SnowSurface window(std::int64_t id, double x, double y, double w, double h)
{
    SnowSurface s;
    s.id = id;
    s.rect = QRectF(x, y, w, h);
    s.spans = { { x + 2, x + w - 2 } };
    s.maxHeight = 15;
    return s;
}

// Encodes into one command buffer and waits until it has been drawn.
inline void runAndWait(const GPU& gpu, const std::function<void(GpuCommandBuffer&)>& encode)
{
    auto commands = gpu.queue->commandBuffer();
    encode(*commands);
    commands->commit();
    commands->waitUntilCompleted();
}

} // namespace overlaygputest
