# cmake -DFOLDER=listing -DALLOWED=listing,rules,common -DFOLDERS=common,...
#       -DSOURCE_DIR=src -P check_layer.cmake
# Fails, naming the file and the line, when a file of src/FOLDER includes a
# header of a folder of FOLDERS that is not in ALLOWED.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" folders "${FOLDERS}")
file(GLOB files ${SOURCE_DIR}/${FOLDER}/*.h ${SOURCE_DIR}/${FOLDER}/*.cc)
set(wrong "")
foreach(f IN LISTS files)
  file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" used "${line}")
    if(used IN_LIST folders AND NOT used IN_LIST allowed)
      file(RELATIVE_PATH shown ${SOURCE_DIR}/.. ${f})
      string(APPEND wrong "  ${shown}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "src/${FOLDER} may include only headers of ${ALLOWED}, but:\n${wrong}")
endif()
