#pragma once

#include <string_view>

// The shader library the program carries: the sections of src/shaders/*.glsl joined in
// the order of src/shaders/CMakeLists.txt, each opened by a line "// section: <file>".
// See src/platform/gpu/GpuLibrary.h for what a compile puts in front of it and how
// functions, records and textures are bound.
namespace ShaderSource {

std::string_view text();

} // namespace ShaderSource
