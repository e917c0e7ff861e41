# vmsel-check: the checker's logic in-process, the binary against
# VMSEL41b's, and its manual page and installation.
add_executable(check_tests
  check/rules_check_test.cc
  check/dry_run_test.cc
  check/line_reason_test.cc
  check/check_main_test.cc
  check/rules_effect_test.cc
  check/file_warnings_test.cc
  check/usage_test.cc
  check/near_miss_test.cc
  check/pictures_test.cc
)
target_include_directories(check_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(check_tests PRIVATE VMSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(check_tests PRIVATE vmsel_check vmsel_run GTest::gtest GTest::gtest_main)
gtest_discover_tests(check_tests DISCOVERY_TIMEOUT 60)

add_executable(check_e2e_tests check/check_e2e_test.cc e2e/process.cc)
target_include_directories(check_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(check_e2e_tests PRIVATE VMSEL_BINARY="$<TARGET_FILE:VMSEL41b>"
  VMSEL_CHECK_BINARY="$<TARGET_FILE:vmsel-check>" VMSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(check_e2e_tests PRIVATE vmsel_run GTest::gtest GTest::gtest_main)
add_dependencies(check_e2e_tests VMSEL41b vmsel-check)
if(VMSEL_SANITIZE)
  target_compile_definitions(check_e2e_tests PRIVATE VMSEL_SANITIZED)
endif()
gtest_discover_tests(check_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# The manual page renders without a warning, and cmake --install puts the
# program and the page beside VMSEL41b's. A missing tool skips (77).
set(VMSEL_CHECK_MAN ${PROJECT_SOURCE_DIR}/man/vmsel-check.1)
add_test(NAME check.man
  COMMAND sh -c [=[
    command -v groff >/dev/null || { echo "groff not installed"; exit 77; }
    out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$1" 2>&1) && [ -z "$out" ] || { printf 'groff said:\n%s\n' "$out"; exit 1; }
    command -v man >/dev/null || exit 0
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$1" 2>&1 >/dev/null)
    [ -z "$out" ] || { printf 'man said:\n%s\n' "$out"; exit 1; }
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q 'EXIT STATUS' || { echo "no EXIT STATUS section"; exit 1; }
  ]=] sh ${VMSEL_CHECK_MAN})

set(VMSEL_CHECK_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/check-install)
add_test(NAME check.install
  COMMAND sh -c [=[
    build=$1 prefix=$2 bindir=$3 mandir=$4 page=$5
    . "$6"
    keep_install_records "$build" "$prefix"
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
    bin=$prefix/$bindir/vmsel-check man=$prefix/$mandir/man1/vmsel-check.1.gz
    [ -x "$bin" ] && [ -x "$prefix/$bindir/VMSEL41b" ] || { echo "missing: $bin"; find "$prefix"; exit 1; }
    gzip -dc "$man" | cmp "$page" - || exit 1
    out=$("$bin" --help </dev/null 2>&1) && printf '%s' "$out" | grep -q '^Usage: vmsel-check' ||
      { echo "installed program: $out"; exit 1; }
    if command -v man >/dev/null; then
      [ "$(man -M "$prefix/$mandir" -w vmsel-check)" = "$man" ] || { echo "man -M does not find the page"; exit 1; }
    fi
    rm -rf "$prefix" "$prefix.log"
  ]=] sh ${CMAKE_BINARY_DIR} ${VMSEL_CHECK_PREFIX} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR} ${VMSEL_CHECK_MAN}
    ${PROJECT_SOURCE_DIR}/tests/docs/install_records.sh)
set_tests_properties(check.man check.install PROPERTIES SKIP_RETURN_CODE 77 LABELS docs TIMEOUT 60)
# Both install from this build directory, whose install records they keep
# for the user; one at a time.
set_tests_properties(check.install docs.install PROPERTIES RESOURCE_LOCK install_manifest)
