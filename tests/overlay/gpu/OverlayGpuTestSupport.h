#pragma once
// Small pieces the overlay's GPU tests share.

#include "../FieldTestSupport.h"
#include "overlay/FrostOverlay.h"
#include "shaders/GPU.h"

#include <QRectF>

#include <cstdint>
#include <functional>

namespace overlaygputest {

using fieldtest::TriangleParticles;
using fieldtest::window;

// Encodes into one command buffer and waits until it has been drawn.
inline void runAndWait(const GPU& gpu, const std::function<void(GpuCommandBuffer&)>& encode)
{
    auto commands = gpu.queue->commandBuffer();
    encode(*commands);
    commands->commit();
    commands->waitUntilCompleted();
}

} // namespace overlaygputest
