# cmake -DFOLDER=listing -DALLOWED=listing,rules,common -DFOLDERS=common,...
#       -DSOURCE_DIR=src -P check_layer.cmake
# Fails, naming the file and the line, when a file of src/FOLDER (or a
# folder within it) includes a header of a folder of FOLDERS that is not in
# ALLOWED, in any form the compiler would follow: "other/x.h" or
# <other/x.h> from the source root, "../other/x.h" from the file's own
# folder, or a path through another folder ("common/../other/x.h").
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" folders "${FOLDERS}")
cmake_path(ABSOLUTE_PATH SOURCE_DIR NORMALIZE OUTPUT_VARIABLE root)
string(REGEX REPLACE "/$" "" root "${root}")

# The layer folder a path lies in, normalised (a room, "listing/pass",
# where FOLDERS names one), or "" outside the source root.
function(folder_of path out)
  cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
  cmake_path(IS_PREFIX root "${normal}" NORMALIZE inside)
  set(folder "")
  if(inside)
    file(RELATIVE_PATH relative "${root}" "${normal}")
    string(REGEX MATCH "^[^/]+" folder "${relative}")
    string(REGEX MATCH "^[^/]+/[^/]+" room "${relative}")
    if(room IN_LIST folders)
      set(folder "${room}")
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files ${root}/${FOLDER}/*.h ${root}/${FOLDER}/*.cc)
set(wrong "")
foreach(f IN LISTS files)
  cmake_path(GET f PARENT_PATH here)
  file(READ ${f} text)
  # One list element a line; the characters a list treats specially first
  # made harmless.
  string(REGEX REPLACE "[][;\\\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(form "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    set(candidates "${root}/${path}")
    if(form STREQUAL "\"")
      list(APPEND candidates "${here}/${path}")
    endif()
    foreach(candidate IN LISTS candidates)
      folder_of("${candidate}" used)
      if(used IN_LIST folders AND NOT used IN_LIST allowed)
        file(RELATIVE_PATH shown ${root}/.. ${f})
        string(STRIP "${line}" shown_line)
        string(APPEND wrong "  ${shown}:${number}: ${shown_line}\n")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "src/${FOLDER} may include only headers of ${ALLOWED}, but:\n${wrong}")
endif()
