#!/bin/sh
# `make demo` as a new user meets it, in a fresh clone of the repository
# at HEAD (what is not committed is not in it): with standard input from
# /dev/null it ends with status 0, builds the program and nothing else,
# runs no part of the checkout's path as shell code, and leaves no scratch
# folder in $TMPDIR; and on a terminal (tmux), Ctrl-C
# during the run leaves none either. Where the machine has the packages the
# demo needs, it asks apt-get for nothing (stand-ins for apt-get and sudo
# record what they are asked).
#   demo_test.sh SOURCE_DIR [TMUX]
src=$1 tmux_program=${2:-}

for tool in git make ninja; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
head=$(git -C "$src" rev-parse --verify -q HEAD) || { echo "$src is not a git checkout"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vmsel-demo-test.XXXXXX") || exit 1
tmux_() { env -u TMUX LANG=C.UTF-8 TMUX_TMPDIR="$work" timeout 10 "$tmux_program" -u -L demo -f /dev/null "$@"; }
trap '[ -z "$tmux_program" ] || tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# Not the variables of a make this test may run under (its command line's
# are in the environment too).
unset MAKEFLAGS MFLAGS MAKELEVEL DEMO_PACKAGES TEST_PACKAGES BUILD DEMO_BUILD
packages=$(make -s -C "$src" --eval 'print-packages: ; @echo $(DEMO_PACKAGES)' print-packages) ||
  fail "no DEMO_PACKAGES in the Makefile"
for package in $packages; do
  command -v dpkg-query >/dev/null || break
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
    { echo "$package is not installed: make demo would install it"; exit 77; }
done
mkdir "$work/bin"
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/asked"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
PATH=$work/bin:$PATH

# The clone lies under a name the shell would run, if the Makefile ever
# handed a path to it unquoted.
hostile="$work/q\$(touch made-by-a-path) it's"
mkdir "$hostile" || fail "cannot make $hostile"
clone=$hostile/clone
git clone -q --no-checkout "$src" "$clone" && git -C "$clone" checkout -q "$head" || fail "cannot clone $src"
mkdir "$work/tmp" "$work/tmp-ctrl-c"

(cd "$clone" && TMPDIR="$work/tmp" make demo JOBS=4 </dev/null >"$work/demo.log" 2>&1)
status=$?
[ $status -eq 0 ] || { cat "$work/demo.log"; fail "make demo: status $status"; }
grep -q '^\*   10401 ' "$work/demo.log" || { cat "$work/demo.log"; fail "make demo did not show the marked listing"; }

# Only the program is built, and GoogleTest is never looked for.
built=$(cd "$clone" && find . -path ./.git -prune -o -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print |
  grep -v '\.sh$' | grep -v '^\./\.ci/')
[ "$built" = "./build-demo/VMSEL41b" ] || fail "make demo built: $built"
! grep -qi gtest "$clone/build-demo/CMakeCache.txt" || fail "make demo looked for GoogleTest"

made=$(find "$work" -name made-by-a-path)
[ -z "$made" ] || fail "a path was run as shell code: $made"
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left in \$TMPDIR: $left"
[ ! -e "$work/asked" ] || fail "make demo asked: $(cat "$work/asked")"
! grep -q 'installing the Debian packages' "$work/demo.log" || fail "make demo installed packages"

[ -n "$tmux_program" ] || { echo "tmux not installed: Ctrl-C not tried"; exit 0; }
# The outer shell outlives Ctrl-C to write make's status: a trap, unlike an
# ignored signal, is not handed on to make.
tmux_ start-server \; set-option -g default-terminal screen \; set-option -g default-shell /bin/sh \; \
  new-session -d -s t -x 80 -y 25 -c "$clone" \
  "trap : INT; TMPDIR='$work/tmp-ctrl-c' make demo JOBS=4; echo \$? >'$work/ctrl-c.status'; sleep 60" ||
  fail "tmux did not start"
waited=0
until [ -n "$(find "$work/tmp-ctrl-c" -name 'TEMP.$$$')" ]; do
  [ $waited -lt 200 ] || fail "the demo did not start in tmux"
  sleep 0.1
  waited=$((waited + 1))
done
tmux_ send-keys -t t C-c
waited=0
until [ -s "$work/ctrl-c.status" ]; do
  [ $waited -lt 100 ] || fail "make demo did not end after Ctrl-C"
  sleep 0.1
  waited=$((waited + 1))
done
status=$(cat "$work/ctrl-c.status")
[ "$status" -eq 130 ] || fail "make demo after Ctrl-C: status $status"
left=$(ls -A "$work/tmp-ctrl-c")
[ -z "$left" ] || fail "left in \$TMPDIR after Ctrl-C: $left"
exit 0
