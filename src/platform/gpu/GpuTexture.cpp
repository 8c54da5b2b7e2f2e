/*
 * Owns the GL side of a texture: works out its mip chain, uploads and reads back texels, and lets
 * go of its storage for a while when parked. Whatever needs texels goes through unpark() or
 * glName() first, so a parked texture gets new storage and its refill before GL sees a name.
 * toImage() picks a picture format and takes its bytes from getBytes(), except for r16Float, which
 * goes through readFloats(). Bindings and row lengths changed on the way are put back, so later GL
 * calls don't inherit them.
 */
#include "platform/gpu/GpuTexture.h"

#include "platform/gpu/GpuGl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

GpuTextureDescriptor GpuTextureDescriptor::texture2D(PixelFormat format, int width, int height, bool mipmapped)
{
    GpuTextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.mipmapLevelCount = 1;
    // Counts one level per halving, rounded down, until the longer side is 1: 300 x 200 goes 300,
    // 150, 75, 37, 18, 9, 4, 2, 1, which is 9 levels.
    if (mipmapped)
        for (int side = std::max(width, height); side > 1; side /= 2)
            ++d.mipmapLevelCount;
    return d;
}

GpuTexture::GpuTexture(GpuDevice& device, const GpuTextureDescriptor& descriptor, std::uint32_t name)
    : device_(device), descriptor_(descriptor), name_(name)
{
}

GpuTexture::~GpuTexture()
{
    auto& gl = device_.impl().current("~GpuTexture");
    GLuint name = name_;
    // The name is 0 while the texture is parked: its storage went back in park().
    if (name != 0)
        gl.glDeleteTextures(1, &name);
}

void GpuTexture::park(std::function<void(GpuTexture&)> refill)
{
    // Without a refill the texels could not come back, and a second park() would replace the
    // refill already waiting.
    if (!refill || isParked())
        return;
    auto& gl = device_.impl().current("GpuTexture::park");
    // Deleting the name is what gives the driver's storage back; a new one is made on refill.
    GLuint name = name_;
    gl.glDeleteTextures(1, &name);
    name_ = 0;
    refill_ = std::move(refill);
}

void GpuTexture::unpark() const
{
    if (!refill_)
        return;
    // Taken first: the refill's replace() comes back through here.
    const auto refill = std::exchange(refill_, nullptr);
    // The descriptor alone decides size, format and levels, so the refill finds the same shape as
    // before park(). The name may be another one: a GL name kept from before parking must not be
    // used again.
    name_ = device_.textureStorage(descriptor_);
    if (name_ != 0)
        refill(const_cast<GpuTexture&>(*this));
}

