#!/usr/bin/env bash
# kivi parse and kivi deploy on generated projects, each against its reference
# in the same run, interleaved, the least time of KIVI_BENCH_RUNS runs (3 by
# default):
#   parse of 10,000 and of 50,000 model files   PyYAML's C loader (/usr/bin/python3)
#                                               loading the same files
#   parse cost per file, 50,000 / 10,000        (linear: at most 1.2)
#   deploy of 10,000 models                     deploy --dry-run of the same project
#   deploy peak memory (GNU time)               at most 64 MB
# The service double answers the deployment from a prepared file and only
# counts the body, so that the time is kivi's. Reading every model file in one
# process is shown as the read baseline. KIVI_BENCH_MODELS changes the smaller
# project's size (the larger one is five times as big).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measure.bash
small="${KIVI_BENCH_MODELS:-10000}"
large=$((small * 5))
cmake --build build --target kivi kivi_service_double generate_models read_all_files >/dev/null
root="$PWD"
kivi="$root/build/kivi"

BENCH_WORK="$(mktemp -d)"
double_pid=""
cleanup() {
  if [ -n "$double_pid" ]; then
    kill "$double_pid" 2>/dev/null || true
    wait "$double_pid" 2>/dev/null || true
  fi
  rm -rf "$BENCH_WORK"
}
trap cleanup EXIT INT TERM

pyyaml_load='
import glob, yaml
for name in glob.glob("semantic_models/*.yml"):
    with open(name, "rb") as f:
        yaml.load(f, Loader=yaml.CSafeLoader)
'

# parse_rows KEY COUNT: generates a project of COUNT models and times kivi
# parse, PyYAML and the read baseline on it.
parse_rows() {
  local key="$1" count="$2"
  local project="$BENCH_WORK/project_$count"
  build/bench/generate_models "$project" "$count"
  local bytes
  bytes=$(build/bench/read_all_files "$project/semantic_models" | awk '{ print $3 }')
  echo "project: $count model files ($((bytes / 1024 / 1024)) MiB) and their SQL files"
  sync
  cd "$project"
  for _ in $(seq "$BENCH_RUNS"); do
    bench_run "${key}_kivi" "$kivi" parse
    bench_run "${key}_pyyaml" /usr/bin/python3 -c "$pyyaml_load"
    bench_run "${key}_read" "$root/build/bench/read_all_files" semantic_models
  done
  cd "$root"
}

parse_rows small "$small"
parse_rows large "$large"

# The deployment, on the smaller project.
project="$BENCH_WORK/project_$small"
answer="$BENCH_WORK/deploy_answer.json"
sed -sn '1s/^name: //p' "$project"/semantic_models/*.yml | awk '
  BEGIN { printf "{\"results\":[" }
  { printf "%s{\"success\":true,\"model_name\":\"%s\",\"data_source_name\":\"warehouse\",\"schema\":\"marts\",\"errors\":[]}", (NR > 1 ? "," : ""), $0 }
  END { print "]}" }' >"$answer"
build/tests/kivi_service_double --api-key bench-key --deploy-answer "$answer" >"$BENCH_WORK/double.out" 2>"$BENCH_WORK/double.log" &
double_pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(head -n 1 "$BENCH_WORK/double.out" 2>/dev/null || true)"
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { echo "the service double did not start" >&2; exit 1; }
export HOME="$BENCH_WORK/home"
mkdir -p "$HOME"
"$kivi" auth --host "$url" --api-key bench-key >/dev/null
cd "$project"
for _ in $(seq "$BENCH_RUNS"); do
  bench_run dry_run "$kivi" deploy --dry-run
  bench_run deploy "$kivi" deploy
done
cd "$root"
body=$(sed -n 's|^POST /api/v1/datasets/deploy -> 200 (\([0-9]*\) bytes in.*|\1|p' "$BENCH_WORK/double.log" | tail -1)
[ -n "$body" ] || { echo "the service double saw no deployment" >&2; exit 1; }
echo "deploy request body: $((body / 1024 / 1024)) MiB"

echo
echo "read baseline (one process reading every model file): ${small_read_wall} s at $small files, ${large_read_wall} s at $large"
bench_row "parse, $small model files" "${small_kivi_wall} s" "PyYAML C loader ${small_pyyaml_wall} s" \
  "$(bench_ratio "$small_kivi_wall" "$small_pyyaml_wall")" 0.10
bench_row "parse, $large model files" "${large_kivi_wall} s" "PyYAML C loader ${large_pyyaml_wall} s" \
  "$(bench_ratio "$large_kivi_wall" "$large_pyyaml_wall")" -
per_file_small=$(awk -v t="$small_kivi_wall" -v n="$small" 'BEGIN { printf "%.0f", t / n * 1e6 }')
per_file_large=$(awk -v t="$large_kivi_wall" -v n="$large" 'BEGIN { printf "%.0f", t / n * 1e6 }')
bench_row "parse cost per file, $large / $small" "${per_file_large} us" "at $small files ${per_file_small} us" \
  "$(bench_ratio "$per_file_large" "$per_file_small")" 1.2
bench_row "deploy, $small models" "${deploy_wall} s" "deploy --dry-run ${dry_run_wall} s" \
  "$(bench_ratio "$deploy_wall" "$dry_run_wall")" 1.5
deploy_mb=$(awk -v k="$deploy_rss" 'BEGIN { printf "%.1f", k / 1024 }')
bench_row "deploy peak memory, $small models" "${deploy_mb} MB" "64 MB" "$(bench_ratio "$deploy_mb" 64)" 1.0
