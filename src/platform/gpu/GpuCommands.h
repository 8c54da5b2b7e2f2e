#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QRect>
#include <QSize>
#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// Colour targets of one render pass. Targets are used from attachment 0 on without gaps
// and must all be the same size.
struct GpuColorAttachment {
    GpuTexturePtr texture;
    LoadAction loadAction = LoadAction::dontCare;
    StoreAction storeAction = StoreAction::store;
    ClearColor clearColor;
};

struct GpuRenderPassDescriptor {
    static constexpr int maxColorAttachments = 4;
    std::array<GpuColorAttachment, maxColorAttachments> colorAttachments;

    // One target, cleared to a colour and stored.
    static GpuRenderPassDescriptor clearing(const GpuTexturePtr& target, ClearColor color);
};

enum class GpuCommandStatus { notCommitted, committed, completed };

// The one queue of the program. Command buffers run in the order they are committed.
class GpuCommandQueue final {
public:
    explicit GpuCommandQueue(GpuDevice& device);
    ~GpuCommandQueue();
    GpuCommandQueue(const GpuCommandQueue&) = delete;
    GpuCommandQueue& operator=(const GpuCommandQueue&) = delete;

    GpuCommandBufferPtr commandBuffer();

    // Command buffers committed and not yet seen complete.
    int inFlightCount() const { return static_cast<int>(inFlight_.size()); }
    // Marks finished command buffers complete and runs their completion handlers (main
    // thread). The run loop calls it by itself while a handler waits.
    void pollCompleted();
    // Blocks until at most n command buffers are in flight, running their handlers. Use
    // this rather than a semaphore that a completion handler signals: handlers run on the
    // main thread, so waiting on one there would never end.
    void waitUntilInFlightAtMost(int n);

    GpuDevice& device() { return device_; }

private:
    friend class GpuCommandBuffer;
    void committed(const GpuCommandBufferPtr& buffer);
    // Completes every command buffer up to and including this one (they run in order).
    void completeThrough(const GpuCommandBuffer* buffer);
    void finish(std::size_t count);

    GpuDevice& device_;
    std::deque<GpuCommandBufferPtr> inFlight_;
    QTimer poll_;
};

// Work for the GPU: render passes, then presents. Encoding records; commit runs the
// recorded work on the GL context, presents the drawables and sets a fence whose
// completion the queue reports. Main thread only.
class GpuCommandBuffer final : public std::enable_shared_from_this<GpuCommandBuffer> {
public:
    ~GpuCommandBuffer();
    GpuCommandBuffer(const GpuCommandBuffer&) = delete;
    GpuCommandBuffer& operator=(const GpuCommandBuffer&) = delete;

    // Nothing when the pass has no target, a target is not a render target, the targets
    // differ in size or leave a gap, another encoder is still open, or the buffer is
    // already committed.
    std::unique_ptr<GpuRenderEncoder> makeRenderEncoder(const GpuRenderPassDescriptor& pass);
    // Copies the whole of `from` into `to` after the work recorded so far and before what
    // follows (a blit, as a render pass's place in the order). Both of one size and pixel
    // format, `to` a render target; false (nothing recorded) otherwise, or while an encoder
    // is open or once committed.
    bool copyTexture(const GpuTexturePtr& from, const GpuTexturePtr& to);
    // The same for these rectangles only (pixels, at the same place in both; clipped to the
    // textures), for a view that keeps its frame and redraws parts of it.
    bool copyTexture(const GpuTexturePtr& from, const GpuTexturePtr& to, std::vector<GpuRegion> regions);
    // Reads these rectangles of `from` (bgra8Unorm, each within it) into `to` after the work
    // recorded so far, for a caller that keeps a copy of a texture in memory: one after
    // another, each row after row (B, G, R, A, top row first). `to` must hold four bytes
    // for each of their pixels and stay valid until commit. False (nothing recorded) for
    // another format or a rectangle outside, while an encoder is open or once committed.
    bool readTexture(const GpuTexturePtr& from, std::vector<GpuRegion> regions, std::uint8_t* to);
    // Runs `work` on the processor when the buffer is committed (main thread), after the work
    // recorded so far and before what follows: for pixels the processor draws from textures
    // read there (GpuTexture::getBytes waits for the passes before) into a texture
    // (GpuTexture::replace) that later passes and presents see. Never runs for a buffer
    // dropped uncommitted. False (nothing recorded) while an encoder is open or once committed.
    bool process(std::function<void()> work);
    // Shows the drawable in its window after this buffer's work.
    void present(const GpuDrawablePtr& drawable);
    // The same, saying that only these rectangles (drawable pixels) differ from what the
    // window shows now: where frames go in as pixels only they are copied (see GpuSurface);
    // a GL window is swapped whole.
    void present(const GpuDrawablePtr& drawable, std::vector<GpuRegion> damage);
    // What draws over a frame's pixels on the processor (B, G, R, A premultiplied, top row
    // first, bytesPerRow apart): run once the damaged rectangles are read back, before they
    // go into the window.
    using PixelPainter = std::function<void(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size)>;
    // The same with `painter` drawing over the frame where it goes in as pixels; a window
    // that takes frames otherwise shows them without it (the painter does not run).
    void present(const GpuDrawablePtr& drawable, std::vector<GpuRegion> damage, PixelPainter painter);
    // What writes a frame's pixels on the processor where it changed (B, G, R, A
    // premultiplied, top row first, bytesPerRow apart, holding what the window shows) and
    // gives those rectangles (pixels).
    using PixelComposer = std::function<std::vector<QRect>(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size)>;
    // Shows a frame `composer` writes over what the window showed: nothing is read back
    // from the drawable's texture, and only the rectangles it gives go in. A window that
    // takes frames otherwise shows the texture as it is (the composer does not run).
    void presentComposed(const GpuDrawablePtr& drawable, PixelComposer composer);
    // The visible shape a window cut to its picture takes for a frame, from the frame's pixels
    // (as for a painter, read only): rectangles of device pixels, origin top left; nothing
    // keeps the shape it has.
    using PixelCut = std::function<std::optional<std::vector<QRect>>(const std::uint8_t* pixels, std::size_t bytesPerRow,
                                                                     QSize size)>;
    // Shows the whole drawable in its window cut to the shape `cut` gives for it. Where
    // frames go in as pixels the new shape and the new pixels reach the screen together:
    // nobody looking at the screen sees one frame's shape over another frame's pixels.
    void present(const GpuDrawablePtr& drawable, PixelCut cut);
    // Runs on the main thread once the GPU has finished this buffer.
    void addCompletedHandler(std::function<void()> handler);
    void commit();
    // Blocks until the GPU has finished this buffer (offline work); runs the handlers.
    void waitUntilCompleted();
    GpuCommandStatus status() const { return status_; }

