/*
 * Runs one OpenGL 3.3 core context for the process and makes textures, buffers, libraries,
 * pipelines and command queues on it. systemDefault() builds the device once, and Impl::create()
 * makes the context, its offscreen surface and the shared GL objects such as the samplers and the
 * fallback texture and buffer. GpuDevice's methods then go through Impl::current(), which stops
 * the program off the device's thread and makes the context current. Pipelines are linked first
 * and then read back from GL, so the names in the shader source decide the slots and sampling.
 * Presenting to a window uses a second context that shares objects with the first;
 * restoreOffscreen() goes back to the offscreen surface.
 */
#include "platform/gpu/GpuDevice.h"

#include "platform/Log.h"
#include "platform/gpu/GpuBuffer.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuGl.h"
#include "platform/gpu/GpuLibrary.h"
#include "platform/gpu/GpuPipeline.h"
#include "platform/gpu/GpuTexture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLVersionFunctionsFactory>
#include <QRegularExpression>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

GlFormat glFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::r8Unorm: return { GL_R8, GL_RED, GL_UNSIGNED_BYTE };
    case PixelFormat::rgba8Unorm: return { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE };
    // Eight bits a channel stored in the CPU's byte order B, G, R, A: the unsized internal
    // format lets the driver keep the pixels as they are given, so that reading a frame
    // back for the window (and writing one) is a plain copy rather than a swizzle of every
    // pixel, which on a software renderer costs more than the drawing of a snow frame.
    case PixelFormat::bgra8Unorm: return { GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE };
    // The type describes the pixels handed over by the CPU as well: half floats, so 8 bytes a
    // texel here and 2 for r16Float.
    case PixelFormat::rgba16Float: return { GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT };
    case PixelFormat::r16Float: return { GL_R16F, GL_RED, GL_HALF_FLOAT };
    }
    // Reached only for a value that no case names.
    return { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE };
}

// Never returns, so callers go straight on after it without a return of their own.
void gpuProgrammingError(const QString& message)
{
    Log::error(message);
    std::abort();
}

// ---------------------------------------------------------------------------------------
// The context

QOpenGLFunctions_3_3_Core& GpuDevice::Impl::current(const char* what)
{
    // The context is bound to the thread that ran create(), so the check comes before GL is
    // touched.
    if (QThread::currentThread() != thread)
        gpuProgrammingError(QStringLiteral("GPU: %1 used off the main thread").arg(QLatin1String(what)));
    // Only the context is compared, not the surface: after makeCurrentOn(window) this leaves the
    // window current, and restoreOffscreen() is what switches back.
    if (QOpenGLContext::currentContext() != &context)
        context.makeCurrent(&surface);
    return *gl;
}

// On success the device's own context draws to the window until restoreOffscreen() is called or
// another context is made current.
bool GpuDevice::Impl::makeCurrentOn(QWindow* window)
{
    return context.makeCurrent(window);
}

// The window's context is kept as a named direct child of the window, so a second call finds it
// again and it is destroyed with the window. One that is found is returned as it is, not made
// current, whereas a new one comes back current on the window.
GpuDevice::Impl::PresentContext* GpuDevice::Impl::presentContext(QWindow* window)
{
    if (QObject* found = window->findChild<QObject*>(PresentContext::name(), Qt::FindDirectChildrenOnly))
        return static_cast<PresentContext*>(found);
    auto made = std::make_unique<PresentContext>(window);
    made->context.setFormat(context.format());
    // Sharing has to be set before create(). It makes the device's textures and buffers usable in
    // this context too.
    made->context.setShareContext(&context);
    if (!made->context.create() || !made->context.makeCurrent(window)) {
        // Deleting the failed object also removes it from the window's children, so a later call
        // tries afresh. The device's context is then made current again, since the attempt may
        // have left another one, or none, in its place.
        made.reset();
        restoreOffscreen();
        return nullptr;
    }
    made->gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&made->context);
    if (!made->gl || !made->gl->initializeOpenGLFunctions()) {
        made.reset();
        restoreOffscreen();
        return nullptr;
    }
    // Framebuffer objects are not shared between contexts, so this one needs its own for reading
    // from shared textures.
    made->gl->glGenFramebuffers(1, &made->readFramebuffer);
    return made.release();   // owned by the window
}

