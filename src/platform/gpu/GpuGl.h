#pragma once

// Private to src/platform/gpu: the OpenGL side of the device. Only the .cpp files of this
// folder include it; nothing above the platform layer sees a GL header.

#include "platform/gpu/GpuDevice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QString>
#include <QWindow>

#include <array>
#include <cstddef>
#include <vector>

class QThread;

// How a sampler uniform reads its texture; named by the uniform's suffix (see GpuLibrary.h).
enum class SamplerKind { linear, nearest, linearRepeat, nearestRepeat, mipmap, mipmapRepeat };
constexpr int samplerKindCount = 6;

struct GlFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};
GlFormat glFormat(PixelFormat format);

// Stops the program with a message: a programming error (wrong thread, no application).
[[noreturn]] void gpuProgrammingError(const QString& message);

struct GpuDevice::Impl {
    QOpenGLContext context;
    QOffscreenSurface surface;
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    QThread* thread = nullptr;

    GLuint vertexArray = 0;   // core profile draws need one bound, even empty
    GLuint drawFramebuffer = 0;
    GLuint readFramebuffer = 0;
    std::array<GLuint, samplerKindCount> samplers {};
    GLuint emptyTexture = 0;       // 1 x 1 transparent black, for texture slots left empty
    GLuint zeroBuffer = 0;         // zeros for uniform blocks and buffer slots left empty
    GLuint zeroBufferTexture = 0;
    GLuint streamBuffer = 0;       // the uniform-block bytes of one commit
    std::size_t streamCapacity = 0;
    // Buffers read by index (samplerBuffer), one per binding of a commit, each starting
    // at the bound offset: GL 3.3 cannot view a buffer from an offset.
    struct RecordTexture {
        GLuint buffer = 0;
        GLuint texture = 0;
    };
    std::vector<RecordTexture> recordTextures;

    GLint uniformAlignment = 256;
    GLint maxUniformBlockSize = 16384;

    // Makes the context current (on the offscreen surface unless it already is current).
    // Checks the thread first: every GL call of the program happens on the main thread.
    QOpenGLFunctions_3_3_Core& current(const char* what);
    bool makeCurrentOn(QWindow* window);
    void restoreOffscreen();

    // The context a window is presented with: one of its own, sharing the device's
    // objects, always current on that window alone. Switching one context between a window
    // and the offscreen surface makes Mesa's software rasteriser reallocate the window's
    // back buffer (a shared-memory segment of the window's size) at every switch, which
    // costs more than the frame. A child of the window, so it goes with it; null when it
    // cannot be made (the device's own context then presents).
    struct PresentContext;
    PresentContext* presentContext(QWindow* window);

    bool create(QString* why);
    GLuint sampler(SamplerKind kind) const { return samplers[static_cast<int>(kind)]; }
    // Uploads the commit's bytes; the range bound to a block may reach maxUniformBlockSize
    // past any offset.
    void uploadStream(const std::vector<std::byte>& bytes);
    // Fills record texture `index` (made when missing) with the bytes; gives its texture.
    GLuint recordTexture(std::size_t index, const std::byte* bytes, std::size_t length);
};

struct GpuDevice::Impl::PresentContext final : public QObject {
    explicit PresentContext(QWindow* window) : QObject(window) { setObjectName(name()); }
    static QString name() { return QStringLiteral("velmoraPresentContext"); }

    QOpenGLContext context;
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    GLuint readFramebuffer = 0;
};
