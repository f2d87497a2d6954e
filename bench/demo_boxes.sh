#!/usr/bin/env bash
# Time of `qelta-tool db demo --boxes N` (default one million) on both backends: SQLite in a
# temporary folder, PostgreSQL on a server of its own started here with fsync on (commits
# really reach the disk), stopped afterwards. Run by hand after building qelta-tool:
#
#   bench/demo_boxes.sh [N] [BATCH]
#
# Prints one line per backend: boxes, seconds, boxes per second, and the database size.
set -euo pipefail
cd "$(dirname "$0")/.."
boxes=${1:-1000000}
batch=${2:-10000}
tool=$PWD/build/bin/qelta-tool
[ -x "$tool" ] || { echo "build qelta-tool first (cmake --build build --target qelta-tool)" >&2; exit 2; }
work=$(mktemp -d /tmp/qelta-bench-demo.XXXXXX)
pg_started=()
cleanup() {
  if [ ${#pg_started[@]} -gt 0 ]; then
    "${pg_started[@]}" -m fast stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

run() { # backend-name, database options...
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$tool" "$@" db demo --boxes "$boxes" --batch "$batch" >"$work/$name.out" 2>"$work/$name.err"
  end=$(date +%s.%N)
  python3 - "$name" "$boxes" "$start" "$end" <<'PY'
import sys
name, boxes, start, end = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
s = end - start
print(f"{name:10s} {boxes} boxes in {s:8.1f} s  ({boxes / s:9.0f} boxes/s)")
PY
}

run sqlite --data-dir "$work/sqlite"
echo "           SQLite folder: $(du -sh "$work/sqlite" | cut -f1)"

bin="/usr/lib/postgresql/$(ls /usr/lib/postgresql | sort -V | tail -n 1)/bin"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$work"
  run_as=(runuser -u postgres --)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
"${run_as[@]}" "$bin/initdb" -D "$work/pg" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
"${run_as[@]}" "$bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=on -c synchronous_commit=on" start >/dev/null
pg_started=("${run_as[@]}" "$bin/pg_ctl" -D "$work/pg")
psql "host=127.0.0.1 port=$port user=postgres dbname=postgres" -qc "CREATE DATABASE bench_demo" >/dev/null
run postgresql --pg "host=127.0.0.1 port=$port user=postgres dbname=bench_demo"
echo "           PostgreSQL database: $(psql "host=127.0.0.1 port=$port user=postgres dbname=bench_demo" -Atc "SELECT pg_size_pretty(pg_database_size('bench_demo'))") (fsync on)"
