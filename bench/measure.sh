#!/usr/bin/env bash
# Repeats the performance measurements of the program on generated listings
# and prints the figures and their ratios:
#   1. the listing pass plus the replacement of a listing of LINES lines
#      (1,000,000: about 80 MB) against `cat L > T && cat T > N && sync N`
#      on the same bytes (without a terminal the run neither beeps nor pauses);
#   2. the peak memory (max RSS) of the program on 10,000 and LINES lines;
#   3. what an 80x25 terminal (a private tmux server) adds to a run on
#      100,000 lines, against the same run with standard output to a file;
#      the beep and pause (3.075 s) that only a shown screen has are taken off.
# Every timing is the median of REPS runs; each run starts from a synced
# disk and a fresh copy of the listing.
#
# Environment: BUILD (build directory, default /tmp/vmsel-bench-build),
# WORK (where the listings go; default a new directory under ${TMPDIR:-/tmp}),
# LINES (default 1000000), REPS (default 5), BIN (a program to measure
# instead of the one built here), NO_TMUX=1 to leave out the terminal.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-/tmp/vmsel-bench-build}
lines=${LINES:-1000000}
reps=${REPS:-5}
pause_ns=3075000000

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMSEL_BENCH=ON -DVMSEL_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
bin=${BIN:-$build/VMSEL41b}
gen=$build/bench/gen_listing

work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/vmsel-measure.XXXXXX")}
mkdir -p "$work"
sock=$work/tmux.sock  # a private server; its socket goes with $work
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -f "$sock"
  [ -n "${WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -p run

now() { date +%s%N; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms() { awk -v ns="$1" 'BEGIN {printf "%.0f", ns / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# The program's run in run/ on a fresh copy of big.uls, in ns.
program_run() {
  cp big.uls run/L.ULS
  sync
  local t0 t1 status=0
  t0=$(now)
  (cd run && "$bin" L.ULS ../big.cfg </dev/null >../run.out 2>../run.err) || status=$?
  t1=$(now)
  [ "$status" = 0 ] || { echo "the program ended with status $status: $(cat run.err)" >&2; exit 1; }
  [ "$(ls -A run)" = L.ULS ] || { echo "files left beside the listing: $(ls -A run)" >&2; exit 1; }
  rm run/L.ULS
  echo $((t1 - t0))
}

baseline_run() {
  sync
  local t0 t1
  t0=$(now)
  cat big.uls >run/T && cat run/T >run/N && sync run/N
  t1=$(now)
  rm -f run/T run/N
  echo $((t1 - t0))
}

echo "== generating $lines lines"
"$gen" "$lines" big.uls big.cfg
"$gen" 10000 small.uls small.cfg
echo "listing: $(stat -c %s big.uls) bytes in $work ($(df -PT . | awk 'NR == 2 {print $2}'))"

echo "== 1. pass and replacement of $lines lines against cat, cat, sync ($reps runs each, alternating)"
: >base.ns
: >prog.ns
for _ in $(seq "$reps"); do
  baseline_run >>base.ns
  program_run >>prog.ns
done
base=$(median <base.ns)
prog=$(median <prog.ns)
echo "cat L > T && cat T > N && sync N: median $(ms "$base") ms (runs: $(for v in $(cat base.ns); do printf '%s ' "$(ms "$v")"; done))"
echo "VMSEL41b:                         median $(ms "$prog") ms (runs: $(for v in $(cat prog.ns); do printf '%s ' "$(ms "$v")"; done))"
echo "ratio: $(ratio "$prog" "$base") (target: at most 2)"

echo "== 2. peak memory"
for size in small big; do
  cp $size.uls M.ULS
  /usr/bin/time -f %M -o rss.txt "$bin" M.ULS $size.cfg </dev/null >/dev/null 2>&1
  echo "max RSS on $size listing ($(stat -c %s $size.uls) bytes): $(cat rss.txt) KB (target: below 8192 KB, not growing)"
  rm -f M.ULS rss.txt
done

[ "${NO_TMUX:-0}" = 1 ] && exit 0
echo "== 3. an 80x25 terminal on 100,000 lines ($reps runs each)"
"$gen" 100000 mid.uls mid.cfg
: >file.ns
: >term.ns
for _ in $(seq "$reps"); do
  cp mid.uls T.ULS
  t0=$(now)
  "$bin" T.ULS mid.cfg </dev/null >run.out 2>&1
  t1=$(now)
  echo $((t1 - t0)) >>file.ns
  cp mid.uls T.ULS
  rm -f term.done
  # The pane runs the program and writes its wall time when it ends.
  tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 \
    "t0=\$(date +%s%N); '$bin' T.ULS mid.cfg </dev/null; t1=\$(date +%s%N); echo \$((t1 - t0)) >term.tmp; mv term.tmp term.done"
  for _ in $(seq 600); do [ -e term.done ] && break; sleep 0.1; done
  [ -e term.done ] || { echo "the run in the terminal did not end" >&2; exit 1; }
  echo $(($(cat term.done) - pause_ns)) >>term.ns
  tmux -S "$sock" kill-server 2>/dev/null || true
done
file=$(median <file.ns)
term=$(median <term.ns)
echo "stdout to a file: median $(ms "$file") ms; in the terminal: median $(ms "$term") ms"
echo "the terminal adds $(ms $((term - file))) ms (target: less than 1000 ms)"
