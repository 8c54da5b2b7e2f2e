#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Small value types of the GPU layer. Nothing here touches OpenGL; the GL side lives in
// the .cpp files of this folder.

class GpuDevice;
class GpuTexture;
class GpuBuffer;
class GpuLibrary;
class GpuPipelineState;
class GpuCommandQueue;
class GpuCommandBuffer;
class GpuRenderEncoder;
class GpuDrawable;

using GpuTexturePtr = std::shared_ptr<GpuTexture>;
using GpuBufferPtr = std::shared_ptr<GpuBuffer>;
using GpuLibraryPtr = std::shared_ptr<GpuLibrary>;
using GpuPipelinePtr = std::shared_ptr<GpuPipelineState>;
using GpuCommandQueuePtr = std::shared_ptr<GpuCommandQueue>;
using GpuCommandBufferPtr = std::shared_ptr<GpuCommandBuffer>;
using GpuDrawablePtr = std::shared_ptr<GpuDrawable>;

// Texture formats. Nothing is sRGB: shaders see the stored values. bgra8Unorm and
// rgba8Unorm hold the same colour; they differ only in the byte order the CPU sees when it
// uploads or reads back (bgra8Unorm reads back as QImage::Format_ARGB32_Premultiplied).
// r16Float holds one half float, for a layer of which only one channel is read.
enum class PixelFormat { r8Unorm, rgba8Unorm, bgra8Unorm, rgba16Float, r16Float };

// Bytes of one pixel as the CPU sees it (rgba16Float: four half floats; r16Float: one).
constexpr std::size_t bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::r8Unorm: return 1;
    case PixelFormat::rgba8Unorm:
    case PixelFormat::bgra8Unorm: return 4;
    case PixelFormat::rgba16Float: return 8;
    case PixelFormat::r16Float: return 2;
    }
    return 4;
}

constexpr int channelCount(PixelFormat format)
{
    return format == PixelFormat::r8Unorm || format == PixelFormat::r16Float ? 1 : 4;
}

// Where a resource lives. Under OpenGL every texture and buffer can be uploaded and read
// back whatever its mode; the mode is kept so that callers say what they mean and the
// choice stays visible when a resource is made.
enum class StorageMode { sharedStorage, managedStorage, privateStorage };

// What a texture is for; a render pass refuses a target without renderTarget.
enum TextureUsage : unsigned {
    textureUsageShaderRead = 1u << 0,
    textureUsageRenderTarget = 1u << 1,
};

enum class LoadAction { dontCare, load, clear };
enum class StoreAction { dontCare, store };

// Blending on colour attachment 0 (premultiplied colour throughout):
//   over:   colour one / one - source alpha,   alpha one / one - source alpha
//   screen: colour one - destination colour / one, alpha zero / one
//   add:    colour one / one,                  alpha one / one
enum class BlendMode { none, over, screen, add };

enum class PrimitiveType { triangle, triangleStrip };

enum class ShaderStage { vertex, fragment };

struct ClearColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

// A rectangle of texels, origin at the top left (row 0 is the top everywhere).
struct GpuRegion {
    int x = 0, y = 0, width = 0, height = 0;
};

// Members of std140 records as the shaders see them: a float2 is 8-byte aligned, a float4
// 16-byte aligned. Records built from these, float and int match a std140 block member
// for member; each record static_asserts its size and offsets next to its declaration.
// (Avoid vec3 in records: std140 packs a following float into its fourth slot.)
struct alignas(8) Float2 {
    float x = 0, y = 0;
};
struct alignas(16) Float4 {
    float x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(Float2) == 8 && alignof(Float2) == 8);
static_assert(sizeof(Float4) == 16 && alignof(Float4) == 16);
