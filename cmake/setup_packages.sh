#!/bin/sh
# Installs the Debian packages of the list that are missing, with apt-get,
# through sudo when not root; says which it installs, and installs nothing
# when none is missing. Where it cannot install, it stops with status 1 and
# the command to run. Off Debian (no dpkg-query) it leaves it to the build.
#   setup_packages.sh WHAT PACKAGE...
what=$1
shift

command -v dpkg-query >/dev/null 2>&1 || exit 0

missing=
for package in "$@"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)
  [ "$status" = installed ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0
missing=${missing# }

# $1 why, $2 the command to show.
cannot() {
  echo "$what: $1; run:" >&2
  echo "  $2" >&2
  exit 1
}

if [ "$(id -u)" -eq 0 ]; then
  as_root= command="apt-get install $missing"
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo command="sudo apt-get install $missing"
else
  cannot "needs the Debian packages $missing, and this is not root and has no sudo" \
    "su -c 'apt-get install $missing'"
fi
echo "$what: installing the Debian packages it needs that are missing: $missing"
# The package lists of a fresh system may be empty or old.
# shellcheck disable=SC2086
$as_root apt-get update -qq
$as_root apt-get install -y -qq $missing || cannot "could not install the Debian packages $missing" "$command"
