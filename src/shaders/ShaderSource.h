#pragma once

#include <string>
#include <string_view>
#include <vector>

// The shader library the program carries: the sections of src/shaders/*.glsl joined in
// the order of src/shaders/CMakeLists.txt. See src/platform/gpu/GpuLibrary.h for what a
// compile puts in front of it and how functions, records and textures are bound.
namespace ShaderSource {

// The whole source; section n (from 1) opens with "#line 1 n".
std::string_view text();
// The file name of each section in order, for compiler messages.
const std::vector<std::string>& sectionNames();

} // namespace ShaderSource