// Both context and surface are compared, because the device's context may be current on a window.
// Nothing is done when both already match, which spares a needless switch.
void GpuDevice::Impl::restoreOffscreen()
{
    if (QOpenGLContext::currentContext() != &context || context.surface() != &surface)
        context.makeCurrent(&surface);
}

// The order matters: the context first, then a surface in the format it got, then the GL
// functions, which can only be resolved with the context current, and last the shared objects.
bool GpuDevice::Impl::create(QString* why)
{
    thread = QThread::currentThread();
    context.setFormat(GpuDevice::surfaceFormat());
    if (!context.create()) {
        *why = QStringLiteral("no OpenGL context could be made");
        return false;
    }
    // The driver may give another format than the one asked for, so the result is checked.
    // Versions compare major first: 4.1 passes, 3.2 does not, and an OpenGL ES context is refused
    // whatever its version.
    const QSurfaceFormat made = context.format();
    if (made.version() < qMakePair(3, 3) || made.renderableType() != QSurfaceFormat::OpenGL) {
        *why = QStringLiteral("OpenGL 3.3 core is not available (got %1.%2)").arg(made.majorVersion()).arg(made.minorVersion());
        return false;
    }
    // The surface takes the format the context really got, not the one requested, so that the two
    // fit together.
    surface.setFormat(made);
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        *why = QStringLiteral("the OpenGL context cannot be made current");
        return false;
    }
    gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context);
    if (!gl || !gl->initializeOpenGLFunctions()) {
        *why = QStringLiteral("the OpenGL 3.3 core functions are missing");
        return false;
    }

    gl->glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uniformAlignment);
    // At least 16, the size of a float4: a driver that reports 4 gives 16, one that reports 256
    // keeps 256.
    uniformAlignment = std::max(uniformAlignment, 16);
    gl->glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxUniformBlockSize);

    // A core profile has no default vertex array and refuses to draw without one, so a single one
    // is made and left bound.
    gl->glGenVertexArrays(1, &vertexArray);
    gl->glBindVertexArray(vertexArray);
    gl->glGenFramebuffers(1, &drawFramebuffer);
    gl->glGenFramebuffers(1, &readFramebuffer);

    gl->glGenSamplers(samplerKindCount, samplers.data());
    // The loop index is cast to SamplerKind, so the enumerators must run from 0 to
    // samplerKindCount - 1 without gaps.
    for (int k = 0; k < samplerKindCount; ++k) {
        const auto kind = static_cast<SamplerKind>(k);
        const bool repeat = kind == SamplerKind::linearRepeat || kind == SamplerKind::nearestRepeat
            || kind == SamplerKind::mipmapRepeat;
        const bool nearest = kind == SamplerKind::nearest || kind == SamplerKind::nearestRepeat;
        const bool mip = kind == SamplerKind::mipmap || kind == SamplerKind::mipmapRepeat;
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl->glSamplerParameteri(samplers[k], GL_TEXTURE_WRAP_S, wrap);
        gl->glSamplerParameteri(samplers[k], GL_TEXTURE_WRAP_T, wrap);
        // Magnifying never uses mip levels, so the mipmap kinds are linear here and differ only in
        // the minifying filter below.
        gl->glSamplerParameteri(samplers[k], GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
        gl->glSamplerParameteri(samplers[k], GL_TEXTURE_MIN_FILTER,
                                mip ? GL_LINEAR_MIPMAP_LINEAR : (nearest ? GL_NEAREST : GL_LINEAR));
    }

    const unsigned char transparent[4] = { 0, 0, 0, 0 };
    gl->glGenTextures(1, &emptyTexture);
    gl->glBindTexture(GL_TEXTURE_2D, emptyTexture);
    // With the highest level set to 0, the single level makes the texture complete even under a
    // mipmap sampler; an incomplete texture would not sample as its stored texel.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparent);

    // As large as the largest uniform block GL allows, so a block of any size bound to it reads
    // zeros. The buffer texture below shows the same store as float4 texels.
    const std::vector<std::byte> zeros(static_cast<std::size_t>(maxUniformBlockSize));
    gl->glGenBuffers(1, &zeroBuffer);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, zeroBuffer);
    gl->glBufferData(GL_UNIFORM_BUFFER, maxUniformBlockSize, zeros.data(), GL_STATIC_DRAW);
    gl->glGenTextures(1, &zeroBufferTexture);
    gl->glBindTexture(GL_TEXTURE_BUFFER, zeroBufferTexture);
    gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, zeroBuffer);

    gl->glGenBuffers(1, &streamBuffer);
    // Gives the stream buffer a store at once, with room for at least one block of the largest
    // size though there is no data yet.
    uploadStream({});
    gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    // GL keeps an error until it is read, so this one check covers all the set-up above.
    return gl->glGetError() == GL_NO_ERROR;
}

