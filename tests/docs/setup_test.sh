#!/bin/sh
# The set-up step of `make demo` and `make test` (cmake/setup_packages.sh)
# with a package list that names one package this machine lacks, under
# stand-ins for apt-get, sudo and id first on PATH that record what they
# are asked: nothing is really installed. Then `make demo` and `make test`
# stopping where they cannot install, and, on a machine that has every
# package of the Makefile's lists, their set-up doing nothing.
#   setup_test.sh SOURCE_DIR
src=$1
script=$src/cmake/setup_packages.sh

for tool in dpkg-query make; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
absent=vmsel-no-such-package
! dpkg-query -W "$absent" >/dev/null 2>&1 || { echo "$absent is installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vmsel-setup.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# A bin directory of stand-ins, plus the few real tools the script uses;
# $1 the user id to claim, $2 whether sudo is there, $3 apt-get's status.
stand_ins() {
  bin=$work/bin-$1-$2-$3
  mkdir -p "$bin"
  ln -sf "$(command -v dpkg-query)" "$bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $*" >>"%s/asked"\nexit %s\n' "$work" "$3" >"$bin/apt-get"
  printf '#!/bin/sh\n[ "$1" = -u ] && echo %s\n' "$1" >"$bin/id"
  if [ "$2" = sudo ]; then
    printf '#!/bin/sh\necho "sudo $*" >>"%s/asked"\nexec "$@"\n' "$work" >"$bin/sudo"
  fi
  chmod +x "$bin"/*
}

# Runs the script with only the stand-ins on PATH; leaves its output in
# $out, its status in $status and what apt-get and sudo were asked in $asked.
run() {
  stand_ins "$1" "$2" "$3"
  shift 3
  rm -f "$work/asked"
  out=$(PATH=$bin /bin/sh "$script" "make demo" "$@" 2>&1)
  status=$?
  asked=$(cat "$work/asked" 2>/dev/null)
}

# Everything there: nothing said, nothing asked.
run 0 sudo 0 dpkg
[ $status -eq 0 ] && [ -z "$out" ] && [ -z "$asked" ] ||
  fail "with every package there: status $status, said '$out', asked '$asked'"

# Each case: user id, sudo or not, apt-get's status; the status the script
# must end with; the commands apt-get and sudo must be asked, in order (/
# between them); a line it must say (less leading blanks). ABSENT stands
# for the package.
while IFS=';' read -r given want_status want_asked want_said; do
  run $given dpkg "$absent"
  want_asked=$(printf '%s' "$want_asked" | sed "s|ABSENT|$absent|g; s|^ *||; s| *\$||; s| */ *|\\n|g")
  want_said=$(printf '%s' "$want_said" | sed "s|ABSENT|$absent|g; s|^ *||")
  if [ $status -ne $want_status ] || [ "$asked" != "$want_asked" ]; then
    printf '%s: status %s, asked:\n%s\nwanted status %s, asked:\n%s\nand said:\n%s\n' \
      "$given" "$status" "$asked" "$want_status" "$want_asked" "$out"
    exit 1
  fi
  printf '%s\n' "$out" | sed 's/^ *//' | grep -qxF -- "$want_said" ||
    { printf '%s: said\n%s\nnot the line: %s\n' "$given" "$out" "$want_said"; exit 1; }
done <<'CASES'
0    -    0   ; 0 ; apt-get update -qq / apt-get install -y -qq ABSENT ; make demo: installing the Debian packages it needs that are missing: ABSENT
1000 sudo 0   ; 0 ; sudo apt-get update -qq / apt-get update -qq / sudo apt-get install -y -qq ABSENT / apt-get install -y -qq ABSENT ; make demo: installing the Debian packages it needs that are missing: ABSENT
0    -    100 ; 1 ; apt-get update -qq / apt-get install -y -qq ABSENT ; apt-get install ABSENT
1000 sudo 100 ; 1 ; sudo apt-get update -qq / apt-get update -qq / sudo apt-get install -y -qq ABSENT / apt-get install -y -qq ABSENT ; sudo apt-get install ABSENT
1000 -    0   ; 1 ; ; su -c 'apt-get install ABSENT'
CASES

# The Makefile runs the step first, with its own lists, and stops where it
# cannot install: nothing is configured. Not with the variables of a make
# this test may run under.
unset MAKEFLAGS MFLAGS MAKELEVEL DEMO_PACKAGES TEST_PACKAGES BUILD DEMO_BUILD
stand_ins 0 sudo 100
for goal in demo test; do
  rm -f "$work/asked"
  out=$(PATH=$bin:$PATH make -C "$src" "$goal" BUILD="$work/build" DEMO_BUILD="$work/build-demo" \
    DEMO_PACKAGES="dpkg $absent" TEST_PACKAGES=dpkg 2>&1)
  status=$?
  [ $status -ne 0 ] || fail "make $goal with $absent missing: status 0"
  printf '%s\n' "$out" | grep -qxF "  apt-get install $absent" || { echo "$out"; fail "make $goal did not say the command"; }
  grep -qxF "apt-get install -y -qq $absent" "$work/asked" || fail "make $goal did not ask apt-get for $absent"
  [ ! -e "$work/build/build.ninja" ] && [ ! -e "$work/build-demo/build.ninja" ] ||
    fail "make $goal configured a build though the packages were missing"
done

# On this machine, with the Makefile's own lists: where it has every
# package, neither step says or asks anything.
lists=$(make -s -C "$src" --eval 'print-packages: ; @echo $(DEMO_PACKAGES) $(TEST_PACKAGES)' print-packages) ||
  fail "no package lists in the Makefile"
lacks=
for package in $lists; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || lacks="$lacks $package"
done
if [ -n "$lacks" ]; then
  echo "this machine lacks$lacks: the set-up with nothing missing not tried"
  exit 0
fi
stand_ins 0 sudo 100
rm -f "$work/asked"
out=$(PATH=$bin:$PATH make -s -C "$src" demo-packages test-packages 2>&1) ||
  { echo "$out"; fail "the set-up failed with every package there"; }
[ -z "$out" ] && [ ! -e "$work/asked" ] || fail "with every package there the set-up said '$out', asked '$(cat "$work/asked" 2>/dev/null)'"
exit 0
