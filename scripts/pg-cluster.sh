# A throwaway PostgreSQL cluster for the tests: a temporary folder, a Unix socket there and
# TCP on 127.0.0.1 only. Source this file, then call pg_cluster_start / pg_cluster_stop.

pg_bin() {
  local v
  v=$(ls /usr/lib/postgresql 2>/dev/null | sort -V | tail -n 1)
  echo "/usr/lib/postgresql/$v/bin"
}

pg_cluster_start() {
  local bin port
  bin=$(pg_bin)
  PG_CLUSTER_DIR=$(mktemp -d /tmp/qelta-pg.XXXXXX)
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  local run_as=()
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root: use the postgres account the package created.
    chown postgres "$PG_CLUSTER_DIR"
    run_as=(runuser -u postgres --)
  fi
  PG_RUN_AS=("${run_as[@]}")
  # Tests run without durability; a benchmark whose figure includes commits sets
  # PG_CLUSTER_FSYNC=on to run the server as a plant does.
  local durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  if [ "${PG_CLUSTER_FSYNC:-off}" = on ]; then
    durability="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
  fi
  "${run_as[@]}" "$bin/initdb" -D "$PG_CLUSTER_DIR/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
  # Members of qelta_senha must give their password over TCP: the password checks of the
  # station and the editor are tested against them; everyone else is trusted.
  { echo "host all +qelta_senha 127.0.0.1/32 scram-sha-256"; cat "$PG_CLUSTER_DIR/data/pg_hba.conf"; } \
    > "$PG_CLUSTER_DIR/hba" && cat "$PG_CLUSTER_DIR/hba" > "$PG_CLUSTER_DIR/data/pg_hba.conf"
  "${run_as[@]}" "$bin/pg_ctl" -D "$PG_CLUSTER_DIR/data" -l "$PG_CLUSTER_DIR/log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_CLUSTER_DIR $durability -c max_connections=200" \
    start >/dev/null
  export QELTA_TEST_PG="host=127.0.0.1 port=$port user=postgres"
  psql "$QELTA_TEST_PG dbname=postgres" -q -c "CREATE ROLE qelta_senha NOLOGIN" >/dev/null
  echo "PostgreSQL test server on 127.0.0.1:$port ($PG_CLUSTER_DIR)"
}

pg_cluster_stop() {
  if [ -n "${PG_CLUSTER_DIR:-}" ] && [ -d "$PG_CLUSTER_DIR" ]; then
    "${PG_RUN_AS[@]}" "$(pg_bin)/pg_ctl" -D "$PG_CLUSTER_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$PG_CLUSTER_DIR"
  fi
}

pg_create_template() { # name: (re)creates an empty database used as the tests' template
  PGOPTIONS="-c client_min_messages=warning" psql "$QELTA_TEST_PG dbname=postgres" -q -v ON_ERROR_STOP=1 \
    -c "DROP DATABASE IF EXISTS $1" -c "CREATE DATABASE $1" >/dev/null
}