// Gives the buffer texture at that index the new bytes and returns its name. At most one entry is
// added per call, so new indexes must be asked for in order: 0, then 1, then 2. The caller must
// have the device's context current, as nothing here checks it.
GLuint GpuDevice::Impl::recordTexture(std::size_t index, const std::byte* bytes, std::size_t length)
{
    if (index >= recordTextures.size()) {
        RecordTexture made;
        gl->glGenBuffers(1, &made.buffer);
        gl->glGenTextures(1, &made.texture);
        gl->glBindBuffer(GL_TEXTURE_BUFFER, made.buffer);
        gl->glBufferData(GL_TEXTURE_BUFFER, 16, nullptr, GL_STREAM_DRAW);
        gl->glBindTexture(GL_TEXTURE_BUFFER, made.texture);
        // The texture refers to the buffer object, not to its present store, so it needs no new
        // glTexBuffer when the store is replaced below.
        gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, made.buffer);
        gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
        recordTextures.push_back(made);
    }
    const RecordTexture& record = recordTextures[index];
    // Whole float4 texels; a fresh store, so work still queued keeps reading the old one.
    const std::size_t size = std::max<std::size_t>((length + 15) / 16 * 16, 16);
    // A length of 20 gives a store of 32 bytes, and a length of 0 gives 16, so the texture always
    // has at least one texel.
    gl->glBindBuffer(GL_TEXTURE_BUFFER, record.buffer);
    gl->glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
    if (length > 0)
        gl->glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(length), bytes);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return record.texture;
}

// Replaces the contents of the stream buffer and leaves it bound to GL_UNIFORM_BUFFER. The
// device's context must already be current.
void GpuDevice::Impl::uploadStream(const std::vector<std::byte>& bytes)
{
    // Room past the data so that a block bound at any offset lies inside the buffer.
    const std::size_t need = bytes.size() + static_cast<std::size_t>(maxUniformBlockSize);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, streamBuffer);
    // Capacity at least doubles when it grows and never shrinks: with 65536 bytes, a need of 70000
    // gives 131072 and a need of 200000 gives 200000.
    if (need > streamCapacity)
        streamCapacity = std::max(need, streamCapacity * 2);
    // A fresh store every commit: the work already queued keeps reading the old one.
    gl->glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(streamCapacity), nullptr, GL_STREAM_DRAW);
    if (!bytes.empty())
        gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
}

// ---------------------------------------------------------------------------------------
// The device

GpuDevice::GpuDevice() : impl_(std::make_unique<Impl>()) {}
// Defined here because the header only declares Impl, and unique_ptr needs the whole type to
// delete it.
GpuDevice::~GpuDevice() = default;

// create() asks for this same format for the shared context, so windows that use it match the
// context that draws to them.
QSurfaceFormat GpuDevice::surfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(0);   // views pace themselves; a swap never waits for the display
    return format;
}

