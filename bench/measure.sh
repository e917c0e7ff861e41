#!/usr/bin/env bash
# Repeats the performance measurements of the program on generated listings
# and prints the figures and their ratios, each within this one run:
#   1. the run without a screen (standard output to a file) on listings of
#      each size in SIZES against the serial floor of a safe rewrite of the
#      same bytes, bench/durable_copy (copy in 256 KiB blocks, fsync the
#      copy, rename it over the listing, fsync the directory);
#   2. the pass on the largest size in an 80x25 terminal (a private tmux
#      server) against the pass without a screen: each from the program's
#      start to the fsync of the copy that follows its pass, as strace sees
#      them (the fsync goes on during the pause, so the whole run less the
#      pause would leave it out on the terminal only);
#   3. the peak memory (max RSS) at every size.
# Timings come in interleaved pairs, each run on a fresh copy of the
# listing after a sync; the median of REPS runs is given with the spread
# (fastest-slowest), and the ratio of the medians with the spread of the
# pairs' own ratios. Where a run without a screen still pauses, the pause
# is taken off it too.
#
# Environment: BUILD (build directory, default /tmp/vmsel-bench-build),
# WORK (where the listings go; default a new directory under ${TMPDIR:-/tmp}),
# SIZES (default "1000000 4000000"), REPS (default 9), BIN (a program to
# measure instead of the one built here), NO_TMUX=1 to leave out the terminal.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-/tmp/vmsel-bench-build}
sizes=${SIZES:-1000000 4000000}
reps=${REPS:-9}
pause_ns=3075000000

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMSEL_BENCH=ON -DVMSEL_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
bin=${BIN:-$build/VMSEL41b}
gen=$build/bench/gen_listing
floor=$build/bench/durable_copy
if [ "${NO_TMUX:-0}" != 1 ] && ! command -v strace >/dev/null; then
  echo "the pass on a terminal is timed with strace, which is not installed (or set NO_TMUX=1)" >&2
  exit 1
fi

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

