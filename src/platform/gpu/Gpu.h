#pragma once

// The GPU layer in one include: device, queue and command buffers, pipelines, textures,
// buffers, the texture loader and window surfaces.

#include "platform/gpu/GpuBuffer.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuLibrary.h"
#include "platform/gpu/GpuPipeline.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/gpu/GpuTextureLoader.h"
#include "platform/gpu/GpuTypes.h"
