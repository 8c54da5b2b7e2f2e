/*
 * Records GPU work as plain data and turns it into OpenGL calls when it is committed. Encoders
 * append commands to the last pass of their command buffer; commit() first resolves the bindings
 * of all draws and uploads their bytes, then runs the passes in order, presents the drawables, and
 * sets a fence. The queue holds committed buffers in order until their fences pass, then releases
 * what they recorded and runs their handlers. Slots refer to the shared byte arena by offset,
 * because it can move while it grows. Presenting either copies pixels into the window or swaps it
 * through GL.
 */
#include "platform/gpu/GpuCommands.h"

#include "platform/Log.h"
#include "platform/gpu/GpuBuffer.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuGl.h"
#include "platform/gpu/GpuPipeline.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/x11/WindowImage.h"
#include "platform/x11/WindowShape.h"

#include <QRect>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Valid slot indices are 0 to 30. The encoder's setters drop calls outside that range, so commit()
// can store recorded slots in its fixed tables without another check.
constexpr int slotCount = 31;

// What one buffer index holds: nothing, a copy of the caller's bytes in the arena, or a reference
// to a GpuBuffer whose contents are looked at only during commit().
struct BufferSlot {
    enum class Kind { empty, bytes, buffer } kind = Kind::empty;
    std::size_t offset = 0;   // into the recorded bytes, or into the buffer
    std::size_t length = 0;   // bytes only
    GpuBufferPtr buffer;
};

struct SetPipeline {
    GpuPipelinePtr pipeline;
};
struct SetBufferSlot {
    ShaderStage stage;
    int index;
    BufferSlot slot;
};
struct SetTextureSlot {
    ShaderStage stage;
    int index;
    GpuTexturePtr texture;
};
struct Draw {
    PrimitiveType type;
    int start;
    int count;
    int instances;
};
struct FinishDrawn {};
using Command = std::variant<SetPipeline, SetBufferSlot, SetTextureSlot, Draw, FinishDrawn>;

// One recorded step, of four kinds told apart by which members are set: work, a read-back
// (readInto), a copy (copyFrom) or a render pass. A read-back sets copyFrom as well, so commit()
// has to test readInto before copyFrom.
struct Pass {
    GpuRenderPassDescriptor descriptor;
    // A copy rather than a render pass: this texture's whole contents go into attachment 0.
    GpuTexturePtr copyFrom;
    std::optional<std::vector<GpuRegion>> copyRegions;   // none: the whole texture
    // A read-back rather than a copy: copyFrom's copyRegions go into this memory, packed.
    std::uint8_t* readInto = nullptr;
    // Work on the processor rather than a pass.
    std::function<void()> work;
    // Attachments in use, counted from index 0 without gaps. It stays 0 for processor work and
    // read-backs, which draw into nothing.
    int attachments = 0;
    int width = 0;
    int height = 0;
    std::vector<Command> commands;
};

// A draw as GL will issue it, once every binding has found its bytes.
struct GlDraw {
    // Not owned. The recorded SetPipeline command holds the shared pointer, and the recording
    // lives until the fence has passed.
    const GpuPipelineState* pipeline;
    GLenum mode;
    int start, count, instances;
    struct Block { GLuint binding; GLuint buffer; std::size_t offset; std::size_t size; };
    struct Texture { int unit; GLenum target; GLuint name; GLuint sampler; };
    struct Records { int unit; std::size_t index; };   // a record texture of this commit
    std::vector<Block> blocks;
    std::vector<Texture> textures;
    std::vector<Records> records;
    bool finishFirst = false;   // what was drawn before is finished first
};

int stageIndex(ShaderStage stage) { return stage == ShaderStage::vertex ? 0 : 1; }

// Rounds up to a multiple: 70 with alignment 16 gives 80, and 64 stays 64. The alignment must not
// be zero.
std::size_t alignUp(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Appends bytes at an aligned offset, zero-padded to at least `size`; gives the offset.
std::size_t append(std::vector<std::byte>& arena, const void* bytes, std::size_t length, std::size_t size,
                   std::size_t alignment)
{
    // With 20 bytes in the arena, alignment 16, length 12 and size 32, the data starts at 32 and
    // the arena ends at 64, its last 20 bytes zero. The source must not lie inside the arena,
    // because the resize may move it before the copy.
    const std::size_t offset = alignUp(arena.size(), alignment);
    arena.resize(offset + std::max(length, size));
    if (length > 0)
        std::memcpy(arena.data() + offset, bytes, length);
    return offset;
}

// Only attachment 0 blends; the others are switched off each time, so their shader output replaces
// what was there. This is set again for each draw, since the mode belongs to the pipeline.
void setBlending(QOpenGLFunctions_3_3_Core& gl, BlendMode mode)
{
    for (GLuint i = 1; i < GpuRenderPassDescriptor::maxColorAttachments; ++i)
        gl.glDisablei(GL_BLEND, i);
    if (mode == BlendMode::none) {
        gl.glDisablei(GL_BLEND, 0);
        return;
    }
    gl.glEnablei(GL_BLEND, 0);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // The source colour counts as already multiplied by its alpha. Over: 0.5 at alpha 0.5 on 1.0
    // gives 0.5 + 1.0 * 0.5 = 1.0. Screen: 0.5 on 0.5 gives 0.5 * 0.5 + 0.5 = 0.75 and keeps the
    // target's alpha. Add sums colour and alpha.
    switch (mode) {
    case BlendMode::over: gl.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    case BlendMode::screen: gl.glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ZERO, GL_ONE); break;
    case BlendMode::add: gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE); break;
    case BlendMode::none: break;
    }
}