    // Asks, before commit, for the GPU's clock at the start and the end of this buffer's
    // work (timer queries; a software rasteriser reports its threads' clock). Read once
    // completed, in seconds of the GPU's clock; 0 when not asked for or not known.
    void measureGpuTime() { measureGpu_ = status_ == GpuCommandStatus::notCommitted; }
    double gpuStartTime() const { return gpuStart_; }
    double gpuEndTime() const { return gpuEnd_; }

    struct Recorded;   // the recorded work (GpuCommands.cpp)

private:
    friend class GpuCommandQueue;
    friend class GpuRenderEncoder;
    GpuCommandBuffer(GpuCommandQueue& queue);
    void runCompletedHandlers();

    GpuCommandQueue& queue_;
    std::unique_ptr<Recorded> recorded_;
    struct Present {
        GpuDrawablePtr drawable;
        std::optional<std::vector<GpuRegion>> damage;   // none: everything
        PixelPainter painter;
        PixelCut cut;
        PixelComposer composer;   // writes the frame itself; nothing is read back
    };
    std::vector<Present> presents_;
    std::vector<std::function<void()>> handlers_;
    GpuCommandStatus status_ = GpuCommandStatus::notCommitted;
    bool encoderOpen_ = false;
    void* fence_ = nullptr;   // GLsync
    bool measureGpu_ = false;
    unsigned queries_[2] = { 0, 0 };   // GL timestamp queries at the start and the end
    double gpuStart_ = 0;
    double gpuEnd_ = 0;
};

// Records the draws of one render pass into its command buffer. Slots are 0 to 30; bytes
// are copied when set, buffers and textures are held until the buffer completes. Once
// ended, or once its command buffer is committed or gone, it records nothing.
class GpuRenderEncoder final {
public:
    ~GpuRenderEncoder();   // ends the encoding when not ended yet
    GpuRenderEncoder(const GpuRenderEncoder&) = delete;
    GpuRenderEncoder& operator=(const GpuRenderEncoder&) = delete;

    void setPipelineState(const GpuPipelinePtr& pipeline);

    void setVertexBytes(const void* bytes, std::size_t length, int index);
    void setFragmentBytes(const void* bytes, std::size_t length, int index);
    template <typename T> void setVertexBytes(const T& value, int index)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        setVertexBytes(&value, sizeof(T), index);
    }
    template <typename T> void setFragmentBytes(const T& value, int index)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        setFragmentBytes(&value, sizeof(T), index);
    }
    // offset: a multiple of 16 bytes.
    void setVertexBuffer(const GpuBufferPtr& buffer, std::size_t offset, int index);
    void setFragmentBuffer(const GpuBufferPtr& buffer, std::size_t offset, int index);
    void setVertexTexture(const GpuTexturePtr& texture, int index);
    void setFragmentTexture(const GpuTexturePtr& texture, int index);

    void drawPrimitives(PrimitiveType type, int vertexStart, int vertexCount, int instanceCount = 1);
    // What is drawn before this point is finished before what is drawn after it begins: a
    // software rasteriser then draws the draws on each side by themselves (each by its
    // fastest path for them alone, whatever the other side holds).
    void finishDrawn();
    void endEncoding();

private:
    friend class GpuCommandBuffer;
    explicit GpuRenderEncoder(std::weak_ptr<GpuCommandBuffer> buffer) : buffer_(std::move(buffer)) {}
    // The command buffer while this encoder may still record into it.
    std::shared_ptr<GpuCommandBuffer> open() const;
    void setBytes(ShaderStage stage, const void* bytes, std::size_t length, int index);
    void setBuffer(ShaderStage stage, const GpuBufferPtr& buffer, std::size_t offset, int index);
    void setTexture(ShaderStage stage, const GpuTexturePtr& texture, int index);

    std::weak_ptr<GpuCommandBuffer> buffer_;   // empty once ended
};
