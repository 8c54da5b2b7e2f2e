#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstddef>
#include <vector>

// A buffer of records the shaders read (particle vertices, scene primitives). Its memory
// is on the CPU side; a command buffer copies what a draw binds when it is committed, so
// whatever the buffer holds at commit is what that command buffer's draws read (the
// shared-storage behaviour: write, encode, commit). Bound to a std140 block slot it feeds
// the block; bound to a samplerBuffer slot it is read as float4 texels (see GpuLibrary.h).
class GpuBuffer final {
public:
    std::size_t length() const { return bytes_.size(); }
    void* contents() { return bytes_.data(); }
    const void* contents() const { return bytes_.data(); }
    StorageMode storageMode() const { return mode_; }

private:
    friend class GpuDevice;
    GpuBuffer(std::size_t length, StorageMode mode) : bytes_(length), mode_(mode) {}

    std::vector<std::byte> bytes_;
    StorageMode mode_;
};