// The drawable's pixels put straight into the window: the rectangles that changed are
// read from the texture into the window's staging image and copied into the window. False
// when the window cannot take pixels that way; then it is swapped as a GL window. A plain
// window (see GpuSurface) takes nothing else: a drawable of another size is stretched over
// it first, as GL would show it, and a frame it cannot take is dropped.
bool putPixels(GpuDevice::Impl& d, const GpuDrawable& drawable, const std::optional<std::vector<GpuRegion>>& damage,
               const GpuCommandBuffer::PixelPainter& painter, const GpuCommandBuffer::PixelCut& cut,
               const GpuCommandBuffer::PixelComposer& composer)
{
    GpuSurfaceTarget& target = *drawable.target();
    QWindow* window = target.window;
    const GpuTexturePtr& texture = drawable.texture();
    const QSize from(texture->width(), texture->height());
    // The window's size in device pixels: 801 units at a ratio of 1.25 are 1001.25, rounded to
    // 1001. The comparison with the drawable depends on this rounding.
    const QSize size(int(std::lround(window->width() * window->devicePixelRatio())),
                     int(std::lround(window->height() * window->devicePixelRatio())));
    // A plain window with a cut is turned away here too when the sizes differ; presentDrawable()
    // then drops the frame, as it has no GL path for such a window.
    if (from != size && (!target.plain || cut))
        return false;   // stretched: GL scales it
    // From here on, returning target.plain means "handled" for a plain window, whose frame is
    // dropped, and "use GL instead" for the others.
    if (size.isEmpty())
        return target.plain;
    if (!target.image)
        target.image = std::make_unique<WindowImage>(window);
    if (!target.image->isValid()) {
        if (target.plain) {
            // Static, so the error is logged once for the whole process and not once for each
            // window or frame.
            static bool told = false;
            if (!told)
                Log::error(QStringLiteral("GPU: a window cannot take the frame's pixels; it stays empty"));
            told = true;
            return true;
        }
        // Remembered on the target, so later frames go straight to the GL path without trying the
        // image again.
        target.pixels = false;
        return false;
    }
    std::uint8_t* pixels = target.image->pixels(size);
    if (!pixels)
        return target.plain;
    auto& gl = *d.gl;
    std::vector<QRect> rects;
    const QRect all(QPoint(0, 0), size);
    // A composer writes the window's pixels itself and returns the rectangles it changed, so
    // nothing is read from the texture, and damage, painter and cut are not looked at.
    if (composer) {
        if (from != size)
            return target.plain;
        for (const QRect& r : composer(pixels, std::size_t(size.width()) * 4, size))
            if (const QRect clipped = r.intersected(all); !clipped.isEmpty())
                rects.push_back(clipped);
        if (!rects.empty())
            target.image->put(rects);
        return true;
    }
    GLuint source = texture->glName();
    // The stretched texture is kept on the target and made again only when the window's size
    // changes, so a steady window does not allocate one for each frame.
    if (from != size) {
        // Stretched with a linear filter, whole: filtering spreads the drawable's damage.
        if (!target.scaled || target.scaled->width() != size.width() || target.scaled->height() != size.height()) {
            auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
            descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
            target.scaled = target.device ? target.device->makeTexture(descriptor) : nullptr;
        }
        if (!target.scaled)
            return true;
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFramebuffer);
        gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.scaled->glName(), 0);
        gl.glDrawBuffer(GL_COLOR_ATTACHMENT0);
        // A blit is clipped by the scissor rectangle, so a scissor test left on would copy just a
        // part.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glBlitFramebuffer(0, 0, from.width(), from.height(), 0, 0, size.width(), size.height(), GL_COLOR_BUFFER_BIT,
                             GL_LINEAR);
        gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        // The read below now takes the stretched texture, whose pixels correspond one to one with
        // the window's.
        source = target.scaled->glName();
        rects.push_back(all);
    } else if (damage) {
        for (const GpuRegion& r : *damage) {
            const QRect rect = QRect(r.x, r.y, r.width, r.height).intersected(all);
            if (!rect.isEmpty())
                rects.push_back(rect);
        }
    } else {
        rects.push_back(all);
    }
    // An empty damage list ends here as a success, before the painter or the cut is called.
    if (rects.empty())
        return true;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The rows written are as long as the window is wide, so each rectangle lands in its place in
    // the full image. In a window 100 pixels wide, a rectangle at x 10, y 2 starts at byte (2 *
    // 100 + 10) * 4 = 840.
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, size.width());
    // Row 0 of the texture is the top, as in the window: no flip.
    for (const QRect& r : rects)
        gl.glReadPixels(r.x(), r.y(), r.width(), r.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                        pixels + (std::size_t(r.y()) * std::size_t(size.width()) + std::size_t(r.x())) * 4);
    // Back to tightly packed rows: the read-backs in cutGlWindow() and commit() set only the
    // alignment and would otherwise spread their rows by this window's width.
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The painter draws over the pixels just read and is given the whole image, but only the
    // rectangles collected above are put, so what it changes has to lie within the damage. It is
    // left out for a stretched frame.
    if (painter && from == size)
        painter(pixels, std::size_t(size.width()) * 4, size);
    // Comes after the painter, so the shape is worked out from the pixels as they will be shown.
    // Without a shape the pixels are put with no change of outline asked for.
    const std::optional<std::vector<QRect>> shape = cut ? cut(pixels, std::size_t(size.width()) * 4, size) : std::nullopt;
    if (shape)
        target.image->put(rects, *shape);
    else
        target.image->put(rects);
    return true;
}

