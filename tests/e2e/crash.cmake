# The real binary killed, interrupted and starved of disk space in the
# middle of its work; each run goes in a fresh directory, several at once.
find_package(Threads REQUIRED)
find_program(VMSEL_CRASH_TMUX tmux)

add_executable(crash_tests ${CMAKE_CURRENT_LIST_DIR}/crash_test.cc ${CMAKE_CURRENT_LIST_DIR}/process.cc)
target_include_directories(crash_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(crash_tests PRIVATE vmsel_common GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(crash_tests PRIVATE VMSEL_BINARY="$<TARGET_FILE:VMSEL41b>"
  VMSEL_STALLING_BINARY="$<TARGET_FILE:vmsel_stalling>"
  TMUX_PROGRAM="$<IF:$<BOOL:${VMSEL_CRASH_TMUX}>,${VMSEL_CRASH_TMUX},tmux>")
add_dependencies(crash_tests VMSEL41b vmsel_stalling)
if(VMSEL_SANITIZE)
  target_compile_definitions(crash_tests PRIVATE VMSEL_SANITIZED)
endif()
gtest_discover_tests(crash_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
