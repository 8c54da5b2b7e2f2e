# Joins the shader sections into one C++ string constant. Each section opens with a line
# "// section: <file>" by which compiler messages are turned into the file's own lines.
# Arguments: SECTIONS (comma-separated names), DIR (where the .glsl files are), OUT.
string(REPLACE "," ";" sections "${SECTIONS}")
set(text "")
foreach(section ${sections})
  file(READ ${DIR}/${section}.glsl body)
  string(FIND "${body}" ")velmora_glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${section}.glsl holds the string delimiter")
  endif()
  string(APPEND text "// section: ${section}.glsl\n${body}")
  if(NOT body MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
set(content "// Made by src/shaders/JoinSections.cmake from src/shaders/*.glsl: edit those.
#include \"shaders/ShaderSource.h\"

namespace {
const char joined[] = R\"velmora_glsl(${text})velmora_glsl\";
} // namespace

std::string_view ShaderSource::text() { return { joined, sizeof joined - 1 }; }
")
# Rewrite only when something changed, so the library is not rebuilt for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUT} "${content}")
endif()
