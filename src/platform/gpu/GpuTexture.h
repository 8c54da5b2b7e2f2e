#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

struct GpuTextureDescriptor {
    PixelFormat pixelFormat = PixelFormat::rgba8Unorm;
    int width = 1;
    int height = 1;
    int mipmapLevelCount = 1;
    unsigned usage = textureUsageShaderRead;
    StorageMode storageMode = StorageMode::privateStorage;

    // A 2-D texture; mipmapped gives the full chain down to 1 x 1.
    static GpuTextureDescriptor texture2D(PixelFormat format, int width, int height, bool mipmapped = false);
};

// A 2-D texture. Row 0 is the top: uploads take the top row first, read-backs give it
// first, and a render target's row 0 is the top of what was drawn. Main thread only.
class GpuTexture final {
public:
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    PixelFormat pixelFormat() const { return descriptor_.pixelFormat; }
    int width() const { return descriptor_.width; }
    int height() const { return descriptor_.height; }
    int mipmapLevelCount() const { return descriptor_.mipmapLevelCount; }
    unsigned usage() const { return descriptor_.usage; }
    StorageMode storageMode() const { return descriptor_.storageMode; }
    const GpuTextureDescriptor& descriptor() const { return descriptor_; }

    // Copies bytes in the texture's own layout (bytesPerPixel(format) per texel; half
    // floats for rgba16Float), top row first, into a region of a mip level. Takes effect
    // at once: command buffers committed afterwards see it.
    void replace(const GpuRegion& region, int mipLevel, const void* bytes, std::size_t bytesPerRow);
    // Reads a region back in the same layout, top row first. Waits for the GPU work that
    // writes the texture.
    void getBytes(void* bytes, std::size_t bytesPerRow, const GpuRegion& region, int mipLevel = 0) const;
    // Fills every level below 0 from level 0.
    void generateMipmaps();

    // Level 0 as a picture: rgba8Unorm as Format_RGBA8888_Premultiplied, bgra8Unorm as
    // Format_ARGB32_Premultiplied, r8Unorm as Format_Grayscale8, rgba16Float as
    // Format_RGBA16FPx4_Premultiplied, r16Float as Format_Grayscale16 (clamped to 0…1).
    // Ready for QImage::save (PNG).
    QImage toImage() const;
    // Level 0 as floats, red-green-blue-alpha order (one value per texel for r8Unorm),
    // normalised for the 8-bit formats (one value per texel for r16Float too).
    std::vector<float> readFloats() const;

    // A big picture the program can give again (decoded anew from its file) need not stay
    // in memory while nothing reads it: park() lets go of the texels, keeping the size and
    // format. Before the next draw that reads the texture, or anything else that uses its
    // texels (a pass on it, a copy, replace, a read-back), `refill` is called on it to give
    // them again through replace(); until then the texture reads as zeros. Not for render
    // targets whose contents only the GPU has.
    void park(std::function<void(GpuTexture&)> refill);
    bool isParked() const { return bool(refill_); }
    // Gives the texels again now if they were let go (calls the refill once).
    void unpark() const;
    // How many committed draws have read the texture so far (a draw whose program samples
    // its slot).
    std::uint64_t drawsRead() const { return drawsRead_; }
    void countRead() const { ++drawsRead_; }

    // The GL name, after unpark(): a parked texture has none.
    std::uint32_t glName() const
    {
        unpark();
        return name_;
    }

private:
    friend class GpuDevice;
    GpuTexture(GpuDevice& device, const GpuTextureDescriptor& descriptor, std::uint32_t name);

    GpuDevice& device_;
    GpuTextureDescriptor descriptor_;
    mutable std::uint32_t name_;
    mutable std::function<void(GpuTexture&)> refill_;
    mutable std::uint64_t drawsRead_ = 0;
};
