# Run as the headers are installed (cmake/Packaging.cmake): in the source tree they include
# each other as "core/Matrix.h"; under TAVRIX_HEADERS_DIR (PREFIX/include/tavrix) that is
# rewritten to <tavrix/core/Matrix.h>, the prefix a program that uses them writes, for every
# folder of ours there. A program's include path then holds PREFIX/include alone: no folder
# of ours (core/, pipeline/, ...) stands at the top of it.
file(GLOB _tavrix_entries RELATIVE "${TAVRIX_HEADERS_DIR}" "${TAVRIX_HEADERS_DIR}/*")
set(_tavrix_folders)
foreach(entry ${_tavrix_entries})
  if(IS_DIRECTORY "${TAVRIX_HEADERS_DIR}/${entry}")
    list(APPEND _tavrix_folders ${entry})
  endif()
endforeach()
string(JOIN "|" _tavrix_alternatives ${_tavrix_folders})
file(GLOB_RECURSE _tavrix_headers "${TAVRIX_HEADERS_DIR}/*.h")
foreach(header ${_tavrix_headers})
  file(READ "${header}" _text)
  string(REGEX REPLACE "#include \"((${_tavrix_alternatives})/[^\"\n]+)\"" "#include <tavrix/\\1>"
         _prefixed "${_text}")
  if(NOT _prefixed STREQUAL _text)
    file(WRITE "${header}" "${_prefixed}")
  endif()
endforeach()
