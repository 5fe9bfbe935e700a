#!/usr/bin/env bash
# kivi parse against kivi built from the commit before dbt property files were
# told from semantic models (a check that reads the top-level keys of every
# .yml file found before the model reader parses it), built in this run, the
# two runs interleaved, the least CPU time (user and system) of
# KIVI_BENCH_RUNS runs each (5 by default):
#   parse of 10,000 model files, 25 dimensions and 15 measures each   at most 1.05
#   parse of a 1 MiB models/schema.yml of nested flow mappings         (shown: a
#     hostile file costs little, as before the check)
# The reference is the program alone, built from `git archive` of that commit
# in a scratch directory, which takes a few minutes (CMAKE_BUILD_PARALLEL_LEVEL
# limits its jobs). KIVI_BENCH_MODELS changes the number of model files.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measure.bash
BENCH_RUNS="${KIVI_BENCH_RUNS:-5}"
count="${KIVI_BENCH_MODELS:-10000}"
# The commit that added the check; the reference is its parent.
check_commit=574559c
if ! git rev-parse -q --verify "${check_commit}^{commit}" >/dev/null 2>&1; then
  echo "skipped: commit $check_commit is not in this checkout's history (a shallow clone, or no git)"
  exit 0
fi
cmake --build build --target kivi generate_models >/dev/null
root="$PWD"
kivi="$root/build/kivi"

BENCH_WORK="$(mktemp -d)"
trap 'rm -rf "$BENCH_WORK"' EXIT INT TERM

echo "building the reference, ${check_commit}^ ..."
reference_tree="$BENCH_WORK/reference"
mkdir -p "$reference_tree"
git archive "${check_commit}^" | tar -x -C "$reference_tree"
cmake -S "$reference_tree" -B "$reference_tree/build" -G Ninja -DKIVI_BUILD_TESTS=OFF -DKIVI_BUILD_BENCH=OFF >/dev/null
cmake --build "$reference_tree/build" --target kivi >/dev/null
reference="$reference_tree/build/kivi"

# Ordinary files: each model names itself first, so the check reads one key.
models="$BENCH_WORK/models_project"
build/bench/generate_models "$models" "$count" 25 15
bytes=$(du -sb "$models/semantic_models" | awk '{ print $1 }')
echo "project: $count model files ($((bytes / 1024 / 1024)) MiB), 25 dimensions and 15 measures each"

# A hostile file: {a: {a: ... 1}} nested about 210,000 deep. Both programs fail it
# (too deep) and go on.
nested="$BENCH_WORK/nested_project"
mkdir -p "$nested/models"
printf 'data_source_name: warehouse\nschema: marts\nmodel_paths: [models]\n' >"$nested/kiv.yml"
awk 'BEGIN { n = 209715; for (i = 0; i < n; i++) printf "{a: "; printf "1"; for (i = 0; i < n; i++) printf "}"; print "" }' \
  >"$nested/models/schema.yml"

sync
cd "$models"
"$kivi" parse >/dev/null 2>&1   # warm the file cache
for _ in $(seq "$BENCH_RUNS"); do
  bench_run models_reference "$reference" parse
  bench_run models_kivi "$kivi" parse
done
cd "$nested"
for _ in $(seq "$BENCH_RUNS"); do
  bench_run_status 1 nested_reference "$reference" parse
  bench_run_status 1 nested_kivi "$kivi" parse
done
cd "$root"

echo
bench_row "parse, $count model files, CPU time" "${models_kivi_cpu} s" "before the check ${models_reference_cpu} s" \
  "$(bench_ratio "$models_kivi_cpu" "$models_reference_cpu")" 1.05
bench_row "parse, $count model files, wall time" "${models_kivi_wall} s" "before the check ${models_reference_wall} s" \
  "$(bench_ratio "$models_kivi_wall" "$models_reference_wall")" -
bench_row "parse, 1 MiB of nested flow mappings" "${nested_kivi_cpu} s" "before the check ${nested_reference_cpu} s" \
  "$(bench_ratio "$nested_kivi_cpu" "$nested_reference_cpu")" -
