# Writes a C++ source holding the text of each content file, byte for byte,
# so that the library carries the default character.
# The stories (the character's conversation tests) ride along so that a dump
# gives back the whole folder.
#   -DOUT=file.cpp -DDIR=folder -DFILES=a.txt,b.txt -DSTORIES=tests/a.story,...
set(code "// Generated from the content folder at build time; do not edit.\n#include \"content/Character.h\"\n\nnamespace kova::content {\n")
foreach(pair "EmbeddedSources=${FILES}" "EmbeddedStories=${STORIES}")
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} function)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${pair}" ${eq} -1 names)
  string(APPEND code "\nstd::vector<SourceFile> ${function}() {\n    return {\n")
  string(REPLACE "," ";" names "${names}")
  foreach(name ${names})
    file(READ "${DIR}/${name}" text)
    string(FIND "${text}" ")kova_content\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${DIR}/${name} holds the text )kova_content\"")
    endif()
    string(APPEND code "        {\"${name}\", R\"kova_content(${text})kova_content\"},\n")
  endforeach()
  string(APPEND code "    };\n}\n")
endforeach()
string(APPEND code "\n}  // namespace kova::content\n")
file(WRITE "${OUT}.tmp" "${code}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
