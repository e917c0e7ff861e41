# vmsel-check: the checker's logic in-process, the binary against
# VMSEL41b's, and its manual page and installation.
add_executable(check_tests
  check/rules_check_test.cc
  check/dry_run_test.cc
  check/check_main_test.cc
)
target_include_directories(check_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(check_tests PRIVATE VMSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(check_tests PRIVATE vmsel_check GTest::gtest GTest::gtest_main)
gtest_discover_tests(check_tests DISCOVERY_TIMEOUT 60)

add_executable(check_e2e_tests check/check_e2e_test.cc)
target_include_directories(check_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(check_e2e_tests PRIVATE VMSEL_BINARY="$<TARGET_FILE:VMSEL41b>"
  VMSEL_CHECK_BINARY="$<TARGET_FILE:vmsel-check>" VMSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(check_e2e_tests PRIVATE vmsel_core GTest::gtest GTest::gtest_main)
add_dependencies(check_e2e_tests VMSEL41b vmsel-check)
gtest_discover_tests(check_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