namespace {
// Atomic, so systemDefaultAsked() may be called from any thread, unlike the methods that go
// through current().
std::atomic<bool> systemDefaultWasAsked { false };
// A copy of the pointer held inside systemDefault(), for the exit routine, which must not create a
// device just to finish it.
GpuDevice* madeDevice = nullptr;

// Run as the application object goes, before its display connection closes. Closing it stops
// Mesa's software rasteriser threads; a drawing still queued then can leave them waiting for
// one another for ever (one wakes to the stop and leaves, the others woke to the drawing and
// wait for it), and the process with them. So nothing drawn is left in flight.
void finishBeforeTheDisplayCloses()
{
    // finish() checks the thread, so the application object has to be destroyed on the thread that
    // made the device.
    if (madeDevice)
        madeDevice->finish();
}
}

bool GpuDevice::systemDefaultAsked()
{
    return systemDefaultWasAsked;
}

GpuDevice* GpuDevice::systemDefault(QString* why)
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication. This comes first because the thread check below uses the instance.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gpuProgrammingError(QStringLiteral("GPU: used before the QGuiApplication exists"));
    // The one context belongs to the main thread; first use anywhere else is a mistake.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        gpuProgrammingError(QStringLiteral("GPU: used off the main thread"));

    // The outcome is settled by the first call. A failure is not tried again: later callers get
    // null and the saved message.
    static GpuDevice* device = nullptr;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // Set before the attempt, so it reads true even when no context could be made.
        systemDefaultWasAsked = true;
        // The constructor is private, which make_unique could not call. If create() fails, the
        // pointer destroys the half-made device at the end of this block.
        auto made = std::unique_ptr<GpuDevice>(new GpuDevice);
        if (made->impl_->create(&failure)) {
            device = made.release();   // lives as long as the process
            madeDevice = device;
            // Registered only once a device exists; Qt runs such routines while the application
            // object is being destroyed.
            qAddPostRoutine(finishBeforeTheDisplayCloses);
        } else
            Log::error(QStringLiteral("GPU: ") + failure);
    });
    // On success *why is left as it was.
    if (!device && why)
        *why = failure;
    return device;
}

void GpuDevice::finish()
{
    impl_->current("finish").glFinish();
}

