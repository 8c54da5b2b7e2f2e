#pragma once

#include "platform/gpu/GpuLibrary.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct GpuColorAttachmentFormat {
    PixelFormat pixelFormat = PixelFormat::bgra8Unorm;
    BlendMode blending = BlendMode::none;   // only colour attachment 0 blends
};

struct GpuPipelineDescriptor {
    GpuFunction vertexFunction;
    GpuFunction fragmentFunction;
    std::vector<GpuColorAttachmentFormat> colorAttachments;   // 1 to 4, in target order
};

// A linked program with its bindings worked out from the names in the source
// (see GpuLibrary.h). Immutable; made once, before it is drawn with.
class GpuPipelineState final {
public:
    ~GpuPipelineState();
    GpuPipelineState(const GpuPipelineState&) = delete;
    GpuPipelineState& operator=(const GpuPipelineState&) = delete;

    const std::string& vertexFunctionName() const { return vertexName_; }
    const std::string& fragmentFunctionName() const { return fragmentName_; }
    const std::vector<GpuColorAttachmentFormat>& colorAttachments() const { return attachments_; }

    // What the program reads, for checks of std140 records against the shader.
    struct Block {
        std::string name;
        ShaderStage stage;
        int index;
        int size;              // std140 data size in bytes
        std::uint32_t binding; // GL uniform-buffer binding point
    };
    struct Sampler {
        std::string name;
        ShaderStage stage;
        int index;
        bool isBuffer;         // samplerBuffer: a buffer slot; otherwise a texture slot
        int kind;              // sampling (internal)
        int unit;
    };
    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Sampler>& samplers() const { return samplers_; }
    // The std140 offset of a block member as GL names it ("time", "u.time"); -1 if unknown.
    int memberOffset(const std::string& member) const;

    std::uint32_t glProgram() const { return program_; }

private:
    friend class GpuDevice;
    GpuPipelineState(GpuDevice& device, std::uint32_t program) : device_(device), program_(program) {}

    GpuDevice& device_;
    std::uint32_t program_;
    std::string vertexName_;
    std::string fragmentName_;
    std::vector<GpuColorAttachmentFormat> attachments_;
    std::vector<Block> blocks_;
    std::vector<Sampler> samplers_;
    std::vector<std::pair<std::string, int>> memberOffsets_;
};
