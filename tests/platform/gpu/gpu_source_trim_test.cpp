/*
 * Checks by substring search which declarations GpuSourceTrim leaves in a small GLSL library, once
 * for an entry the library defines and once for a name it lacks. Each test builds its own trimmer
 * from the same constant text, so neither depends on the other. The first also compares line
 * breaks, because removed text has to leave its newlines behind for line numbers to hold.
 */
#include "platform/gpu/GpuSourceTrim.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each declaration is one case for the trimmer. The traps are in the comments: leaf( in the body
// of unreached is not a call, and the lone { after leaf must not upset the matching of braces.
const std::string library = R"(// section: a.glsl
struct Rec { vec4 x; };
layout(std140) uniform Used_f0 { vec4 usedColour; float usedScale; };
layout(std140) uniform Unused_f1 { vec4 unusedColour; };
layout(std140) uniform Named_f2 { Rec rec; } namedBlock;
uniform sampler2D pic_f0;
#define SCALE(v) helperFromMacro(v)
float helperFromMacro(float v) { return v * 2.0; }
float leaf(float v) { return v + 1.0; }   /* a comment { with a brace */
float overloaded(float v) { return leaf(v); }
vec2 overloaded(vec2 v) { return v; }
float unreached(float v)
{
    // leaf( is only mentioned here
    return v;
}
#ifdef STAGE_FRAGMENT
vec4 entry()
{
    float s = overloaded(usedScale);
#ifdef ENTRY_entry
    s += namedBlock.rec.x.x;
#endif
    return usedColour * s;
}
#endif
float proto(float v);
)";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(GpuSourceTrim, KeepsWhatTheEntryReachesAndTheLines)
{
    const std::string out = GpuSourceTrim(library).forEntry("entry");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(library.begin(), library.end(), '\n'));
    EXPECT_TRUE(has(out, "vec4 entry()"));
    EXPECT_TRUE(has(out, "float overloaded(float v)"));
    EXPECT_TRUE(has(out, "vec2 overloaded(vec2 v)"));   // every overload of a name used
    EXPECT_TRUE(has(out, "float leaf(float v)"));       // through a callee
    EXPECT_TRUE(has(out, "helperFromMacro(float v)"));  // named by a #define
    EXPECT_TRUE(has(out, "uniform Used_f0"));           // by a member's name
    EXPECT_TRUE(has(out, "uniform Named_f2"));          // by its instance name, inside an #ifdef
    EXPECT_TRUE(has(out, "struct Rec"));
    EXPECT_TRUE(has(out, "uniform sampler2D pic_f0"));
    EXPECT_TRUE(has(out, "#ifdef STAGE_FRAGMENT"));
    EXPECT_FALSE(has(out, "unreached"));
    EXPECT_FALSE(has(out, "Unused_f1"));
    EXPECT_FALSE(has(out, "float proto"));

    // Line numbers stay: "vec4 entry()" is on the same line in both.
    auto lineOf = [](const std::string& text, const std::string& part) {
        // Counts the newlines before the first match, so equal results mean the same line; part
        // has to occur in text.
        return std::count(text.begin(), text.begin() + std::ptrdiff_t(text.find(part)), '\n');
    };
    EXPECT_EQ(lineOf(out, "vec4 entry()"), lineOf(library, "vec4 entry()"));
}

TEST(GpuSourceTrim, AnEntryNotThereLeavesOnlyDeclarations)
{
    const std::string out = GpuSourceTrim(library).forEntry("absent");
    EXPECT_FALSE(has(out, "vec4 entry()"));
    EXPECT_FALSE(has(out, "Used_f0"));
    // Stays without an entry because the SCALE macro still names it.
    EXPECT_TRUE(has(out, "helperFromMacro(float v)"));
    EXPECT_TRUE(has(out, "struct Rec"));
}