// A GL window cut to its picture: the frame read back for its shape, which is set before
// the swap (a swap's pixels reach the screen later, on their own way; the shape of the
// frame before would show the new flames' edges black).
void cutGlWindow(GpuDevice::Impl& d, const GpuDrawable& drawable, const GpuCommandBuffer::PixelCut& cut)
{
    const GpuTexturePtr& texture = drawable.texture();
    const QSize size(texture->width(), texture->height());
    // The whole frame, four bytes a pixel: 1920 x 1080 takes 8,294,400 bytes on each call. The
    // read waits for the drawing before it to finish.
    std::vector<std::uint8_t> pixels(std::size_t(size.width()) * std::size_t(size.height()) * 4);
    auto& gl = *d.gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName(), 0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // No shape from the callback leaves the window's bounding shape untouched.
    if (const std::optional<std::vector<QRect>> shape = cut(pixels.data(), std::size_t(size.width()) * 4, size))
        WindowShape::setBounding(drawable.window(), *shape);
}

// The one flip: the drawable holds the top row first, a GL window's row 0 is its bottom.
// Presented with the window's own context (see GpuDevice::Impl::presentContext), after a
// flush that lets it see what the device's context drew. Gives whether the GL context
// moved to the window.
bool presentDrawable(GpuDevice::Impl& d, const GpuDrawable& drawable, const std::optional<std::vector<GpuRegion>>& damage,
                     const GpuCommandBuffer::PixelPainter& painter, const GpuCommandBuffer::PixelCut& cut,
               const GpuCommandBuffer::PixelComposer& composer)
{
    QWindow* window = drawable.window();
    const GpuTexturePtr& texture = drawable.texture();
    // A window that is not exposed is skipped without touching GL; its frame is simply not shown.
    if (!window || !texture || !window->isExposed())
        return false;
    // The pixel path stays in the device's context, hence false: nothing has to be restored
    // afterwards.
    if (drawable.target()->pixels && putPixels(d, drawable, damage, painter, cut, composer))
        return false;
    if (drawable.target()->plain)
        return false;   // not a GL window
    // Has to run before the context changes, since it uses the device's framebuffer object and GL
    // functions.
    if (cut)
        cutGlWindow(d, drawable, cut);
    d.gl->glFlush();
    GpuDevice::Impl::PresentContext* present = d.presentContext(window);
    QOpenGLContext& context = present ? present->context : d.context;
    // True even when the switch failed: which context is current is then uncertain, and the caller
    // has to restore the device's own.
    if (present ? !context.makeCurrent(window) : !d.makeCurrentOn(window))
        return true;
    auto& gl = present ? *present->gl : *d.gl;
    // Framebuffer objects are not shared between GL contexts, although textures can be, so the
    // window's context needs one of its own to read the drawable.
    const GLuint readFramebuffer = present ? present->readFramebuffer : d.readFramebuffer;
    const QSize target = window->size() * window->devicePixelRatio();
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName(), 0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context.defaultFramebufferObject());
    gl.glDisable(GL_SCISSOR_TEST);
    const bool sameSize = target.width() == texture->width() && target.height() == texture->height();
    // The target's vertical coordinates run from its height down to 0, which is what turns the
    // picture over. At equal size nearest keeps each pixel exact; linear is for a window that has
    // a different size from the drawable.
    gl.glBlitFramebuffer(0, 0, texture->width(), texture->height(), 0, target.height(), target.width(), 0,
                         GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context.swapBuffers(window);
    return true;
}

} // namespace

GpuRenderPassDescriptor GpuRenderPassDescriptor::clearing(const GpuTexturePtr& target, ClearColor color)
{
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { target, LoadAction::clear, StoreAction::store, color };
    return pass;
}

// What a command buffer keeps until its fence has passed. The shared pointers in the passes keep
// the textures, buffers and pipelines alive while the GPU may still use them.
struct GpuCommandBuffer::Recorded {
    std::vector<Pass> passes;
    std::vector<std::byte> bytes;
};

// ---------------------------------------------------------------------------------------
// Queue

GpuCommandQueue::GpuCommandQueue(GpuDevice& device) : device_(device)
{
    // Only while a completion handler waits: a short poll of the fences on the run loop.
    poll_.setInterval(2);
    poll_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll_, &QTimer::timeout, [this] { pollCompleted(); });
}

// Waiting for the newest buffer completes the older ones too. It is a loop because a completion
// handler may commit another buffer, and buffers refer back to this queue, so none may remain in
// flight.
GpuCommandQueue::~GpuCommandQueue()
{
    while (!inFlight_.empty())
        inFlight_.back()->waitUntilCompleted();
}

GpuCommandBufferPtr GpuCommandQueue::commandBuffer()
{
    device_.impl().current("GpuCommandQueue::commandBuffer");
    // Owned by a shared pointer from the start: makeRenderEncoder() and commit() ask the buffer
    // for a weak or shared pointer to itself.
    return GpuCommandBufferPtr(new GpuCommandBuffer(*this));
}

// Polling at once releases older buffers that have finished and lets finish() start the timer when
// this buffer has a handler waiting.
void GpuCommandQueue::committed(const GpuCommandBufferPtr& buffer)
{
    inFlight_.push_back(buffer);
    pollCompleted();
}

