#pragma once

#include "platform/gpu/GpuSourceTrim.h"
#include "platform/gpu/GpuTypes.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// One shader source text (GLSL 3.30 without the #version line) holding many functions.
// A pipeline compiles it once per stage with a small main that calls the named function.
//
// What every compile gets in front of the source:
//   #version 330 core
//   #define STAGE_VERTEX 1   or   #define STAGE_FRAGMENT 1
//   #define VARY out         or   #define VARY in       (declare varyings as "VARY vec4 x;")
//   #define ENTRY_<name> 1   for the function this stage calls
//
// Functions:
//   vertex:   VOut name(int vertexId, int instanceId)     (VOut { vec4 position; })
//             main: gl_Position = name(gl_VertexID, gl_InstanceID).position;
//   fragment: vec4 name()                                   one colour target
//             void name(out vec4 c0, out vec4 c1, ...)      several colour targets
//   The fragment position is gl_FragCoord with the origin at the top left (y down).
//   Code that only a fragment stage may hold (discard, dFdx, gl_FragCoord) stays inside
//   #ifdef STAGE_FRAGMENT; code that writes varyings stays inside #ifdef STAGE_VERTEX.
//   The whole source is first compiled for both stages with every ENTRY_ defined, so a
//   slip shows when the library is made, not when some pipeline happens to need it.
//
// Bindings are named, so that the source alone says where each input comes from:
//   layout(std140) uniform <Name>_v<N> { ... };   vertex buffer slot N (bytes or a buffer)
//   layout(std140) uniform <Name>_f<N> { ... };   fragment buffer slot N
//   uniform samplerBuffer <name>_v<N>;            vertex (_f: fragment) buffer slot N
//                                                 read as float4 texels: texelFetch(name,
//                                                 i), texel 0 at the bound offset
//   uniform sampler2D <name>_f<N>[_<sampling>];   fragment (or _v vertex) texture slot N;
//       sampling: linear (the default), nearest, linearRepeat, nearestRepeat, mipmap,
//       mipmapRepeat (all clamp to the edge unless Repeat). The same slot may be declared
//       twice with two samplings.
// Slots are 0 to 30. A slot left empty reads zeros (blocks, buffers) or transparent black.
// A block read by both stages is one block: it is fed from the slot its name gives.
//
// Each stage of a pipeline compiles only the functions its entry reaches and the blocks
// whose member names (or instance name) those functions mention (GpuSourceTrim), so the
// library may grow without slowing every pipeline. A std140 block kept is active whether
// read or not, and a stage holds at most 15: give block members names of their own
// ("roomU", not "u"). ENTRY_<name> can still guard code by hand where wanted.
// Names (functions, blocks, globals) are unique across the whole source. A line
// "// section: <file>" starts a section: compiler messages give that file and its lines.
class GpuLibrary final {
public:
    ~GpuLibrary();
    GpuLibrary(const GpuLibrary&) = delete;
    GpuLibrary& operator=(const GpuLibrary&) = delete;

    const std::string& source() const { return source_; }
    // Every name that appears as ENTRY_<name> in the source.
    const std::vector<std::string>& entryNames() const { return entries_; }

    // Compiles one stage for one function (cached); 0 with the message in *error.
    std::uint32_t shader(ShaderStage stage, const std::string& function, int colorTargets, QString* error);
    // Lets go of the compiled stages (a driver keeps each one's whole intermediate code);
    // pipelines made from them stay. A later pipeline compiles what it needs again.
    void releaseShaders();
    // "0:812(3): error" becomes "room.glsl:12(3): error" when line 800 of the source reads
    // "// section: room.glsl"; the main snippet's lines become "main:<n>".
    QString describeLog(const QString& log) const;

private:
    friend class GpuDevice;
    GpuLibrary(GpuDevice& device, std::string source);
    bool checkWholeSource(QString* error);
    std::uint32_t compile(ShaderStage stage, const std::string& defines, const std::string& source,
                          const std::string& main, QString* error);

    GpuDevice& device_;
    std::string source_;
    std::vector<std::pair<int, std::string>> sections_;   // marker line, file name
    std::vector<std::string> entries_;
    GpuSourceTrim trim_;
    std::map<std::tuple<ShaderStage, std::string, int>, std::uint32_t> shaders_;
};

// A function of a library, named. Whether it exists shows when a pipeline is made from it.
struct GpuFunction {
    GpuLibraryPtr library;
    std::string name;
};

inline GpuFunction makeFunction(const GpuLibraryPtr& library, std::string name)
{
    return GpuFunction { library, std::move(name) };
}
