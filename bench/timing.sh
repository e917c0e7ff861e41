# Timing helpers for the measuring scripts, sourced by each: figures are
# files of nanosecond times, one a line.
now() { date +%s%N; }
median() { sort -n "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms() { awk -v ns="$1" 'BEGIN {printf "%.0f", ns / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# "median M ms (fastest-slowest)" of a file of ns figures.
summary() {
  echo "median $(ms "$(median "$1")") ms ($(ms "$(sort -n "$1" | head -1)")-$(ms "$(sort -n "$1" | tail -1)") ms)"
}
# "R (pairs P-Q)": the ratio of the medians of two files of figures taken
# in pairs, line by line, and the spread of the pairs' own ratios.
ratios() {
  echo "$(ratio "$(median "$1")" "$(median "$2")") (pairs $(paste "$1" "$2" | awk '{printf "%.4f\n", $1 / $2}' |
    sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f-%.2f", lo, hi}'))"
}
