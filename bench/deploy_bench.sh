#!/usr/bin/env bash
# kivi parse, kivi deploy --dry-run and kivi deploy (against the local service
# double) on a generated project of 10,000 semantic-model files with their SQL
# files. Prints wall time and peak RSS of each, and two references measured in
# the same run: reading every file (cat) and loading the model files with
# PyYAML's C loader.
# Targets: parse at most a quarter of PyYAML's load time; deploy's peak RSS
# under three times the size of the request body it sends.
set -euo pipefail
cd "$(dirname "$0")/.."
count="${KIVI_BENCH_MODELS:-10000}"
cmake --build build --target kivi kivi_service_double generate_models >/dev/null
root="$PWD"
kivi="$root/build/kivi"

work="$(mktemp -d)"
double_pid=""
cleanup() {
  if [ -n "$double_pid" ]; then
    kill "$double_pid" 2>/dev/null || true
    wait "$double_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

project="$work/project"
build/bench/generate_models "$project" "$count"
model_bytes=$(cat "$project"/semantic_models/*.yml | wc -c)
echo "project: $count model files ($((model_bytes / 1024)) KiB) and $count SQL files"

build/tests/kivi_service_double --api-key bench-key >"$work/double.out" 2>"$work/double.log" &
double_pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(head -n 1 "$work/double.out" 2>/dev/null || true)"
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { echo "the service double did not start" >&2; exit 1; }
export HOME="$work/home" KIV_HOST="$url" KIVI_API_KEY="bench-key"
mkdir -p "$HOME"
"$kivi" auth --host "$url" --api-key bench-key >/dev/null

cd "$project"
# measure KEY LABEL COMMAND...: wall seconds and peak RSS (KiB) of the command,
# also kept in KEY_wall and KEY_rss.
measure() {
  local key="$1" label="$2"; shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "$label failed:" >&2; tail -5 "$work/stderr" >&2; exit 1; }
  read -r wall rss <"$work/time"
  printf '%-34s %8.2f s %10d KiB\n' "$label" "$wall" "$rss"
  printf -v "${key}_wall" '%s' "$wall"
  printf -v "${key}_rss" '%s' "$rss"
}

sync
measure cat "cat (all files)" sh -c 'cat semantic_models/*.yml models/*.sql kiv.yml >/dev/null'
measure pyyaml "pyyaml CSafeLoader (model files)" /usr/bin/python3 -c '
import glob, yaml
for name in glob.glob("semantic_models/*.yml"):
    with open(name, "rb") as f:
        yaml.load(f, Loader=yaml.CSafeLoader)
'
measure parse "kivi parse" "$kivi" parse
measure dry_run "kivi deploy --dry-run" "$kivi" deploy --dry-run
: >"$work/double.log"
measure deploy "kivi deploy" "$kivi" deploy

body=$(sed -n 's|^POST /api/v1/datasets/deploy -> [0-9]* (\([0-9]*\) bytes in.*|\1|p' "$work/double.log" | tail -1)
[ -n "$body" ] || { echo "the service double saw no deployment" >&2; exit 1; }
body_kib=$((body / 1024))
echo "deploy request body: $body_kib KiB"

parse_ratio=$(awk -v a="$parse_wall" -v b="$pyyaml_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
rss_ratio=$(awk -v a="$deploy_rss" -v b="$body_kib" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }
echo "kivi parse / pyyaml load time: $parse_ratio (target <= 0.25: $(verdict "$parse_ratio" 0.25))"
echo "kivi deploy peak RSS / body:   $rss_ratio (target < 3: $(verdict "$rss_ratio" 2.9999))"
