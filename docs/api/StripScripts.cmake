# Drops the JavaScript Doxygen copies into the pages (a copy of jQuery among
# it): the reference reads as plain pages, and a package ships no library of
# someone else's. Run as: cmake -DHTML_DIR=... -P StripScripts.cmake
file(REMOVE ${HTML_DIR}/jquery.js ${HTML_DIR}/dynsections.js ${HTML_DIR}/menudata.js ${HTML_DIR}/menu.js)
file(GLOB pages ${HTML_DIR}/*.html)
foreach(page ${pages})
  file(READ ${page} text)
  string(REGEX REPLACE "<script type=\"text/javascript\" src=\"[a-z]+\\.js\"></script>\n?" "" text "${text}")
  file(WRITE ${page} "${text}")
endforeach()
