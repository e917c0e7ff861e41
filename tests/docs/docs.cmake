# Checks of the documentation and the installation:
#   docs.man_groff   groff renders the manual page without a warning
#   docs.man_man     man renders it without a warning
#   docs.install     cmake --install puts the program, the manual page and
#                    the documentation where they belong, and the uninstall
#                    target takes them away (needs the program built, as
#                    `make test` does before it runs ctest)
#   docs.readme      the README opens with `make demo` and `make test`, then
#                    the packages line, which names the packages the
#                    Makefile sets up, and the Makefile has both targets
#   docs.version     the manual pages, the README and the changelog show the
#                    version CMake has
#   docs.package     the Debian package (package_test.sh)
#   docs.lintian     Debian's checker on it (lintian_test.sh)
#   docs.demo        `make demo` in a fresh clone (demo_test.sh)
#   docs.setup       the set-up of `make demo` and `make test` (setup_test.sh)
#   docs.completion  the bash completion (completion_test.sh)
#   docs.options     every option --help names is in the manual pages'
#                    synopses and OPTIONS, the README and the completion
#                    (options_test.sh)
# A test whose tool is missing reports itself skipped (status 77).
set(VMSEL_MAN_PAGE ${PROJECT_SOURCE_DIR}/man/VMSEL41b.1)
set(VMSEL_README ${PROJECT_SOURCE_DIR}/README.md)

# Every check below is a small sh script; anything it prints on failure
# lands in ctest's output.
add_test(NAME docs.man_groff
  COMMAND sh -c [=[
    command -v groff >/dev/null || { echo "groff not installed"; exit 77; }
    out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$1" 2>&1)
    status=$?
    if [ $status -ne 0 ] || [ -n "$out" ]; then
      printf 'groff (status %s) said:\n%s\n' "$status" "$out"
      exit 1
    fi
  ]=] sh ${VMSEL_MAN_PAGE})

add_test(NAME docs.man_man
  COMMAND sh -c [=[
    command -v man >/dev/null || { echo "man not installed"; exit 77; }
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$1" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 0 ] || [ -n "$out" ]; then
      printf 'man (status %s) said:\n%s\n' "$status" "$out"
      exit 1
    fi
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q 'EXIT STATUS' || { echo "no EXIT STATUS section"; exit 1; }
  ]=] sh ${VMSEL_MAN_PAGE})

set(VMSEL_INSTALL_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/docs-install)
add_test(NAME docs.install
  COMMAND sh -c [=[
    build=$1 prefix=$2 bindir=$3 mandir=$4 docdir=$5 page=$6
    # The records are the user's, of their own install: kept as they were.
    . "$7"
    keep_install_records "$build" "$prefix"
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
    bin=$prefix/$bindir/VMSEL41b man=$prefix/$mandir/man1/VMSEL41b.1.gz doc=$prefix/$docdir
    completions=$prefix/$8
    for f in "$man" "$doc/README.md" "$doc/copyright" "$doc/changelog.gz" "$doc/examples/BOARD1.ULS" \
      "$doc/examples/BOARD1.CFG" "$doc/examples/BUDGET.CFG" "$completions/VMSEL41b" "$completions/vmsel-check"; do
      [ -f "$f" ] || { echo "missing: $f"; find "$prefix"; exit 1; }
    done
    [ -x "$bin" ] || { echo "missing: $bin"; find "$prefix"; exit 1; }
    gzip -dc "$man" | cmp "$page" - || exit 1
    grep -q "^License: Expat\$" "$doc/copyright" || { echo "the copyright file lacks its licence"; exit 1; }
    # The installed program starts: without arguments it shows its usage.
    out=$("$bin" </dev/null 2>&1)
    [ $? -eq 1 ] && printf '%s' "$out" | grep -q 'Usage' || { echo "installed program: $out"; exit 1; }
    if command -v man >/dev/null; then
      [ "$(man -M "$prefix/$mandir" -w VMSEL41b)" = "$man" ] || { echo "man -M does not find the page"; exit 1; }
    fi
    cmake --build "$build" --target uninstall >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
    left=$(find "$prefix" -type f)
    [ -z "$left" ] && [ ! -e "$doc" ] || { printf 'left after uninstall:\n%s\n' "$left"; find "$prefix"; exit 1; }
    rm -rf "$prefix" "$prefix.log"
  ]=] sh ${CMAKE_BINARY_DIR} ${VMSEL_INSTALL_PREFIX} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}
    ${VMSEL_DOCDIR} ${VMSEL_MAN_PAGE} ${CMAKE_CURRENT_LIST_DIR}/install_records.sh ${VMSEL_BASH_COMPLETIONS})

