# Writes a C++ source holding the text of each content file, byte for byte,
# so that the library carries the default character.
#   -DOUT=file.cpp -DDIR=folder -DFILES=a.txt,b.txt
set(code "// Generated from the content folder at build time; do not edit.\n#include \"content/Character.h\"\n\nnamespace kova::content {\n\nstd::vector<SourceFile> EmbeddedSources() {\n    return {\n")
string(REPLACE "," ";" FILES "${FILES}")
foreach(name ${FILES})
  file(READ "${DIR}/${name}" text)
  string(FIND "${text}" ")kova_content\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${DIR}/${name} holds the text )kova_content\"")
  endif()
  string(APPEND code "        {\"${name}\", R\"kova_content(${text})kova_content\"},\n")
endforeach()
string(APPEND code "    };\n}\n\n}  // namespace kova::content\n")
file(WRITE "${OUT}.tmp" "${code}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