void GpuCommandQueue::pollCompleted()
{
    auto& gl = device_.impl().current("GpuCommandQueue::pollCompleted");
    std::size_t done = 0;
    for (const auto& buffer : inFlight_) {
        // A timeout of zero only asks for the state, and no flush is requested; the fence can pass
        // because commit() flushes after setting it.
        const GLenum state = gl.glClientWaitSync(static_cast<GLsync>(buffer->fence_), 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
            break;   // later buffers cannot have finished before this one
        ++done;
    }
    // Called even when nothing is done, because finish() also decides whether the timer runs.
    finish(done);
}

// Finishes the buffer together with all committed before it. One that is no longer in the queue
// has been finished already, and nothing happens.
void GpuCommandQueue::completeThrough(const GpuCommandBuffer* buffer)
{
    auto it = std::find_if(inFlight_.begin(), inFlight_.end(), [&](const auto& b) { return b.get() == buffer; });
    if (it != inFlight_.end())
        finish(static_cast<std::size_t>(it - inFlight_.begin()) + 1);
}

// Takes the oldest count buffers, whose fences must have been waited on, in three steps: out of
// the queue, marked completed with their resources released, then their handlers. A handler may
// commit or poll again, so it must find the queue and each finished buffer in their final state.
void GpuCommandQueue::finish(std::size_t count)
{
    auto& gl = *device_.impl().gl;
    std::vector<GpuCommandBufferPtr> finished;
    for (std::size_t i = 0; i < count; ++i) {
        finished.push_back(std::move(inFlight_.front()));
        inFlight_.pop_front();
    }
    for (const auto& buffer : finished) {
        gl.glDeleteSync(static_cast<GLsync>(buffer->fence_));
        buffer->fence_ = nullptr;
        if (buffer->queries_[0]) {
            // The fence has passed, so both results are there; nanoseconds.
            GLuint64 start = 0, end = 0;
            gl.glGetQueryObjectui64v(buffer->queries_[0], GL_QUERY_RESULT, &start);
            gl.glGetQueryObjectui64v(buffer->queries_[1], GL_QUERY_RESULT, &end);
            gl.glDeleteQueries(2, buffer->queries_);
            buffer->queries_[0] = buffer->queries_[1] = 0;
            buffer->gpuStart_ = double(start) / 1e9;
            buffer->gpuEnd_ = double(end) / 1e9;
        }
        buffer->status_ = GpuCommandStatus::completed;
        buffer->recorded_.reset();   // lets go of the textures, buffers and pipelines
    }
    for (const auto& buffer : finished)
        buffer->runCompletedHandlers();
    // Worked out after the handlers, which may have added buffers. Without a waiting handler the
    // timer stops, and finished buffers are collected at the next commit or wait.
    const bool waiting = std::any_of(inFlight_.begin(), inFlight_.end(), [](const auto& b) { return !b->handlers_.empty(); });
    if (waiting && !poll_.isActive())
        poll_.start();
    else if (!waiting && poll_.isActive())
        poll_.stop();
}

void GpuCommandQueue::waitUntilInFlightAtMost(int n)
{
    pollCompleted();
    // Waits for the youngest buffer that has to go. With 5 in flight and n = 2 that is index 5 - 2
    // - 1 = 2; completing it takes the two older ones along and leaves 2. A negative n counts as
    // 0.
    while (inFlightCount() > std::max(n, 0))
        inFlight_[inFlight_.size() - std::size_t(std::max(n, 0)) - 1]->waitUntilCompleted();
}

// ---------------------------------------------------------------------------------------
// Command buffer

GpuCommandBuffer::GpuCommandBuffer(GpuCommandQueue& queue) : queue_(queue), recorded_(std::make_unique<Recorded>()) {}

GpuCommandBuffer::~GpuCommandBuffer() = default;

// Opens a render pass and gives its encoder, or null when the buffer is committed, another encoder
// is open, or the targets do not fit. Targets must fill the attachments from 0 without a gap, be
// usable as render targets and have one size, which becomes the viewport.
std::unique_ptr<GpuRenderEncoder> GpuCommandBuffer::makeRenderEncoder(const GpuRenderPassDescriptor& descriptor)
{
    if (status_ != GpuCommandStatus::notCommitted || encoderOpen_)
        return nullptr;
    Pass pass;
    pass.descriptor = descriptor;
    for (const auto& attachment : descriptor.colorAttachments) {
        if (!attachment.texture)
            break;
        ++pass.attachments;
    }
    if (pass.attachments == 0)
        return nullptr;
    for (int i = pass.attachments; i < GpuRenderPassDescriptor::maxColorAttachments; ++i)
        if (descriptor.colorAttachments[std::size_t(i)].texture)
            return nullptr;   // a gap
    const auto& first = *descriptor.colorAttachments[0].texture;
    pass.width = first.width();
    pass.height = first.height();
    for (int i = 0; i < pass.attachments; ++i) {
        const auto& texture = *descriptor.colorAttachments[std::size_t(i)].texture;
        if (!(texture.usage() & textureUsageRenderTarget) || texture.width() != pass.width || texture.height() != pass.height)
            return nullptr;
    }
    // Encoders write to the last pass in the list. That is why the other recording calls refuse
    // while an encoder is open: a pass added meanwhile would receive its commands.
    recorded_->passes.push_back(std::move(pass));
    encoderOpen_ = true;
    return std::unique_ptr<GpuRenderEncoder>(new GpuRenderEncoder(weak_from_this()));
}

// Lets the other overload check and record the copy, then narrows the pass it appended. Regions
// are clipped to the texture; if none remains, the result is still true and the pass copies
// nothing.
bool GpuCommandBuffer::copyTexture(const GpuTexturePtr& from, const GpuTexturePtr& to, std::vector<GpuRegion> regions)
{
    if (!copyTexture(from, to))
        return false;
    const QRect all(0, 0, to->width(), to->height());
    std::vector<GpuRegion> clipped;
    for (const GpuRegion& r : regions) {
        const QRect rect = QRect(r.x, r.y, r.width, r.height).intersected(all);
        if (!rect.isEmpty())
            clipped.push_back({ rect.x(), rect.y(), rect.width(), rect.height() });
    }
    recorded_->passes.back().copyRegions = std::move(clipped);
    return true;
}

// Copies texel for texel, so both textures need the same size and format, and the target must be
// usable as a render target. Copying a texture onto itself is refused.
bool GpuCommandBuffer::copyTexture(const GpuTexturePtr& from, const GpuTexturePtr& to)
{
    if (status_ != GpuCommandStatus::notCommitted || encoderOpen_ || !from || !to || from == to
        || from->width() != to->width() || from->height() != to->height() || from->pixelFormat() != to->pixelFormat()
        || !(to->usage() & textureUsageRenderTarget))
        return false;
    Pass pass;
    pass.copyFrom = from;
    pass.descriptor.colorAttachments[0] = { to, LoadAction::load, StoreAction::store, {} };
    pass.attachments = 1;
    pass.width = to->width();
    pass.height = to->height();
    recorded_->passes.push_back(std::move(pass));
    return true;
}

// Records a read-back of regions into the caller's memory, which must stay valid until commit()
// and hold width * height * 4 bytes for each region, one after the other. A region that is empty
// or reaches outside the texture refuses the whole call instead of being clipped, so the packed
// layout stays what the caller expects.
bool GpuCommandBuffer::readTexture(const GpuTexturePtr& from, std::vector<GpuRegion> regions, std::uint8_t* to)
{
    if (status_ != GpuCommandStatus::notCommitted || encoderOpen_ || !from || !to
        || from->pixelFormat() != PixelFormat::bgra8Unorm)
        return false;
    const QRect all(0, 0, from->width(), from->height());
    for (const GpuRegion& r : regions)
        if (r.width < 1 || r.height < 1 || !all.contains(QRect(r.x, r.y, r.width, r.height)))
            return false;
    Pass pass;
    pass.copyFrom = from;
    pass.copyRegions = std::move(regions);
    pass.readInto = to;
    recorded_->passes.push_back(std::move(pass));
    return true;
}

// The work runs inside commit(), on the calling thread, at its place among the passes. The
// bindings of all draws are gathered before the first pass, so work cannot change the uniform
// bytes a later draw reads from a GpuBuffer.
bool GpuCommandBuffer::process(std::function<void()> work)
{
    if (status_ != GpuCommandStatus::notCommitted || encoderOpen_ || !work)
        return false;
    Pass pass;
    pass.work = std::move(work);
    recorded_->passes.push_back(std::move(pass));
    return true;
}

// Presents are only noted here and carried out in commit() after all passes, in the order they
// were added. No damage list means the whole drawable; an empty one means nothing changed.
void GpuCommandBuffer::present(const GpuDrawablePtr& drawable)
{
    if (status_ == GpuCommandStatus::notCommitted && drawable)
        presents_.push_back({ drawable, std::nullopt, {}, {}, {} });
}

void GpuCommandBuffer::present(const GpuDrawablePtr& drawable, std::vector<GpuRegion> damage)
{
    if (status_ == GpuCommandStatus::notCommitted && drawable)
        presents_.push_back({ drawable, std::move(damage), {}, {}, {} });
}

void GpuCommandBuffer::present(const GpuDrawablePtr& drawable, std::vector<GpuRegion> damage, PixelPainter painter)
{
    if (status_ == GpuCommandStatus::notCommitted && drawable)
        presents_.push_back({ drawable, std::move(damage), std::move(painter), {}, {} });
}

// The damage stays empty because the composer itself reports what it changed.
void GpuCommandBuffer::presentComposed(const GpuDrawablePtr& drawable, PixelComposer composer)
{
    if (status_ == GpuCommandStatus::notCommitted && drawable && composer)
        presents_.push_back({ drawable, std::vector<GpuRegion>(), {}, {}, std::move(composer) });
}

// Given without a damage list, so the cut sees a frame read in full.
void GpuCommandBuffer::present(const GpuDrawablePtr& drawable, PixelCut cut)
{
    if (status_ == GpuCommandStatus::notCommitted && drawable)
        presents_.push_back({ drawable, std::nullopt, {}, std::move(cut), {} });
}

void GpuCommandBuffer::addCompletedHandler(std::function<void()> handler)
{
    // On a completed buffer the handler runs at once, inside this call. Otherwise it waits until
    // the queue finishes the buffer.
    if (status_ == GpuCommandStatus::completed)
        handler();
    else
        handlers_.push_back(std::move(handler));
}

void GpuCommandBuffer::runCompletedHandlers()
{
    // Moved out first, so the list is not being walked while a handler touches this buffer. The
    // status is already completed, so a handler added from within another runs immediately.
    auto handlers = std::move(handlers_);
    handlers_.clear();
    for (auto& handler : handlers)
        handler();
}

// Carries the recording out once; later calls do nothing. The order matters: bindings are resolved
// and uploaded first, then come the passes, the presents, the end time and the fence, so that the
// fence covers all of it.
void GpuCommandBuffer::commit()
{
    if (status_ != GpuCommandStatus::notCommitted)
        return;
    // An encoder that is still open is cut off: once the status changes, its open() gives null and
    // its calls have no effect.
    encoderOpen_ = false;
    auto& d = queue_.device().impl();
    auto& gl = d.current("GpuCommandBuffer::commit");
    if (measureGpu_) {
        gl.glGenQueries(2, queries_);
        gl.glQueryCounter(queries_[0], GL_TIMESTAMP);
    }
    auto& arena = recorded_->bytes;
    const std::size_t alignment = static_cast<std::size_t>(d.uniformAlignment);

    // Work out every draw's bindings. Records read by index get a texture of their own
    // each (one per distinct buffer and offset, or bytes), filled once the arena is final.
    std::vector<std::vector<GlDraw>> draws(recorded_->passes.size());
    struct RecordSource {
        const GpuBuffer* buffer;
        std::size_t offset;
        std::size_t length;
    };
    std::vector<RecordSource> records;
    // Finds or adds the source for a record slot, so draws reading the same buffer from the same
    // offset share one texture. For a buffer the length is what remains after the offset: 256
    // bytes at offset 64 leave 192, and an offset past the end leaves 0.
    auto recordIndex = [&](const BufferSlot& slot) {
        RecordSource source { slot.buffer.get(), slot.offset, slot.length };
        if (slot.buffer)
            source.length = slot.buffer->length() - std::min(slot.offset, slot.buffer->length());
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].buffer == source.buffer && records[i].offset == source.offset && records[i].length == source.length)
                return i;
        records.push_back(source);
        return records.size() - 1;
    };
    for (std::size_t p = 0; p < recorded_->passes.size(); ++p) {
        const Pass& pass = recorded_->passes[p];
        const GpuPipelineState* pipeline = nullptr;
        bool finishFirst = false;
        // Slots and pipeline start empty in each pass; a pass does not inherit bindings from the
        // one before it.
        BufferSlot buffers[2][slotCount];
        GpuTexturePtr textures[2][slotCount];
        for (const Command& command : pass.commands) {
            if (auto* set = std::get_if<SetPipeline>(&command)) {
                pipeline = set->pipeline.get();
            } else if (auto* set = std::get_if<SetBufferSlot>(&command)) {
                buffers[stageIndex(set->stage)][set->index] = set->slot;
            } else if (auto* set = std::get_if<SetTextureSlot>(&command)) {
                textures[stageIndex(set->stage)][set->index] = set->texture;
            } else if (std::holds_alternative<FinishDrawn>(command)) {
                finishFirst = true;
            } else if (auto* draw = std::get_if<Draw>(&command)) {
                // A pipeline made for another number of targets does not fit this pass. The draw
                // is skipped while the others go on, and a pending finishDrawn() carries over to
                // the next draw that is kept.
                if (!pipeline || int(pipeline->colorAttachments().size()) != pass.attachments) {
                    Log::debug(QStringLiteral("GPU: a draw without a pipeline that fits its pass is left out"));
                    continue;
                }
                GlDraw out { pipeline, draw->type == PrimitiveType::triangle ? GLenum(GL_TRIANGLES) : GLenum(GL_TRIANGLE_STRIP),
                             draw->start, draw->count, draw->instances, {}, {}, {}, finishFirst };
                finishFirst = false;
                for (const auto& block : pipeline->blocks()) {
                    const BufferSlot& slot = buffers[stageIndex(block.stage)][block.index];
                    const std::size_t size = std::size_t(block.size);
                    // An unset slot still gets a binding, or the draw would read whatever an
                    // earlier draw left there.
                    if (slot.kind == BufferSlot::Kind::empty) {
                        out.blocks.push_back({ block.binding, d.zeroBuffer, 0, size });
                    } else if (slot.kind == BufferSlot::Kind::bytes && slot.length >= size) {
                        out.blocks.push_back({ block.binding, d.streamBuffer, slot.offset, size });
                    } else {
                        // Short bytes are padded with zeros; a buffer gives the block's share.
                        const std::byte* from = slot.kind == BufferSlot::Kind::bytes
                            ? arena.data() + slot.offset
                            : static_cast<const std::byte*>(slot.buffer->contents()) + std::min(slot.offset, slot.buffer->length());
                        const std::size_t length = slot.kind == BufferSlot::Kind::bytes
                            ? slot.length
                            : std::min(size, slot.buffer->length() - std::min(slot.offset, slot.buffer->length()));
                        // The source may be the arena itself, which append() can reallocate, so it
                        // is copied out first.
                        const std::vector<std::byte> copy(from, from + length);   // the arena may move
                        out.blocks.push_back({ block.binding, d.streamBuffer, append(arena, copy.data(), length, size, alignment), size });
                    }
                }
                for (const auto& sampler : pipeline->samplers()) {
                    if (sampler.isBuffer) {
                        const BufferSlot& slot = buffers[stageIndex(sampler.stage)][sampler.index];
                        if (slot.kind == BufferSlot::Kind::empty)
                            out.textures.push_back({ sampler.unit, GL_TEXTURE_BUFFER, d.zeroBufferTexture, 0 });
                        else
                            out.records.push_back({ sampler.unit, recordIndex(slot) });
                    } else {
                        const GpuTexturePtr& texture = textures[stageIndex(sampler.stage)][sampler.index];
                        if (texture)
                            texture->countRead();
                        out.textures.push_back({ sampler.unit, GL_TEXTURE_2D, texture ? texture->glName() : d.emptyTexture,
                                                 d.sampler(static_cast<SamplerKind>(sampler.kind)) });
                    }
                }
                draws[p].push_back(std::move(out));
            }
        }
    }
    // The arena is complete only now. Resolving draws may still have added padded blocks, so
    // neither uploading nor taking pointers into it may happen earlier.
    d.uploadStream(arena);
    std::vector<GLuint> recordTextures;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordSource& r = records[i];
        const std::byte* from = r.buffer ? static_cast<const std::byte*>(r.buffer->contents()) + std::min(r.offset, r.buffer->length())
                                         : arena.data() + r.offset;
        recordTextures.push_back(d.recordTexture(i, from, r.length));
    }

    // State that the passes rely on and do not set again. Scissor and colour mask also limit
    // clears, and a scissor limits blits, so both have to be open before the first pass.
    gl.glBindVertexArray(d.vertexArray);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_STENCIL_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, d.drawFramebuffer);
    for (std::size_t p = 0; p < recorded_->passes.size(); ++p) {
        const Pass& pass = recorded_->passes[p];
        if (pass.work) {
            pass.work();
            // Work may make GL calls of its own, so the two bindings the next pass needs are put
            // back. The tests switched off above are not, so work has to leave those as it found
            // them.
            gl.glBindVertexArray(d.vertexArray);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, d.drawFramebuffer);
            continue;
        }
        if (pass.readInto) {
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pass.copyFrom->glName(), 0);
            gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
            std::uint8_t* to = pass.readInto;
            for (const GpuRegion& r : *pass.copyRegions) {
                gl.glReadPixels(r.x, r.y, r.width, r.height, GL_BGRA, GL_UNSIGNED_BYTE, to);
                // Regions follow each other without gaps: after a 10 x 2 region the next one
                // starts 80 bytes further on.
                to += std::size_t(r.width) * std::size_t(r.height) * 4;
            }
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, d.drawFramebuffer);
            continue;
        }
        if (pass.copyFrom) {
            // Same size and format: a plain copy of the texels (a memory copy on Mesa).
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pass.copyFrom->glName(), 0);
            gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
            gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFramebuffer);
            // The other attachments are taken off, because a larger set from an earlier render
            // pass would still be attached to the shared framebuffer.
            for (int i = 0; i < GpuRenderPassDescriptor::maxColorAttachments; ++i)
                gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                                          i == 0 ? pass.descriptor.colorAttachments[0].texture->glName() : 0, 0);
            const GLenum first = GL_COLOR_ATTACHMENT0;
            gl.glDrawBuffers(1, &first);
            if (!pass.copyRegions)
                gl.glBlitFramebuffer(0, 0, pass.width, pass.height, 0, 0, pass.width, pass.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            else
                for (const GpuRegion& r : *pass.copyRegions)
                    gl.glBlitFramebuffer(r.x, r.y, r.x + r.width, r.y + r.height, r.x, r.y, r.x + r.width, r.y + r.height,
                                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, d.drawFramebuffer);
            continue;
        }
        GLenum buffers[GpuRenderPassDescriptor::maxColorAttachments] = {};
        // Goes through all attachment points, not just those in use, so targets of an earlier pass
        // do not stay attached. The draw buffers are set before clearing, because glClearBufferfv
        // counts by draw buffer.
        for (int i = 0; i < GpuRenderPassDescriptor::maxColorAttachments; ++i) {
            const auto& attachment = pass.descriptor.colorAttachments[std::size_t(i)];
            const GLuint name = i < pass.attachments ? attachment.texture->glName() : 0;
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, name, 0);
            buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        }
        gl.glDrawBuffers(pass.attachments, buffers);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::debug(QStringLiteral("GPU: a render pass whose targets GL cannot draw into is left out"));
            continue;
        }
        gl.glViewport(0, 0, pass.width, pass.height);
        for (int i = 0; i < pass.attachments; ++i) {
            const auto& attachment = pass.descriptor.colorAttachments[std::size_t(i)];
            // With another load action nothing is done, and the pass draws over what the texture
            // already holds.
            if (attachment.loadAction != LoadAction::clear)
                continue;
            const GLfloat color[4] = { GLfloat(attachment.clearColor.red), GLfloat(attachment.clearColor.green),
                                       GLfloat(attachment.clearColor.blue), GLfloat(attachment.clearColor.alpha) };
            gl.glClearBufferfv(GL_COLOR, i, color);
        }
        for (const GlDraw& draw : draws[p]) {
            // A flush sends the earlier commands on their way without waiting for them to
            // complete.
            if (draw.finishFirst)
                gl.glFlush();
            gl.glUseProgram(draw.pipeline->glProgram());
            setBlending(gl, draw.pipeline->colorAttachments()[0].blending);
            for (const auto& block : draw.blocks)
                gl.glBindBufferRange(GL_UNIFORM_BUFFER, block.binding, block.buffer, GLintptr(block.offset), GLsizeiptr(block.size));
            for (const auto& texture : draw.textures) {
                gl.glActiveTexture(GLenum(GL_TEXTURE0 + texture.unit));
                gl.glBindTexture(texture.target, texture.name);
                gl.glBindSampler(GLuint(texture.unit), texture.sampler);
            }
            for (const auto& record : draw.records) {
                gl.glActiveTexture(GLenum(GL_TEXTURE0 + record.unit));
                gl.glBindTexture(GL_TEXTURE_BUFFER, recordTextures[record.index]);
                // Sampler objects do not apply to buffer textures, so the one an earlier draw may
                // have left on this unit is removed.
                gl.glBindSampler(GLuint(record.unit), 0);
            }
            // An empty draw is passed over here, since GL reports an error for negative counts;
            // its bindings have been set all the same.
            if (draw.count > 0 && draw.instances > 0)
                gl.glDrawArraysInstanced(draw.mode, draw.start, draw.count, draw.instances);
        }
    }
    // Let go of the targets, so that a texture deleted later frees its memory at once.
    for (int i = 0; i < GpuRenderPassDescriptor::maxColorAttachments; ++i)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glUseProgram(0);
    gl.glActiveTexture(GL_TEXTURE0);

    bool moved = false;
    // The call stands to the left of "||" so that each drawable is presented. The other way round,
    // the first one to move the context would keep the rest from being shown.
    for (const Present& present : presents_)
        moved = presentDrawable(d, *present.drawable, present.damage, present.painter, present.cut, present.composer) || moved;
    // The end query belongs to the device's context, as query objects are not shared, so that
    // context has to be current again before the lines below.
    if (moved)
        d.restoreOffscreen();
    presents_.clear();

    if (queries_[1])
        gl.glQueryCounter(queries_[1], GL_TIMESTAMP);
    // Set after the end time is queried, so a passed fence means that both times can be read
    // without waiting. The flush then sends the fence itself, which the queue's polling relies on.
    fence_ = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.glFlush();
    // Has to come before the queue is told: it polls at once and may already mark this buffer
    // completed, which a later assignment would undo.
    status_ = GpuCommandStatus::committed;
    queue_.committed(shared_from_this());
}

