# The program's layers, each a library of its own that links only the
# layers below it:
#   common
#   console, rules      (on common)
#   listing/decide      (on rules): what decides a line, and the sums
#   listing/files       (on common): the listing's files and the run's own
#   listing/pass        (on listing/decide and listing/files)
#   listing/review      (on listing/pass): the review's index of the copy
#   screen              (on console, listing/pass and listing/review)
#   run                 (on screen)
#   check               (vmsel-check, on listing/pass)
# Linking alone would let a file include a header of a layer it does not
# use, as long as nothing it calls is missing; so every file of a layer's
# folder is also looked through when it changes, and an include of
# "other/..." for a folder that is not the layer's own or one below it
# fails the build (cmake/check_layer.cmake).

set(VMSEL_LAYER_FOLDERS common console rules listing/decide listing/files listing/pass listing/review screen run check)

# vmsel_layer(NAME SOURCES file... [USES layer...] [LIBRARIES lib...])
# makes the library vmsel_NAME of src/NAME/file..., on the layers named; a
# room of a subsystem is named by its path (listing/pass: vmsel_listing_pass).
function(vmsel_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;USES;LIBRARIES" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/${name}/)
  string(REPLACE "/" "_" lib ${name})
  add_library(vmsel_${lib} STATIC ${L_SOURCES})
  target_include_directories(vmsel_${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set(allowed ${name})
  foreach(used IN LISTS L_USES)
    string(REPLACE "/" "_" used_lib ${used})
    target_link_libraries(vmsel_${lib} PUBLIC vmsel_${used_lib})
    get_property(below GLOBAL PROPERTY VMSEL_LAYER_${used})
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY VMSEL_LAYER_${name} ${allowed})
  if(L_LIBRARIES)
    target_link_libraries(vmsel_${lib} PUBLIC ${L_LIBRARIES})
  endif()
  vmsel_check_includes(vmsel_${lib} ${name} "${allowed}")
endfunction()

# Makes `target` wait for the look through the files of src/FOLDER, which
# may include only headers of the folders in `allowed`.
function(vmsel_check_includes target folder allowed)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h ${PROJECT_SOURCE_DIR}/src/${folder}/*.cc)
  string(REPLACE "/" "_" stamp_name ${folder})
  set(stamp ${PROJECT_BINARY_DIR}/layers/${stamp_name}.checked)
  string(REPLACE ";" "," allowed_list "${allowed}")
  string(REPLACE ";" "," folders_list "${VMSEL_LAYER_FOLDERS}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DALLOWED=${allowed_list} -DFOLDERS=${folders_list}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src -P ${PROJECT_SOURCE_DIR}/cmake/check_layer.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_layer.cmake
    COMMENT "Checking the includes of src/${folder}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
