# Removes what `cmake --install` put in place, as its record lists it,
# then the documentation directory when nothing is left in it; the record
# goes too, so a second uninstall removes nothing.
#   cmake -DMANIFEST=<build>/vmsel-install-manifest.txt -DDOCDIR=share/doc/vmsel41b -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} does not exist (it is written by cmake --install)")
endif()

file(STRINGS "${MANIFEST}" installed)
set(docdirs "")
foreach(path IN LISTS installed)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  string(FIND "${path}" "/${DOCDIR}/" at)
  if(at GREATER -1)
    string(LENGTH "/${DOCDIR}" len)
    math(EXPR len "${at} + ${len}")
    string(SUBSTRING "${path}" 0 ${len} docdir)
    list(APPEND docdirs "${docdir}")
  endif()
endforeach()

list(REMOVE_DUPLICATES docdirs)
foreach(dir IN LISTS docdirs)
  file(GLOB_RECURSE left LIST_DIRECTORIES false "${dir}/*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    message(STATUS "Removing ${dir}")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()

file(REMOVE "${MANIFEST}")
