# Run by CPack on its staging folder before it packs it. Strips the
# programs as dh_strip does, the compiler's notes included. Then, for a
# program built with _FORTIFY_SOURCE that calls functions the C library can
# check but none with a buffer whose size the compiler knows (a read into a
# caller's buffer, realpath making its own), so that no checked call
# (__read_chk ...) is in it, says so to lintian, which would otherwise take
# it for one built without: lintian's own list of such functions decides,
# where lintian is installed.
cmake_minimum_required(VERSION 3.25)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB programs "${root}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no programs to strip in ${root}/usr/bin")
endif()
set(checkable_list /usr/share/lintian/data/binaries/hardened-functions)
set(checkable "")
if(CPACK_VMSEL_FORTIFIED AND EXISTS ${checkable_list})
  file(STRINGS ${checkable_list} checkable REGEX "^[A-Za-z_0-9]+$")
endif()

set(overrides "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_VMSEL_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program}: ${status}")
  endif()
  if(NOT checkable)
    continue()
  endif()
  execute_process(COMMAND "${CPACK_VMSEL_NM}" -D --undefined-only "${program}"
    OUTPUT_VARIABLE imports RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm ${program}: ${status}")
  endif()
  string(REGEX MATCHALL "[A-Za-z_0-9]+@" names "${imports}")
  set(checked FALSE)
  set(unchecked FALSE)
  foreach(name IN LISTS names)
    string(REGEX REPLACE "@$" "" name "${name}")
    string(REGEX REPLACE "^__(.+)_chk$" "\\1" base "${name}")
    if(NOT base STREQUAL name AND base IN_LIST checkable)
      set(checked TRUE)
    elseif(name IN_LIST checkable)
      set(unchecked TRUE)
    endif()
  endforeach()
  if(unchecked AND NOT checked)
    file(RELATIVE_PATH path "${root}" "${program}")
    string(APPEND overrides "${CPACK_PACKAGE_NAME}: hardening-no-fortify-functions [${path}]\n")
  endif()
endforeach()

if(overrides)
  file(WRITE "${root}/usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
    "# Built with -D_FORTIFY_SOURCE=2; none of the calls it could check has a\n"
    "# buffer whose size the compiler knows, so none became a checked call.\n"
    "${overrides}")
endif()
