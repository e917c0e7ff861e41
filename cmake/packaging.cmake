# Files made at configure time for the installation and the package, from
# their sources in the tree; an edit to a source configures afresh.
find_program(VMSEL_GZIP gzip REQUIRED)

# Compressed as Debian wants it: best compression, no name or time stamp
# in the header, so the same source gives the same bytes.
function(vmsel_gzip source output)
  set(in ${PROJECT_SOURCE_DIR}/${source})
  set(out ${PROJECT_BINARY_DIR}/${output})
  get_filename_component(dir ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${VMSEL_GZIP} -9 -n -c ${in} OUTPUT_FILE ${out} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${in}: ${status}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
endfunction()

# The licence in Debian's machine-readable copyright format: the header
# fields, then the licence's text with each line indented by one blank and
# an empty line written as " .". The copyright holders come from the
# licence's "Copyright (c) YEARS NAME" line.
function(vmsel_copyright_file source output)
  set(in ${PROJECT_SOURCE_DIR}/${source})
  file(STRINGS ${in} lines)
  set(holders "")
  set(text "")
  set(in_text FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holders "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Permission is hereby granted")
      set(in_text TRUE)
    endif()
    if(in_text)
      if(line STREQUAL "")
        string(APPEND text " .\n")
      else()
        string(APPEND text " ${line}\n")
      endif()
    endif()
  endforeach()
  if(NOT holders OR NOT text)
    message(FATAL_ERROR "${in}: no \"Copyright (c) ...\" line or no licence text after it")
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/${output}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: Expat\n"
    "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
endfunction()
