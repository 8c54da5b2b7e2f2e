/*
 * Turns a picture file or a QImage into an rgba8Unorm texture. The path overload decodes and hands
 * over to the image overload, which converts the pixels if needed, makes the texture, uploads
 * level 0 and derives the smaller levels from it. A failure at any of these checked steps gives a
 * null result, with the reason in error if the caller passed one.
 */
#include "platform/gpu/GpuTextureLoader.h"

#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"

#include <QImageReader>

QImage GpuTextureLoader::decode(const QString& path, QString* error)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return {};
    }
    // Premultiplied, stored values kept: no colour-space conversion.
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

GpuTexturePtr GpuTextureLoader::newTexture(const QString& path, const GpuTextureLoaderOptions& options, QString* error)
{
    const QImage image = decode(path, error);
    if (image.isNull())
        return nullptr;
    return newTexture(image, options, error);
}

GpuTexturePtr GpuTextureLoader::newTexture(const QImage& source, const GpuTextureLoaderOptions& options, QString* error)
{
    if (source.isNull()) {
        if (error)
            *error = QStringLiteral("empty picture");
        return nullptr;
    }
    const QImage image = source.format() == QImage::Format_RGBA8888_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // The level count is fixed here, before the texture exists; generateMipmaps() below only fills
    // levels the descriptor asked for.
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, image.width(), image.height(), options.generateMipmaps);
    descriptor.usage = options.usage;
    descriptor.storageMode = options.storageMode;
    auto texture = device_.makeTexture(descriptor);
    if (!texture) {
        if (error)
            *error = QStringLiteral("no texture of %1 x %2").arg(image.width()).arg(image.height());
        return nullptr;
    }
    texture->replace({ 0, 0, image.width(), image.height() }, 0, image.constBits(), std::size_t(image.bytesPerLine()));
    // Must follow the upload, as the smaller levels are computed from level 0.
    texture->generateMipmaps();
    return texture;
}
