#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QImage>
#include <QString>

struct GpuTextureLoaderOptions {
    bool generateMipmaps = false;
    StorageMode storageMode = StorageMode::privateStorage;
    unsigned usage = textureUsageShaderRead;
};

// Pictures into textures: rgba8Unorm, premultiplied by alpha, top row first, the stored
// colour values unchanged (no colour-space conversion, nothing treated as sRGB).
class GpuTextureLoader final {
public:
    explicit GpuTextureLoader(GpuDevice& device) : device_(device) {}

    // Decodes a picture file to Format_RGBA8888_Premultiplied. Touches no GPU state, so it
    // may run on any thread; a null image with the reason in *error when it fails.
    static QImage decode(const QString& path, QString* error = nullptr);

    // Main thread. Nothing when the file cannot be read or decoded, with the reason.
    GpuTexturePtr newTexture(const QString& path, const GpuTextureLoaderOptions& options, QString* error = nullptr);
    GpuTexturePtr newTexture(const QImage& image, const GpuTextureLoaderOptions& options, QString* error = nullptr);

private:
    GpuDevice& device_;
};