void GpuTexture::replace(const GpuRegion& r, int mipLevel, const void* bytes, std::size_t bytesPerRow)
{
    // Even a partial upload needs the old texels back first, or the rest of the texture would lack
    // them. Called from the refill itself this does nothing, as refill_ is already empty.
    unpark();
    auto& gl = device_.impl().current("GpuTexture::replace");
    // Each level halves the size, never below 1: level 3 of 300 x 200 is 37 x 25, level 2 of 8 x 2
    // is 2 x 1.
    const int w = std::max(1, width() >> mipLevel);
    const int h = std::max(1, height() >> mipLevel);
    const std::size_t pixel = bytesPerPixel(pixelFormat());
    // A region outside the level, or rows too short for it, leaves the texture unchanged without a
    // report. Rows must also be whole texels, since GL counts the row length in pixels: 1200 bytes
    // of rgba8Unorm are 300.
    if (mipLevel < 0 || mipLevel >= mipmapLevelCount() || r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1
        || r.x + r.width > w || r.y + r.height > h || bytesPerRow % pixel != 0 || bytesPerRow / pixel < std::size_t(r.width))
        return;
    const GlFormat f = glFormat(pixelFormat());
    gl.glBindTexture(GL_TEXTURE_2D, glName());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytesPerRow / pixel));
    // GL's row 0 is the first row in memory: the top, as everywhere in this program.
    gl.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, r.x, r.y, r.width, r.height, f.format, f.type, bytes);
    // 0 means rows as long as the region; left set, the next upload would step through its memory
    // with this stride.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void GpuTexture::getBytes(void* bytes, std::size_t bytesPerRow, const GpuRegion& r, int mipLevel) const
{
    unpark();
    auto& gl = device_.impl().current("GpuTexture::getBytes");
    const int w = std::max(1, width() >> mipLevel);
    const int h = std::max(1, height() >> mipLevel);
    const std::size_t pixel = bytesPerPixel(pixelFormat());
    // Unlike replace(), rows that are not whole texels are accepted: they take the slower path
    // below, which copies row by row.
    if (mipLevel < 0 || mipLevel >= mipmapLevelCount() || r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1
        || r.x + r.width > w || r.y + r.height > h || bytesPerRow < pixel * std::size_t(r.width))
        return;
    const GlFormat f = glFormat(pixelFormat());
    // The base level through the device's read framebuffer: only the region is read, and
    // straight into `bytes` (a software rasteriser's read of the whole level costs as much
    // as the level's size, and callers read a few rows of a large texture at a time).
    if (mipLevel == 0 && bytesPerRow % pixel == 0) {
        auto& impl = device_.impl();
        // Remembered so that a read-back in the middle of other work leaves the read framebuffer
        // as it was.
        GLint before = 0;
        gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &before);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, impl.readFramebuffer);
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glName(), 0);
        // A format the driver cannot attach for reading makes this false, and the read falls
        // through to the whole-level copy below.
        const bool complete = gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete) {
            gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.glPixelStorei(GL_PACK_ROW_LENGTH, GLint(bytesPerRow / pixel));
            gl.glReadPixels(r.x, r.y, r.width, r.height, f.format, f.type, bytes);
            gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        }
        // Detached, because deleting a texture does not detach it from a framebuffer that isn't
        // bound, and its storage could then outlive it.
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(before));
        if (complete)
            return;
    }
    // Not filled first: every byte is written by the read.
    const std::unique_ptr<std::byte[]> level(new std::byte[std::size_t(w) * std::size_t(h) * pixel]);
    gl.glBindTexture(GL_TEXTURE_2D, glName());
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glGetTexImage(GL_TEXTURE_2D, mipLevel, f.format, f.type, level.get());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    auto* out = static_cast<std::byte*>(bytes);
    // The level is tightly packed, so a row starts every w texels. With w = 4, 4-byte texels and a
    // region at (2, 1), the first byte is (1 * 4 + 2) * 4 = 24. Only the region's bytes are
    // written; padding in the caller's rows stays as it was.
    for (int row = 0; row < r.height; ++row)
        std::memcpy(out + std::size_t(row) * bytesPerRow,
                    level.get() + (std::size_t(r.y + row) * std::size_t(w) + std::size_t(r.x)) * pixel,
                    pixel * std::size_t(r.width));
}

void GpuTexture::generateMipmaps()
{
    unpark();
    auto& gl = device_.impl().current("GpuTexture::generateMipmaps");
    // With one level there is nothing to derive, so callers need not check first.
    if (mipmapLevelCount() < 2)
        return;
    gl.glBindTexture(GL_TEXTURE_2D, glName());
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

QImage GpuTexture::toImage() const
{
    QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
    switch (pixelFormat()) {
    case PixelFormat::r8Unorm: format = QImage::Format_Grayscale8; break;
    case PixelFormat::rgba8Unorm: format = QImage::Format_RGBA8888_Premultiplied; break;
    // Bytes B, G, R, A: a 32-bit ARGB value on a little-endian machine.
    case PixelFormat::bgra8Unorm: format = QImage::Format_ARGB32_Premultiplied; break;
    case PixelFormat::rgba16Float: format = QImage::Format_RGBA16FPx4_Premultiplied; break;
    case PixelFormat::r16Float: {
        // No one-channel half-float picture: its values as 16-bit grey.
        QImage grey(width(), height(), QImage::Format_Grayscale16);
        if (grey.isNull())
            return grey;
        const std::vector<float> values = readFloats();
        for (int y = 0; y < height(); ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(grey.scanLine(y));
            // Adding 0.5 before the cast rounds to the nearest: 0.5 becomes 32768 and 1.0 becomes
            // 65535.
            for (int x = 0; x < width(); ++x)
                row[x] = std::uint16_t(std::clamp(values[std::size_t(y) * std::size_t(width()) + std::size_t(x)], 0.0f, 1.0f) * 65535.0f + 0.5f);
        }
        return grey;
    }
    }
    QImage image(width(), height(), format);
    if (image.isNull())
        return image;
    getBytes(image.bits(), static_cast<std::size_t>(image.bytesPerLine()), { 0, 0, width(), height() });
    return image;
}

std::vector<float> GpuTexture::readFloats() const
{
    auto& gl = device_.impl().current("GpuTexture::readFloats");
    const int channels = channelCount(pixelFormat());
    // The size must match the format asked of GL below: one float per texel for GL_RED, four for
    // GL_RGBA.
    std::vector<float> values(std::size_t(width()) * std::size_t(height()) * std::size_t(channels));
    gl.glBindTexture(GL_TEXTURE_2D, glName());
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glGetTexImage(GL_TEXTURE_2D, 0, channels == 1 ? GL_RED : GL_RGBA, GL_FLOAT, values.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return values;
}
