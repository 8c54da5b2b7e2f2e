# Joins the shader sections into one C++ string constant. Each section opens with
# "#line 1 <n>" so that compiler messages give the section's number and its own lines.
# Arguments: SECTIONS (comma-separated names), DIR (where the .glsl files are), OUT.
string(REPLACE "," ";" sections "${SECTIONS}")
set(text "")
set(names "")
set(n 0)
foreach(section ${sections})
  math(EXPR n "${n} + 1")
  file(READ ${DIR}/${section}.glsl body)
  string(FIND "${body}" ")velmora_glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${section}.glsl holds the string delimiter")
  endif()
  string(APPEND text "#line 1 ${n}\n${body}")
  if(NOT body MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(APPEND names "    \"${section}.glsl\",\n")
endforeach()
set(content "// Made by src/shaders/JoinSections.cmake from src/shaders/*.glsl: edit those.
#include \"shaders/ShaderSource.h\"

namespace {
const char joined[] = R\"velmora_glsl(${text})velmora_glsl\";
} // namespace

std::string_view ShaderSource::text() { return { joined, sizeof joined - 1 }; }

const std::vector<std::string>& ShaderSource::sectionNames()
{
    static const std::vector<std::string> names {
${names}    };
    return names;
}
")
# Rewrite only when something changed, so the library is not rebuilt for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUT} "${content}")
endif()