// Blocks until the fence passes, then lets the queue finish this buffer and the older ones, so
// their handlers run inside this call. A buffer that is not committed, or already completed,
// returns immediately.
void GpuCommandBuffer::waitUntilCompleted()
{
    if (status_ != GpuCommandStatus::committed)
        return;
    auto& gl = queue_.device().impl().current("GpuCommandBuffer::waitUntilCompleted");
    for (;;) {
        // Waits in steps of 100 ms, with no limit on their number. A failed wait ends the loop as
        // well, because repeating it would spin without end.
        const GLenum state = gl.glClientWaitSync(static_cast<GLsync>(fence_), GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
        if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED || state == GL_WAIT_FAILED)
            break;
    }
    queue_.completeThrough(this);
}

// ---------------------------------------------------------------------------------------
// Encoder

GpuRenderEncoder::~GpuRenderEncoder() { endEncoding(); }

// The encoder holds the buffer weakly. Once the buffer is committed or gone this gives null, and
// each encoder call then does nothing.
std::shared_ptr<GpuCommandBuffer> GpuRenderEncoder::open() const
{
    auto buffer = buffer_.lock();
    return buffer && buffer->status_ == GpuCommandStatus::notCommitted ? buffer : nullptr;
}

// May be called more than once, as the destructor calls it again. Dropping the reference makes the
// second call harmless: otherwise an old encoder's destructor would mark a newer encoder of the
// same buffer as closed.
void GpuRenderEncoder::endEncoding()
{
    if (auto buffer = open())
        buffer->encoderOpen_ = false;
    buffer_.reset();
}

