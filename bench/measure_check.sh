#!/usr/bin/env bash
# Measures vmsel-check's dry run against the program's own run, each as a
# ratio within this one run, on a generated listing of SIZE lines:
#   1. `vmsel-check --tsv RULES LISTING > file` and the text dry run
#      (`vmsel-check RULES LISTING > file`) against the program's run
#      without a screen (its pass, copy and replacement) on a fresh copy;
#   2. the same dry run with --usage against it without;
#   3. `vmsel-check --sizes` and `vmsel-check --usage` against the text dry
#      run (`vmsel-check RULES LISTING`), each to a file;
#   4. with BASELINE (a vmsel-check built from an earlier commit), the text
#      dry run against that one's, for what the look for near misses costs.
# Timings come in interleaved pairs, the program's run on a fresh copy of
# the listing after a sync; the median of REPS pairs is given with the
# spread (fastest-slowest).
#
# Environment: BUILD (build directory, default /tmp/vmsel-bench-build),
# WORK (where the listings go; default a new directory under ${TMPDIR:-/tmp}),
# SIZE (default 1000000), REPS (default 11), BASELINE (none by default).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-/tmp/vmsel-bench-build}
size=${SIZE:-1000000}
reps=${REPS:-11}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMSEL_BENCH=ON -DVMSEL_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
bin=$build/VMSEL41b
check=$build/src/check/vmsel-check
gen=$build/bench/gen_listing

work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/vmsel-measure-check.XXXXXX")}
mkdir -p "$work"
cleanup() { [ -n "${WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
mkdir -p run

. "$src/bench/timing.sh"

# The program's run without a screen on a fresh copy, in ns.
headless_run() {
  rm -f run/*
  cp L.uls run/L.ULS
  sync
  local t0 t1
  t0=$(now)
  (cd run && "$bin" L.ULS ../L.cfg </dev/null >../run.out 2>../run.err) || { cat run.err >&2; exit 1; }
  t1=$(now)
  echo $((t1 - t0))
}

# The dry run, its rows to a file, in ns; its arguments before the files
# (CHECK: another vmsel-check).
dry_run() {
  sync
  local t0 t1
  t0=$(now)
  "${CHECK:-$check}" "$@" L.cfg L.uls </dev/null >dry.out 2>dry.err || { cat dry.err >&2; exit 1; }
  t1=$(now)
  echo $((t1 - t0))
}

"$gen" "$size" L.uls L.cfg
echo "== $size lines ($(stat -c %s L.uls) bytes) in $work ($(df -PT . | awk 'NR == 2 {print $2}')), $(nproc) cores"

echo "== 1. vmsel-check --tsv and the text dry run to a file against the run without a screen ($reps triples)"
: >run.ns
: >tsv.ns
: >text.ns
for _ in $(seq "$reps"); do
  headless_run >>run.ns
  dry_run --tsv >>tsv.ns
  dry_run >>text.ns
done
echo "VMSEL41b without a screen: $(summary run.ns)"
echo "vmsel-check --tsv:         $(summary tsv.ns)"
echo "vmsel-check:               $(summary text.ns)"
echo "ratio --tsv: $(ratio "$(median tsv.ns)" "$(median run.ns)") (target: at most 1.3)"
echo "ratio text:  $(ratio "$(median text.ns)" "$(median run.ns)") (target: at most 1.3)"

echo "== 2. vmsel-check --tsv --usage against --tsv ($reps pairs)"
: >tsv.ns
: >usage.ns
for _ in $(seq "$reps"); do
  dry_run --tsv >>tsv.ns
  dry_run --tsv --usage >>usage.ns
done
echo "vmsel-check --tsv:         $(summary tsv.ns)"
echo "vmsel-check --tsv --usage: $(summary usage.ns)"
echo "ratio: $(ratio "$(median usage.ns)" "$(median tsv.ns)") (target: at most 1.10)"

echo "== 3. vmsel-check --sizes and --usage against the text dry run ($reps triples)"
: >text.ns
: >sizes.ns
: >usage.ns
for _ in $(seq "$reps"); do
  dry_run >>text.ns
  dry_run --sizes >>sizes.ns
  dry_run --usage >>usage.ns
done
echo "vmsel-check:         $(summary text.ns)"
echo "vmsel-check --sizes: $(summary sizes.ns)"
echo "vmsel-check --usage: $(summary usage.ns)"
echo "ratio --sizes: $(ratio "$(median sizes.ns)" "$(median text.ns)") (target: at most 1.3)"
echo "ratio --usage: $(ratio "$(median usage.ns)" "$(median text.ns)") (target: at most 1.3)"

if [ -n "${BASELINE:-}" ]; then
  echo "== 4. the text dry run against $BASELINE's ($reps pairs)"
  : >base.ns
  : >text.ns
  for _ in $(seq "$reps"); do
    CHECK=$BASELINE dry_run >>base.ns
    dry_run >>text.ns
  done
  echo "baseline:    $(summary base.ns)"
  echo "vmsel-check: $(summary text.ns)"
  echo "ratio: $(ratio "$(median text.ns)" "$(median base.ns)")"
fi