. "$src/bench/timing.sh"
fresh() {
  rm -f run/*
  cp "$1" run/L.ULS
  sync
}

# The program's run without a screen on a fresh copy of $1, in ns.
headless_run() {
  fresh "$1"
  local t0 t1 status=0
  t0=$(now)
  (cd run && "$bin" L.ULS ../"$2" </dev/null >../run.out 2>../run.err) || status=$?
  t1=$(now)
  [ "$status" = 0 ] || { echo "the program ended with status $status: $(cat run.err)" >&2; exit 1; }
  [ -s run.err ] && { echo "the program wrote to stderr: $(cat run.err)" >&2; exit 1; }
  [ "$(ls -A run)" = L.ULS ] || { echo "files left beside the listing: $(ls -A run)" >&2; exit 1; }
  echo $((t1 - t0 - headless_pause))
}

floor_run() {
  fresh "$1"
  local t0 t1
  t0=$(now)
  (cd run && "$floor" L.ULS T)
  t1=$(now)
  echo $((t1 - t0))
}

# Only the start and the fsyncs stop the program (seccomp-bpf), so the
# tracing costs the pass next to nothing, and both runs alike.
traced() { strace -f --seccomp-bpf -ttt -e trace=execve,fsync -e signal=none -o "$@"; }
# From the program's start to its first fsync (the copy's, right after the
# pass), in ns, from a trace of traced().
pass_ns() {
  awk '/execve\(/ && !t0 {t0 = $2} /fsync\(/ && !t1 {t1 = $2}
       END {if (!t0 || !t1) exit 1; printf "%.0f\n", (t1 - t0) * 1e9}' "$1"
}

# The pass of the program's run without a screen on a fresh copy of $1.
headless_pass() {
  fresh "$1"
  (cd run && traced ../pass.trace "$bin" L.ULS ../"$2" </dev/null >../run.out 2>../run.err) ||
    { echo "the program failed: $(cat run.err)" >&2; exit 1; }
  pass_ns pass.trace || { echo "no pass in the trace" >&2; exit 1; }
}

# The pass of the program's run in an 80x25 pane on a fresh copy of $1.
terminal_pass() {
  fresh "$1"
  rm -f term.done
  tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 \
    "cd run; strace -f --seccomp-bpf -ttt -e trace=execve,fsync -e signal=none -o ../term.trace '$bin' L.ULS ../$2 </dev/null; touch ../term.done"
  for _ in $(seq 1200); do [ -e term.done ] && break; sleep 0.05; done
  [ -e term.done ] || { echo "the run in the terminal did not end" >&2; exit 1; }
  tmux -S "$sock" kill-server 2>/dev/null || true
  [ "$(ls -A run)" = L.ULS ] || { echo "files left beside the listing: $(ls -A run)" >&2; exit 1; }
  pass_ns term.trace || { echo "no pass in the trace" >&2; exit 1; }
}

echo "== generating listings of $sizes lines"
"$gen" 10 tiny.uls tiny.cfg
"$gen" 10000 small.uls small.cfg
for n in $sizes; do "$gen" "$n" "l$n.uls" "l$n.cfg"; done
echo "in $work ($(df -PT . | awk 'NR == 2 {print $2}')), $(nproc) cores"

headless_pause=0
t0=$(now)
cp tiny.uls run/L.ULS
(cd run && "$bin" L.ULS ../tiny.cfg </dev/null >/dev/null 2>&1)
t1=$(now)
if [ $((t1 - t0)) -ge 3000000000 ]; then
  headless_pause=$pause_ns
  echo "(this program pauses without a screen: its 3.075 s are taken off)"
fi

last=""
for n in $sizes; do
  last=$n
  echo "== 1. $n lines ($(stat -c %s "l$n.uls") bytes) without a screen against the serial durable copy ($reps pairs)"
  : >floor.ns
  : >headless.ns
  for _ in $(seq "$reps"); do
    floor_run "l$n.uls" >>floor.ns
    headless_run "l$n.uls" "l$n.cfg" >>headless.ns
  done
  target=1.0
  [ "$n" -ge 4000000 ] || target=1.1
  echo "durable_copy (copy, fsync, rename, fsync the directory): $(summary floor.ns)"
  echo "VMSEL41b without a screen:                               $(summary headless.ns)"
  echo "ratio: $(ratios headless.ns floor.ns) (target: at most $target)"
  cp headless.ns headless-last.ns
done

if [ "${NO_TMUX:-0}" != 1 ]; then
  n=$last
  echo "== 2. the pass on $n lines in an 80x25 terminal against without a screen ($reps pairs)"
  : >headless.ns
  : >term.ns
  for _ in $(seq "$reps"); do
    headless_pass "l$n.uls" "l$n.cfg" >>headless.ns
    terminal_pass "l$n.uls" "l$n.cfg" >>term.ns
  done
  echo "the pass without a screen:  $(summary headless.ns)"
  echo "the pass in the terminal:   $(summary term.ns)"
  echo "ratio: $(ratios term.ns headless.ns) (target: at most 1.10)"
fi

echo "== 3. peak memory"
for name in small $(for n in $sizes; do echo "l$n"; done); do
  fresh "$name.uls"
  (cd run && /usr/bin/time -f %M -o ../rss.txt "$bin" L.ULS ../"$name.cfg" </dev/null >/dev/null 2>&1)
  echo "max RSS on $(stat -c %s "$name.uls") bytes: $(cat rss.txt) KB (target: below 8192 KB)"
done

# The review: the real program with --review in a private 80x25 terminal
# on REVIEW_LINES lines (default 10,000,000), keys sent to it (End, a
# search through the whole copy, Home, q), for its peak memory; then the
# review's keys timed one by one on the largest of SIZES (review_bench,
# the same pass and model without a screen).
if [ "${NO_TMUX:-0}" != 1 ]; then
  review_lines=${REVIEW_LINES:-10000000}
  echo "== 4. the review: peak memory at $review_lines lines, keys at $last lines"
  "$gen" "$review_lines" review.uls review.cfg
  fresh review.uls
  tmux -S "$sock" new-session -d -x 80 -y 25 \
    "cd '$work/run' && TERM=tmux-256color /usr/bin/time -f %M -o ../rss.txt '$bin' --review L.ULS ../review.cfg 2>/dev/null; touch ../review.done; exec sleep 60"
  for _ in $(seq 600); do
    tmux -S "$sock" capture-pane -p | grep -q 'Space mark' && break
    sleep 0.1
  done
  tmux -S "$sock" send-keys End / n o - s u c h - t e x t Enter Home
  # A rule of the first line's sender, which decides every line again,
  # then taken back, which does it once more.
  tmux -S "$sock" send-keys - f
  for _ in $(seq 1200); do
    tmux -S "$sock" capture-pane -p | grep -q 'added ' && break
    sleep 0.1
  done
  tmux -S "$sock" send-keys u
  for _ in $(seq 1200); do
    tmux -S "$sock" capture-pane -p | grep -q 'took back' && break
    sleep 0.1
  done
  tmux -S "$sock" send-keys q
  for _ in $(seq 600); do [ -e review.done ] && break; sleep 0.1; done
  tmux -S "$sock" kill-server 2>/dev/null || true
  echo "max RSS with --review on $(stat -c %s review.uls) bytes: $(tail -1 rss.txt) KB (target: below 16384 KB)"
  rm -f review.uls review.done
  fresh "l$last.uls"
  (cd run && "$build/bench/review_bench" L.ULS ../"l$last.cfg") | tee review.out
  echo "(target: End, Home and the search each within 300 ms)"
  rule_ns=$(awk '$1 == "rule" {printf "%.0f\n", $2 * 1e6}' review.out)
  echo "$rule_ns" >rule.ns
  echo "a rule decided on $last lines against the run without a screen: $(ratios rule.ns headless-last.ns) (target: at most 1.5)"
fi