void GpuRenderEncoder::setPipelineState(const GpuPipelinePtr& pipeline)
{
    if (auto buffer = open())
        buffer->recorded_->passes.back().commands.emplace_back(SetPipeline { pipeline });
}

// Copies the bytes at once, so the caller may reuse its memory straight away; setBuffer() in
// contrast has its contents read at commit. The offset is aligned so that commit() can bind the
// range directly as a uniform block.
void GpuRenderEncoder::setBytes(ShaderStage stage, const void* bytes, std::size_t length, int index)
{
    auto buffer = open();
    if (!buffer || index < 0 || index >= slotCount)
        return;
    auto& recorded = *buffer->recorded_;
    const auto alignment = std::size_t(buffer->queue_.device().impl().uniformAlignment);
    BufferSlot slot;
    slot.kind = BufferSlot::Kind::bytes;
    slot.offset = append(recorded.bytes, bytes, length, 0, alignment);
    slot.length = length;
    recorded.passes.back().commands.emplace_back(SetBufferSlot { stage, index, std::move(slot) });
}

void GpuRenderEncoder::setBuffer(ShaderStage stage, const GpuBufferPtr& records, std::size_t offset, int index)
{
    auto buffer = open();
    if (!buffer || index < 0 || index >= slotCount)
        return;
    BufferSlot slot;
    if (records) {
        slot.kind = BufferSlot::Kind::buffer;
        // Rounded down to a whole 16-byte texel of four floats, so an offset of 40 becomes 32.
        // Callers that need an exact start have to pass a multiple of 16.
        slot.offset = offset / 16 * 16;
        slot.buffer = records;
    }
    // A null buffer is recorded as an empty slot, which clears what was set at this index before.
    buffer->recorded_->passes.back().commands.emplace_back(SetBufferSlot { stage, index, std::move(slot) });
}

