#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSurfaceFormat;
struct GpuTextureDescriptor;
struct GpuPipelineDescriptor;

// The GPU of the process: one OpenGL 3.3 core context, current on the main thread only.
// Every texture, buffer, pipeline and command queue comes from here. Windows draw through
// the same context (GpuSurface); offscreen work renders into textures.
class GpuDevice final {
public:
    // The one device, made on first use. First use must be on the main thread, after the
    // QGuiApplication exists; anything else is a programming error that stops the program.
    // Nothing when no usable OpenGL 3.3 core context can be made; *why says what failed.
    static GpuDevice* systemDefault(QString* why = nullptr);
    // Whether systemDefault() has been asked yet: the driver is loaded and the context made
    // (or tried) by then.
    static bool systemDefaultAsked();

    // The format every window that presents through the device must have (3.3 core, 8-bit
    // alpha, no depth or stencil, swap interval 0). GpuSurface applies it.
    static QSurfaceFormat surfaceFormat();

    GpuCommandQueuePtr makeCommandQueue();
    // Nothing when the size or the mip count is out of range.
    GpuTexturePtr makeTexture(const GpuTextureDescriptor& descriptor);
    // CPU memory the GPU reads at commit: what it holds when a command buffer is committed
    // is what that command buffer's draws see.
    GpuBufferPtr makeBuffer(std::size_t length, StorageMode mode = StorageMode::sharedStorage);
    GpuBufferPtr makeBuffer(const void* bytes, std::size_t length, StorageMode mode = StorageMode::sharedStorage);
    // Compiles the whole source up front (see GpuLibrary.h). Nothing on failure, with the
    // compiler's message in *error; lines after "// section: <file>" are named by file.
    GpuLibraryPtr makeLibrary(std::string_view source, QString* error);
    // Nothing on failure, with the reason in *error.
    GpuPipelinePtr makePipelineState(const GpuPipelineDescriptor& descriptor, QString* error);

    // How many libraries and pipelines have been asked for so far, made or not: the
    // program's context makes them before its surfaces draw, so that nothing compiles while
    // drawing.
    int librariesAsked() const { return librariesAsked_; }
    int pipelinesAsked() const { return pipelinesAsked_; }

    // Waits until everything committed so far has been drawn. The one device does so by
    // itself as the application object goes.
    void finish();
    // Lets the driver give back what its finished work still holds: the software rasteriser
    // keeps the textures a batch of drawing read until it takes that batch up again, and it
    // takes the first idle one first, so a batch left from a busy moment can keep a deleted
    // texture's storage for the process's life. One long clear and `batches` tiny ones
    // behind it (each waiting on it) take that many batches up again. A few ms; call it
    // after deleting big textures, never inside a frame.
    void releaseFinishedBatches(int batches = 8);
    // The GL renderer's name, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    QString rendererName();
    // Whether the GL renderer draws on the CPU (llvmpipe, softpipe, swrast).
    bool isSoftwareRenderer();

    struct Impl;
    Impl& impl() { return *impl_; }

    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;
    ~GpuDevice();

private:
    friend class GpuTexture;
    GpuDevice();
    // A new GL texture of that descriptor's size, format and levels, its texels undefined;
    // 0 when GL refuses it.
    std::uint32_t textureStorage(const GpuTextureDescriptor& descriptor);
    std::unique_ptr<Impl> impl_;
    int librariesAsked_ = 0;
    int pipelinesAsked_ = 0;
};
