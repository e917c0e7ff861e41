# The real binary's whole run on a terminal: a private tmux server shows it,
# and the screen at the summary pause is compared with the one the same run
# draws in-process (hence vmsel_run; vmsel_terminal for the glyph table).
find_program(VMSEL_RUN_TMUX tmux)

add_executable(tmux_run_tests ${CMAKE_CURRENT_LIST_DIR}/tmux_run_test.cc)
target_include_directories(tmux_run_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tmux_run_tests PRIVATE vmsel_run vmsel_terminal GTest::gtest GTest::gtest_main)
# Without tmux the cases skip themselves.
target_compile_definitions(tmux_run_tests PRIVATE VMSEL_BINARY="$<TARGET_FILE:VMSEL41b>" VMSEL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/.."
  TMUX_PROGRAM="$<$<BOOL:${VMSEL_RUN_TMUX}>:${VMSEL_RUN_TMUX}>")
add_dependencies(tmux_run_tests VMSEL41b)
gtest_discover_tests(tmux_run_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
