#!/bin/sh
# Debian's checker on the package docs.package built: not one error,
# warning or information tag.
#   lintian_test.sh DEB
deb=$1

command -v lintian >/dev/null || { echo "lintian not installed"; exit 77; }
[ -f "$deb" ] || { echo "no package $deb (docs.package makes it)"; exit 1; }

# lintian warns on stderr when run as root; only its tags count.
out=$(lintian --display-info --no-cfg "$deb" 2>/dev/null)
status=$?
tags=$(printf '%s\n' "$out" | grep '^[EWI]: ')
if [ $status -ne 0 ] || [ -n "$tags" ]; then
  printf 'lintian (status %s) said:\n%s\n' "$status" "$out"
  exit 1
fi
exit 0
