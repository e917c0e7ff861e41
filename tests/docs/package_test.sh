#!/bin/sh
# The Debian package as a packager makes it: a scratch build directory,
# `cmake --build DIR --target package`, then what the package holds and
# needs, and an install into and removal from a private dpkg root (the
# system's packages are not touched). The package is kept as KEPT_DEB for
# the lintian check.
#   package_test.sh SOURCE_DIR VERSION CXX_COMPILER KEPT_DEB
src=$1 version=$2 cxx=$3 kept=$4

# Under usr/ in the package; one line for each file a user must find.
expected="
bin/VMSEL41b
share/man/man1/VMSEL41b.1.gz
share/bash-completion/completions/VMSEL41b
bin/vmsel-check
share/man/man1/vmsel-check.1.gz
share/bash-completion/completions/vmsel-check
share/doc/vmsel41b/README.md
share/doc/vmsel41b/copyright
share/doc/vmsel41b/changelog.gz
share/doc/vmsel41b/examples/BOARD1.ULS
share/doc/vmsel41b/examples/BOARD1.CFG
share/doc/vmsel41b/examples/README.md
"

for tool in dpkg dpkg-deb dpkg-shlibdeps file ninja; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done

rm -f "$kept"
work=$(mktemp -d "${TMPDIR:-/tmp}/vmsel-package.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# An install of the user's own first: building the package after it must
# leave the uninstall target pointing at that install, not at /usr.
cmake -S "$src" -B "$work/build" -G Ninja -DVMSEL_TESTS=OFF -DCMAKE_CXX_COMPILER="$cxx" >"$work/log" 2>&1 &&
  cmake --build "$work/build" -j 4 >>"$work/log" 2>&1 &&
  cmake --install "$work/build" --prefix "$work/prefix" >>"$work/log" 2>&1 || { cat "$work/log"; fail "no install"; }
cmake --build "$work/build" -j 4 --target package >>"$work/log" 2>&1 || { cat "$work/log"; fail "no package built"; }
grep -v "^$work/prefix/" "$work/build/vmsel-install-manifest.txt" | grep . &&
  fail "the install record lists files outside the user's install"
cmake --build "$work/build" --target uninstall >>"$work/log" 2>&1 || { cat "$work/log"; fail "uninstall failed"; }
left=$(find "$work/prefix" -type f)
[ -z "$left" ] || fail "left after uninstall: $left"

set -- "$work/build"/vmsel41b_"$version"_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { ls "$work/build"; fail "not one vmsel41b_${version}_*.deb"; }
deb=$1
mkdir -p "$(dirname "$kept")" && cp "$deb" "$kept" || fail "cannot keep the package as $kept"

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents" || fail "dpkg-deb -c failed"
for path in $expected; do
  grep -qx "./usr/$path" "$work/contents" || { cat "$work/contents"; fail "missing from the package: /usr/$path"; }
done

dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I failed"
for field in "Package: vmsel41b" "Version: $version" "Depends: .*libc6" "Depends: .*libncurses"; do
  grep -q "^ $field" "$work/info" || { cat "$work/info"; fail "control lacks $field"; }
done

# A root of its own with an empty package database: the dependencies are
# not there, so they are waived; nothing runs outside it.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" && : >"$root/var/lib/dpkg/status"
in_root() { PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --force-not-root --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1; }
in_root --force-depends -i "$deb" || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
for path in $expected; do
  [ -f "$root/usr/$path" ] || fail "not installed: /usr/$path"
done
out=$("$root/usr/bin/VMSEL41b" --version </dev/null) || fail "the installed program: status $?"
[ "$out" = "VMSEL41b $version" ] || fail "the installed program says: $out"
in_root -r vmsel41b || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
left=$(cd "$root" && find . -path ./var -prune -o -print)
[ "$left" = "." ] || fail "left behind after dpkg -r: $left"
exit 0
