#!/usr/bin/env bash
# Runs the tests and the scripted ./run session with the clock moved, to catch what depends on
# the day or hour it runs. Builds first with the real clock (a build under a moved clock would
# leave files dated in the future), then for each moment starts a PostgreSQL server, the tests
# and the scripted session under libfaketime, each on a new plant.
#
#   scripts/clock-check.sh                       # +15 days, +200 days, a new year's night
#   scripts/clock-check.sh '+3d' '@2027-03-01 04:30:00'
#   QELTA_CLOCK_TESTS=. scripts/clock-check.sh   # every test program, not only station/scheduling/labels
#
# A moment is a libfaketime offset ("+15d") or a start time that then runs ("@YYYY-MM-DD HH:MM:SS").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${QELTA_CLOCK_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

moments=("$@")
if [ ${#moments[@]} -eq 0 ]; then
  year=$(date +%Y)
  moments=('+15d' '+200d' "@$((year + 1))-01-01 02:30:00")
fi
# Test programs, as CTest labels.
tests=${QELTA_CLOCK_TESTS:-'^test_(station|scheduling|labels)(_rules)?$'}

status=0
for moment in "${moments[@]}"; do
  echo "== Clock at $moment"
  # Timers and timeouts keep the real monotonic clock; the wall clock moves. No shared memory
  # between the faked processes: a test that kills a child must not leave its lock held.
  log="$(realpath -m "$build")/clock-check-${moment//[^0-9a-zA-Z+-]/_}.log"
  if ! FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_DISABLE_SHM=1 faketime -f "$moment" bash -c '
      set -euo pipefail
      build=$1 tests=$2 log=$3
      echo "   now: $(date "+%F %T")"
      source scripts/pg-cluster.sh
      pg_cluster_start >/dev/null
      trap pg_cluster_stop EXIT
      export QELTA_TEST_PG_TEMPLATE=qelta_template QELTA_TEST_SQLITE_TEMPLATE="$PG_CLUSTER_DIR/sqlite-template"
      pg_create_template "$QELTA_TEST_PG_TEMPLATE"
      "$build/bin/qelta-tool" --pg "$QELTA_TEST_PG dbname=$QELTA_TEST_PG_TEMPLATE" db upgrade >/dev/null
      "$build/bin/qelta-tool" --data-dir "$QELTA_TEST_SQLITE_TEMPLATE" db upgrade >/dev/null
      ok=0
      (cd "$build" && ctest -L "$tests" --output-on-failure -j "$(nproc)" --timeout 300 >"$log" 2>&1) || ok=1
      grep -E "tests passed|tests failed|\(Failed\)|\(Timeout\)|\(SEGFAULT\)|Total Test time" "$log" | sed "s/^/   /"
      # The scripted session on a new plant: three boxes and their labels.
      data="$PG_CLUSTER_DIR/plant" shots="$PG_CLUSTER_DIR/shots"
      out=$(QT_QPA_PLATFORM=offscreen "$build/bin/qelta-host" --data-dir "$data" --user ROOT \
              --screenshots "$shots" 2>&1) || ok=1
      echo "$out" | grep -E "caixa|falhou|mensagem" | sed "s/^/   /" || true
      if echo "$out" | grep -q "(falhou)"; then ok=1; fi
      labels=$(grep -c "\^XZ" "$shots/07-etiquetas.txt" 2>/dev/null || true)
      echo "   labels printed: ${labels:-0}"
      [ "${labels:-0}" -ge 3 ] || ok=1
      # Each carton label carries its GS1-128 element strings.
      gs1=$(grep -c "(01)[0-9]\{14\}(310[23])[0-9]\{6\}(11)[0-9]\{6\}(17)[0-9]\{6\}(10)" "$shots/07-etiquetas.txt" 2>/dev/null || true)
      echo "   GS1-128 carton labels: ${gs1:-0}"
      [ "${gs1:-0}" -ge 3 ] || ok=1
      exit $ok
    ' _ "$build" "$tests" "$log"; then
    echo "   FAILED at $moment"
    status=1
  else
    echo "   passed at $moment"
  fi
done
exit $status
