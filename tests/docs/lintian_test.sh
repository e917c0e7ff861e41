#!/bin/sh
# Debian's checker on the package docs.package built: not one error,
# warning or information tag, and none overridden but the one the package
# may carry for a program with no checked call (cmake/stage_package.cmake).
#   lintian_test.sh DEB
deb=$1

command -v lintian >/dev/null || { echo "lintian not installed"; exit 77; }
[ -f "$deb" ] || { echo "no package $deb (docs.package makes it)"; exit 1; }

# lintian warns on stderr when run as root; only its tags count.
out=$(lintian --display-info --show-overrides --no-cfg "$deb" 2>/dev/null)
status=$?
tags=$(printf '%s\n' "$out" | grep -e '^[EWI]: ' -e '^O: ' | grep -v '^O: vmsel41b: hardening-no-fortify-functions ')
if [ $status -ne 0 ] || [ -n "$tags" ]; then
  printf 'lintian (status %s) said:\n%s\n' "$status" "$out"
  exit 1
fi
exit 0