// A null texture is recorded too and clears the slot; commit() then binds the device's
// emptyTexture for it.
void GpuRenderEncoder::setTexture(ShaderStage stage, const GpuTexturePtr& texture, int index)
{
    auto buffer = open();
    if (buffer && index >= 0 && index < slotCount)
        buffer->recorded_->passes.back().commands.emplace_back(SetTextureSlot { stage, index, texture });
}

void GpuRenderEncoder::setVertexBytes(const void* bytes, std::size_t length, int index) { setBytes(ShaderStage::vertex, bytes, length, index); }
void GpuRenderEncoder::setFragmentBytes(const void* bytes, std::size_t length, int index) { setBytes(ShaderStage::fragment, bytes, length, index); }
void GpuRenderEncoder::setVertexBuffer(const GpuBufferPtr& buffer, std::size_t offset, int index) { setBuffer(ShaderStage::vertex, buffer, offset, index); }
void GpuRenderEncoder::setFragmentBuffer(const GpuBufferPtr& buffer, std::size_t offset, int index) { setBuffer(ShaderStage::fragment, buffer, offset, index); }
void GpuRenderEncoder::setVertexTexture(const GpuTexturePtr& texture, int index) { setTexture(ShaderStage::vertex, texture, index); }
void GpuRenderEncoder::setFragmentTexture(const GpuTexturePtr& texture, int index) { setTexture(ShaderStage::fragment, texture, index); }

// Records the draw with the bindings in force at this point; setters called afterwards affect
// later draws only. The counts are not checked until commit().
void GpuRenderEncoder::drawPrimitives(PrimitiveType type, int vertexStart, int vertexCount, int instanceCount)
{
    if (auto buffer = open())
        buffer->recorded_->passes.back().commands.emplace_back(Draw { type, vertexStart, vertexCount, instanceCount });
}

// Takes effect through the next draw of the same pass, so with no draw after it nothing happens.
void GpuRenderEncoder::finishDrawn()
{
    if (auto buffer = open())
        buffer->recorded_->passes.back().commands.emplace_back(FinishDrawn {});
}
