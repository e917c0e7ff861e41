# The terminal device against a real terminal: term_probe draws a known
# screen inside a private tmux server and terminal_tests reads it back.
find_program(VMSEL_TMUX tmux)

add_executable(term_probe ${CMAKE_CURRENT_LIST_DIR}/term_probe.cc)
target_link_libraries(term_probe PRIVATE vmsel_terminal)

add_executable(terminal_tests ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cc)
target_link_libraries(terminal_tests PRIVATE vmsel_terminal GTest::gtest GTest::gtest_main)
# Without tmux the terminal cases skip themselves.
if(NOT VMSEL_TMUX)
  set(VMSEL_TMUX "")
endif()
target_compile_definitions(terminal_tests PRIVATE
  TERM_PROBE="$<TARGET_FILE:term_probe>" TMUX_PROGRAM="${VMSEL_TMUX}")
add_dependencies(terminal_tests term_probe)
gtest_discover_tests(terminal_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
