#!/usr/bin/env bash
# Builds the fuzz targets (the scale engine's, one per model, and the label renderer's) with clang (build/fuzz, or $QELTA_FUZZ_BUILD) and runs
# each for a bounded time on a copy of its seed corpus. Exits 1 when a target finds a crash,
# a hang or a broken invariant; the input that did it is kept in <build>/crashes/.
#
#   scripts/fuzz.sh [seconds per target, default 20] [model ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  models=(generic lider toledo libratek digitron request label)
fi
dir=${QELTA_FUZZ_BUILD:-build/fuzz}

echo "== Build fuzz targets ($dir)"
CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/crashes"

run_one() { # model
  local model=$1 rc=0
  mkdir -p "$work/$model"
  cp fuzz/corpus/"$model"/* "$work/$model"/
  local bin="$dir/fuzz_scale_$model"
  if [ "$model" = label ]; then bin="$dir/fuzz_label_render"; fi
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$model-" "$work/$model" \
    >"$work/$model.log" 2>&1 || rc=$?
  echo $rc >"$work/$model.rc"
}

# One target per core at a time.
for model in "${models[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run_one "$model" &
done
wait

status=0
for model in "${models[@]}"; do
  log="$work/$model.log"
  result=ok
  if [ "$(cat "$work/$model.rc")" != 0 ]; then
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-10s %-6s %s executions in %ss\n' "$model" "$result" "${runs:-?}" "$seconds"
  if [ "$result" = FAILED ]; then
    grep -E 'invariant broken|ERROR|runtime error|SUMMARY|Test unit written' "$log" || tail -n 30 "$log"
  fi
done
exit $status
