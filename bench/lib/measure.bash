# Helpers for the bench/*.sh scripts (sourced, not run): timed runs with GNU
# time, ratios, and result rows. A script sets BENCH_WORK to a scratch
# directory first. Rows also go to the file named by BENCH_ROWS, when set, so
# that scripts/bench can print every row of every script together at the end.

BENCH_RUNS="${KIVI_BENCH_RUNS:-3}"

# bench_run KEY COMMAND...: runs the command once (output discarded) and
# keeps the least wall time in KEY_wall (seconds) and the largest peak
# resident memory in KEY_rss (KiB). A failing command ends the script.
bench_run() {
  local key="$1"; shift
  if ! /usr/bin/time -f "%e %M" -o "$BENCH_WORK/time" "$@" >/dev/null 2>"$BENCH_WORK/stderr"; then
    echo "failed: $*" >&2
    tail -5 "$BENCH_WORK/stderr" >&2
    exit 1
  fi
  local wall rss best_wall best_rss
  read -r wall rss <"$BENCH_WORK/time"
  best_wall="${key}_wall"; best_rss="${key}_rss"
  if [ -z "${!best_wall:-}" ] || awk -v a="$wall" -v b="${!best_wall}" 'BEGIN { exit !(a < b) }'; then
    printf -v "$best_wall" '%s' "$wall"
  fi
  if [ -z "${!best_rss:-}" ] || [ "$rss" -gt "${!best_rss}" ]; then
    printf -v "$best_rss" '%s' "$rss"
  fi
}

# bench_ratio A B: A / B with three decimals.
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

# bench_row WHAT KIVI REFERENCE RATIO TARGET: one result line. TARGET is the
# largest ratio that meets it ("-" for a row without one).
bench_row() {
  local verdict="-"
  if [ "$5" != "-" ]; then
    verdict=$(awk -v r="$4" -v t="$5" 'BEGIN { print (r <= t ? "met" : "MISSED") }')
  fi
  local line
  line=$(printf '%-44s kivi %-12s %-40s ratio %-7s target <= %-5s %s' "$1" "$2" "$3" "$4" "$5" "$verdict")
  echo "$line"
  if [ -n "${BENCH_ROWS:-}" ]; then echo "$line" >>"$BENCH_ROWS"; fi
}