QString GpuDevice::rendererName()
{
    auto& gl = impl_->current("rendererName");
    return QString::fromLatin1(reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
}

// Looks for known names inside the renderer string, with case taken into account, as the string
// also carries versions and other details.
bool GpuDevice::isSoftwareRenderer()
{
    const QString name = rendererName();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe"))
        || name.contains(QLatin1String("swrast")) || name.contains(QLatin1String("Software Rasterizer"));
}

GpuCommandQueuePtr GpuDevice::makeCommandQueue()
{
    // Called for its thread check and to make the context current; the returned functions are not
    // needed.
    impl_->current("makeCommandQueue");
    return std::make_shared<GpuCommandQueue>(*this);
}

GpuBufferPtr GpuDevice::makeBuffer(std::size_t length, StorageMode mode)
{
    impl_->current("makeBuffer");
    return GpuBufferPtr(new GpuBuffer(length, mode));
}

// The bytes are copied before the call returns, so the caller may free them. With a length of 0
// the pointer is not read and may be null.
GpuBufferPtr GpuDevice::makeBuffer(const void* bytes, std::size_t length, StorageMode mode)
{
    auto buffer = makeBuffer(length, mode);
    if (length > 0)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

namespace {

// Errors left by earlier calls would be taken for the next call's.
void clearErrors(QOpenGLFunctions_3_3_Core& gl)
{
    // The limit keeps this from looping for ever where glGetError goes on reporting an error, as
    // it can when no context is current.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

GpuTexturePtr GpuDevice::makeTexture(const GpuTextureDescriptor& d)
{
    auto& gl = impl_->current("makeTexture");
    clearErrors(gl);
    GLint maxSize = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Counts the levels down to 1x1: a 256x64 texture halves its longer side 8 times, so its full
    // chain has 9 levels.
    int fullChain = 1;
    for (int side = std::max(d.width, d.height); side > 1; side /= 2)
        ++fullChain;
    // Refused here so that textureStorage() gets only sizes and counts GL can take; it does no
    // range check itself.
    if (d.width < 1 || d.height < 1 || d.width > maxSize || d.height > maxSize || d.mipmapLevelCount < 1
        || d.mipmapLevelCount > fullChain)
        return nullptr;

    const GLuint name = textureStorage(d);
    if (name == 0)
        return nullptr;
    return GpuTexturePtr(new GpuTexture(*this, d, name));
}

// Allocates every level without data. Earlier errors are cleared first, or a stale one would make
// a good texture look refused.
std::uint32_t GpuDevice::textureStorage(const GpuTextureDescriptor& d)
{
    auto& gl = impl_->current("textureStorage");
    clearErrors(gl);
    const GlFormat f = glFormat(d.pixelFormat);
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Tells GL where the chain ends; otherwise a texture with fewer levels than a full chain would
    // count as incomplete under a mipmap filter.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, d.mipmapLevelCount - 1);
    for (int level = 0; level < d.mipmapLevelCount; ++level) {
        // Sides stop at 1: level 7 of a 256x64 texture is 2x1, since 64 >> 7 is 0.
        const int w = std::max(1, d.width >> level);
        const int h = std::max(1, d.height >> level);
        gl.glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(f.internalFormat), w, h, 0, f.format, f.type, nullptr);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // One check covers all the levels. GL never hands out the name 0, so it can stand for failure.
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

void GpuDevice::releaseFinishedBatches(int batches)
{
    auto& gl = impl_->current("releaseFinishedBatches");
    // The first clear is long enough (a 4 MB target) that the tiny ones are queued behind it,
    // each in a batch of its own, before it is done.
    GLuint names[2] = {};
    gl.glGenTextures(2, names);
    const GLsizei sides[2] = { 1024, 1 };
    for (int i = 0; i < 2; ++i) {
        gl.glBindTexture(GL_TEXTURE_2D, names[i]);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sides[i], sides[i], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, impl_->drawFramebuffer);
    // GL limits drawing to the area that all attachments have in common, so anything left on the
    // other attachment points could shrink the large clear.
    for (int i = 1; i < GpuRenderPassDescriptor::maxColorAttachments; ++i)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
    const GLenum first = GL_COLOR_ATTACHMENT0;
    gl.glDrawBuffers(1, &first);
    // Clears obey the scissor and the colour mask, so both are opened up. They are not put back,
    // and the framebuffer stays bound, so later drawing must set its own state.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLfloat clear[4] = {};
    // Runs batches + 1 times: with 8, one clear of the large texture and then eight of the 1x1
    // one. The flush after each sends it off as work of its own instead of letting them gather.
    for (int i = 0; i <= batches; ++i) {
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, names[i == 0 ? 0 : 1], 0);
        gl.glClearBufferfv(GL_COLOR, 0, clear);
        gl.glFlush();
    }
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.glDeleteTextures(2, names);
}

GpuLibraryPtr GpuDevice::makeLibrary(std::string_view source, QString* error)
{
    impl_->current("makeLibrary");
    ++librariesAsked_;
    // The source is copied, so the view need only stay valid during the call.
    auto library = GpuLibraryPtr(new GpuLibrary(*this, std::string(source)));
    QString message;
    if (!library->checkWholeSource(&message)) {
        if (error)
            *error = message;
        return nullptr;
    }
    return library;
}

// ---------------------------------------------------------------------------------------
// Pipelines

namespace {

// A shader name taken apart: "tint_f2_nearest" gives base "tint", the fragment stage, index 2 and
// sampling "nearest". Without a suffix, sampling is empty.
struct SlotName {
    std::string base;
    ShaderStage stage;
    int index;
    std::string sampling;
};

// "<base>_v<N>" or "<base>_f<N>", optionally followed by "_<sampling>".
std::optional<SlotName> parseSlotName(const QString& name, bool allowSampling)
{
    // The base is matched as short as possible, so the first slot mark counts: in "a_v1_f2" the
    // slot is v1 and "f2" is taken as the sampling.
    static const QRegularExpression pattern(QStringLiteral("^(\\w+?)_([vf])(\\d+)(?:_(\\w+))?$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const int index = match.captured(3).toInt();
    // Slot 30 is accepted and 31 is not. Uniform blocks and buffer samplers pass allowSampling as
    // false, so a suffix makes their name invalid.
    if (index > 30 || (!allowSampling && match.hasCaptured(4)))
        return std::nullopt;
    return SlotName { match.captured(1).toStdString(),
                      match.captured(2) == QLatin1String("v") ? ShaderStage::vertex : ShaderStage::fragment, index,
                      match.captured(4).toStdString() };
}

// No suffix means linear, which also lets buffer samplers through, as theirs is always empty. An
// unknown word gives nothing, and makePipelineState() turns that into an error rather than falling
// back to a default.
std::optional<SamplerKind> samplingKind(const std::string& s)
{
    if (s.empty() || s == "linear") return SamplerKind::linear;
    if (s == "nearest") return SamplerKind::nearest;
    if (s == "linearRepeat") return SamplerKind::linearRepeat;
    if (s == "nearestRepeat") return SamplerKind::nearestRepeat;
    if (s == "mipmap") return SamplerKind::mipmap;
    if (s == "mipmapRepeat") return SamplerKind::mipmapRepeat;
    return std::nullopt;
}

} // namespace

// Deleting the program needs the context, so the last reference must be dropped on the main thread
// while the device still exists.
GpuPipelineState::~GpuPipelineState()
{
    auto& gl = device_.impl().current("~GpuPipelineState");
    gl.glDeleteProgram(program_);
}

// Compares with the names exactly as GL reported them, so an array member is found under
// "name[0]". Gives -1 when no active block member has that name.
int GpuPipelineState::memberOffset(const std::string& member) const
{
    for (const auto& [name, offset] : memberOffsets_)
        if (name == member)
            return offset;
    return -1;
}

// Gets both shaders from their libraries, links them, then asks GL for the active blocks and
// uniforms and records where each must be bound. A name that breaks the naming rule fails the
// whole pipeline, so mistakes show when it is made and not while drawing.
GpuPipelinePtr GpuDevice::makePipelineState(const GpuPipelineDescriptor& d, QString* error)
{
    auto& gl = impl_->current("makePipelineState");
    ++pipelinesAsked_;
    clearErrors(gl);
    auto fail = [&](const QString& message) -> GpuPipelinePtr {
        if (error)
            *error = message;
        return nullptr;
    };
    const int targets = static_cast<int>(d.colorAttachments.size());
    if (!d.vertexFunction.library || !d.fragmentFunction.library)
        return fail(QStringLiteral("no library"));
    if (targets < 1 || targets > GpuRenderPassDescriptor::maxColorAttachments)
        return fail(QStringLiteral("a pipeline has 1 to 4 colour attachments"));

    QString message;
    const GLuint vertex = d.vertexFunction.library->shader(ShaderStage::vertex, d.vertexFunction.name, 1, &message);
    if (!vertex)
        return fail(QStringLiteral("vertex function %1: %2").arg(QString::fromStdString(d.vertexFunction.name), message));
    // The number of colour attachments goes into the request for the fragment shader, while the
    // vertex shader is asked for with 1.
    const GLuint fragment = d.fragmentFunction.library->shader(ShaderStage::fragment, d.fragmentFunction.name, targets, &message);
    if (!fragment)
        return fail(QStringLiteral("fragment function %1: %2").arg(QString::fromStdString(d.fragmentFunction.name), message));

    const GLuint program = gl.glCreateProgram();
    // The state owns the program from here on, so each failing return below also deletes it.
    auto state = GpuPipelinePtr(new GpuPipelineState(*this, program));
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    // A linked program no longer needs its shaders. They are detached but not deleted here, as
    // they came from the libraries.
    gl.glDetachShader(program, vertex);
    gl.glDetachShader(program, fragment);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        // At least one zero byte, so the text is terminated even when GL reports a log length of
        // 0.
        QByteArray log(std::max(length, 1), '\0');
        gl.glGetProgramInfoLog(program, length, nullptr, log.data());
        return fail(QStringLiteral("link: ") + d.fragmentFunction.library->describeLog(QString::fromUtf8(log.constData()).trimmed()));
    }

    state->vertexName_ = d.vertexFunction.name;
    state->fragmentName_ = d.fragmentFunction.name;
    state->attachments_ = d.colorAttachments;

    // Uniform blocks: the name says the slot; binding point i for block i.
    GLint blockCount = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    for (GLint i = 0; i < blockCount; ++i) {
        char name[256] = {};
        gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), sizeof name, nullptr, name);
        GLint size = 0;
        gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        const auto slot = parseSlotName(QString::fromLatin1(name), false);
        if (!slot)
            return fail(QStringLiteral("uniform block %1: its name must end in _v<N> or _f<N>, the slot it is bound at")
                            .arg(QLatin1String(name)));
        // The binding point is the block's place in GL's list, not the slot in its name: a block
        // "view_v3" listed first is bound at point 0, and blocks_ keeps both numbers to match them
        // up.
        gl.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
        state->blocks_.push_back({ name, slot->stage, slot->index, size, static_cast<std::uint32_t>(i) });
    }

    // Samplers get texture units in order; block members give their std140 offsets.
    gl.glUseProgram(program);
    GLint uniformCount = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        const GLuint index = static_cast<GLuint>(i);
        // Stays -1 for a uniform outside any block, which here must be a sampler.
        GLint block = -1;
        gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        const QString qname = QString::fromLatin1(name);
        if (block >= 0) {
            GLint offset = -1;
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            state->memberOffsets_.emplace_back(name, offset);
            continue;
        }
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_BUFFER) {
            const bool isBuffer = type == GL_SAMPLER_BUFFER;
            const auto slot = parseSlotName(qname, !isBuffer);
            const auto kind = slot ? samplingKind(slot->sampling) : std::nullopt;
            // A size other than 1 means an array of samplers, which is refused because one name
            // can give only one slot.
            if (!slot || !kind || size != 1)
                return fail(QStringLiteral("sampler %1: name it <name>_v<N> or <name>_f<N>%2")
                                .arg(qname, isBuffer ? QString() : QStringLiteral(", optionally followed by _<sampling>")));
            // Units follow the order in which GL lists the samplers: the first gets unit 0 even if
            // its name ends in _f3. glUniform1i sets the program in use, hence glUseProgram above.
            const int unit = static_cast<int>(state->samplers_.size());
            gl.glUniform1i(gl.glGetUniformLocation(program, name), unit);
            state->samplers_.push_back({ name, slot->stage, slot->index, isBuffer, static_cast<int>(*kind), unit });
            continue;
        }
        // Reached by plain uniforms such as a lone float, and by sampler types other than the two
        // handled above.
        return fail(QStringLiteral("uniform %1: records go in std140 blocks; only samplers stand alone").arg(qname));
    }
    gl.glUseProgram(0);
    GLint units = 0;
    gl.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // The limit is for the vertex and fragment stages together, as samplers_ holds those of both.
    if (static_cast<GLint>(state->samplers_.size()) > units)
        return fail(QStringLiteral("too many samplers"));
    // Errors were cleared at the start, so one found here comes from building this pipeline, for
    // example a binding point beyond GL's limit.
    if (gl.glGetError() != GL_NO_ERROR)
        return fail(QStringLiteral("OpenGL error while setting up the program"));
    return state;
}
