#!/usr/bin/env bash
# Drives `./run` on a virtual display (Xvfb) as a person would, on a new demo plant: opens the
# label station from the host's window, logs in with the demo password, presses F1, types the
# demo product, presses F5, and checks that the box got its row and its label reached the
# printer's folder. Pictures of the station before and after the box go to the output folder.
#
#   scripts/demo-display.sh [OUTPUT_DIR]        # default build/demo-display
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

out=$(realpath -m "${1:-build/demo-display}")
rm -rf "$out"
mkdir -p "$out"
export QELTA_DATA_DIR="$out/data"
export QELTA_DEMO_USER=ROOT
password=${QELTA_DEMO_PASSWORD:-qelta}
product=1001

pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    # The host's scale simulator and printer sink end with it.
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 50); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$out/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

./run >"$out/run.log" 2>&1 &
host=$!
pids=("$host" "${pids[@]}")

window() { # title regex, seconds: prints the window id once it shows
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    if xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; then return 0; fi
    if ! kill -0 "$host" 2>/dev/null; then echo "the host ended; its output:" >&2; cat "$out/run.log" >&2; return 1; fi
    sleep 0.2
  done
  echo "no window \"$1\" after $2 s" >&2
  return 1
}
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }
shot() { scrot -o "$out/$1" && echo "picture: $out/$1"; }

step() { echo "- $*"; }
# The boxes this machine's terminal made, newest first.
boxes() {
  python3 - "$QELTA_DATA_DIR/plant.sqlite" "$(hostname | cut -c1-15 | tr a-z A-Z)" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT NUMERO_CAIXA, PESO FROM QELTA_PCP__LOTE_ENTRADA WHERE NOME_TERMINAL = ? "
                  "ORDER BY ID_LOTE_ENTRADA DESC", (sys.argv[2],)).fetchall()
print("\n".join(f"box {n}: {p} kg" for n, p in rows))
EOF
}

step "the host's window (the first ./run builds and creates the plant)"
main=$(window '^Qelta ERP' 1800)
grep -E "Terminal de demonstração" "$out/run.log" || true
step "the station's login: Abrir beside \"Estação de Etiquetas\" (the third button)"
focus "$main"
xdotool key Tab Tab space
login=$(window '^Login$' 60)
step "password and Enter"
focus "$login"
xdotool type --delay 40 "$password"
xdotool key Return
station=$(window 'Saída da Produção' 60)
focus "$station"
step "F1, the product $product and Enter"
xdotool key F1
sleep 1
xdotool type --delay 120 "$product"
xdotool key Return
sleep 3
shot estacao-antes-da-caixa.png
step "F5"
xdotool key F5

labels="$QELTA_DATA_DIR/etiquetas"
for _ in $(seq 1 100); do
  ls "$labels"/job-*.prn >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 1
shot estacao-depois-da-caixa.png

boxes=$(boxes)
jobs=$(ls "$labels"/job-*.prn 2>/dev/null | wc -l)
echo "box row: ${boxes:-none}"
echo "labels in $labels: $jobs"
if [ -z "$boxes" ] || [ "$jobs" -lt 1 ]; then
  echo "FAILED: no box or no label (the host's output is in $out/run.log)"
  exit 1
fi
echo "passed"
