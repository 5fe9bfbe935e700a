# Helpers for the bench/*.sh scripts (sourced, not run): timed runs with GNU
# time, ratios, and result rows. A script sets BENCH_WORK to a scratch
# directory first. Rows also go to the file named by BENCH_ROWS, when set, so
# that scripts/bench can print every row of every script together at the end.

BENCH_RUNS="${KIVI_BENCH_RUNS:-3}"

# bench_run KEY COMMAND...: runs the command once (output discarded) and
# keeps the least wall time in KEY_wall (seconds), the least CPU time (user
# and system) in KEY_cpu (seconds) and the largest peak resident memory in
# KEY_rss (KiB). A failing command ends the script.
bench_run() { bench_run_status 0 "$@"; }

# bench_run_status STATUS KEY COMMAND...: bench_run of a command that exits
# with STATUS; any other status ends the script.
bench_run_status() {
  local expected="$1" key="$2"; shift 2
  local status=0
  /usr/bin/time -f "%e %M %U %S" -o "$BENCH_WORK/time" "$@" >/dev/null 2>"$BENCH_WORK/stderr" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "failed (status $status): $*" >&2
    tail -5 "$BENCH_WORK/stderr" >&2
    exit 1
  fi
  local wall rss user system cpu
  # GNU time writes a line of its own before the figures when the status is not 0.
  read -r wall rss user system < <(tail -n 1 "$BENCH_WORK/time")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
  bench_keep_least "${key}_wall" "$wall"
  bench_keep_least "${key}_cpu" "$cpu"
  local best_rss="${key}_rss"
  if [ -z "${!best_rss:-}" ] || [ "$rss" -gt "${!best_rss}" ]; then
    printf -v "$best_rss" '%s' "$rss"
  fi
}

# bench_keep_least NAME VALUE: sets the variable NAME to VALUE when it is
# unset or larger.
bench_keep_least() {
  if [ -z "${!1:-}" ] || awk -v a="$2" -v b="${!1}" 'BEGIN { exit !(a < b) }'; then
    printf -v "$1" '%s' "$2"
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