add_test(NAME docs.readme
  COMMAND sh -c [=[
    readme=$1 src=$2
    [ -f "$readme" ] || { echo "no $readme"; exit 1; }
    # After the title line and blank lines, a code block whose first two
    # lines are the two commands.
    first=$(awk '
      NR == 1 { next }
      !started && /^[ \t]*$/ { next }
      !started { started = 1; if ($0 !~ /^```/) { print "prose before the commands: " $0; exit } next }
      /^```/ { exit }
      { sub(/[ \t]+$/, ""); print; if (++n == 2) exit }
    ' "$readme")
    want=$(printf 'make demo\nmake test')
    if [ "$first" != "$want" ]; then
      printf 'README does not open with the two commands; found:\n%s\n' "$first"
      exit 1
    fi
    # Then, before any other command, the packages both need.
    packages=$(awk '/^```/ { fence++; next } fence == 3 { print; exit }' "$readme")
    case $packages in
      "sudo apt-get install make cmake ninja-build g++ libncurses-dev libgtest-dev tmux ncurses-term"*) ;;
      *) printf 'the second command block is not the packages line:\n%s\n' "$packages"; exit 1 ;;
    esac
    if command -v make >/dev/null; then
      unset MAKEFLAGS MFLAGS MAKELEVEL DEMO_PACKAGES TEST_PACKAGES BUILD DEMO_BUILD
      out=$(make -n -C "$src" demo test 2>&1) || { printf "the Makefile lacks demo or test:\n%s\n" "$out"; exit 1; }
      made=$(make -s -C "$src" --eval 'print-packages: ; @echo $(DEMO_PACKAGES) $(TEST_PACKAGES)' print-packages)
      [ "$packages" = "sudo apt-get install $made" ] ||
        { printf 'the packages line is not what the Makefile sets up:\n%s\n%s\n' "$packages" "$made"; exit 1; }
    fi
  ]=] sh ${VMSEL_README} ${PROJECT_SOURCE_DIR})

add_test(NAME docs.version
  COMMAND sh -c [=[
    version=$1 page=$2 readme=$3 check_page=$4 changelog=$5
    grep -q "^\.TH VMSEL41B 1 \"[0-9][0-9-]*\" \"VMSEL41b $version\"" "$page" ||
      { echo "the manual page's .TH is not dated or lacks $version:"; grep '^\.TH' "$page"; exit 1; }
    grep -q "^\.TH VMSEL-CHECK 1 \"[0-9][0-9-]*\" \"VMSEL41b $version\"" "$check_page" ||
      { echo "vmsel-check's page's .TH is not dated or lacks $version:"; grep '^\.TH' "$check_page"; exit 1; }
    grep -q "vmsel-check $version" "$check_page" || { echo "vmsel-check's page shows another version"; exit 1; }
    head -n 1 "$readme" | grep -q " $version\$" || { echo "the README's title lacks $version"; exit 1; }
    head -n 1 "$changelog" | grep -q "^vmsel41b ($version) " ||
      { echo "the changelog's last entry is not for $version:"; head -n 1 "$changelog"; exit 1; }
  ]=] sh ${VMSEL_VERSION} ${VMSEL_MAN_PAGE} ${VMSEL_README} ${PROJECT_SOURCE_DIR}/man/vmsel-check.1
    ${PROJECT_SOURCE_DIR}/packaging/changelog)

set(VMSEL_KEPT_DEB ${CMAKE_CURRENT_BINARY_DIR}/docs-package/vmsel41b.deb)
add_test(NAME docs.package
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${PROJECT_SOURCE_DIR} ${VMSEL_VERSION} ${CMAKE_CXX_COMPILER}
    ${VMSEL_KEPT_DEB})
add_test(NAME docs.lintian COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/lintian_test.sh ${VMSEL_KEPT_DEB})
add_test(NAME docs.setup COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/setup_test.sh ${PROJECT_SOURCE_DIR})
add_test(NAME docs.completion COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/completion_test.sh ${PROJECT_SOURCE_DIR}/completions)
add_test(NAME docs.options
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/options_test.sh $<TARGET_FILE:VMSEL41b> ${VMSEL_README} ${VMSEL_MAN_PAGE}
    ${PROJECT_SOURCE_DIR}/completions/VMSEL41b $<TARGET_FILE:vmsel-check> ${PROJECT_SOURCE_DIR}/man/vmsel-check.1)

find_program(VMSEL_DEMO_TMUX tmux)
if(NOT VMSEL_DEMO_TMUX)
  set(VMSEL_DEMO_TMUX "")
endif()
add_test(NAME docs.demo COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/demo_test.sh ${PROJECT_SOURCE_DIR} ${VMSEL_DEMO_TMUX})

set_tests_properties(docs.man_groff docs.man_man docs.install docs.readme docs.version docs.setup docs.completion
  docs.options PROPERTIES SKIP_RETURN_CODE 77 LABELS docs TIMEOUT 60)
# These two build the program afresh, four compilers at a time: alone, so
# the load does not slow the tests that measure time.
set_tests_properties(docs.package PROPERTIES SKIP_RETURN_CODE 77 LABELS "docs;package" TIMEOUT 300 RUN_SERIAL ON
  FIXTURES_SETUP vmsel_package)
set_tests_properties(docs.lintian PROPERTIES SKIP_RETURN_CODE 77 LABELS "docs;package" TIMEOUT 120
  FIXTURES_REQUIRED vmsel_package)
set_tests_properties(docs.demo PROPERTIES SKIP_RETURN_CODE 77 LABELS "docs;demo" TIMEOUT 300 RUN_SERIAL ON)
