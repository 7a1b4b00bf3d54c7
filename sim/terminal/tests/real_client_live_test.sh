#!/usr/bin/env bash
# Open-source clients of the terminals' protocol (node-zklib and zkteco-js, getRealTimeLogs)
# take the punches pressed on a terminal that terminal-sim serves, through a FIFO of press lines,
# as the events terminals send; what they print must be what was pressed.
# Usage: real_client_live_test.sh TERMINAL_SIM NODE_MODULES_DIR
set -euo pipefail
terminal_sim=$1
modules=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/listening_port.sh
source "$here/../../../tests/support/listening_port.sh"
for client in node-zklib zkteco-js; do
  if [ ! -d "$modules/$client" ]; then
    echo "$client is not installed in $modules: run scripts/setup.sh" >&2
    exit 1
  fi
done
work=$(mktemp -d)
server_pid=
client_pid=
stop() {
  for pid in $client_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  client_pid=
  server_pid=
}
trap 'stop; rm -rf "$work"' EXIT
printf '[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\nmachine = 1\n' \
  >"$work/terminal.ini"
presses='999111333 2018-06-25 17:41:05
10025 2026-03-04 08:15:30
7 2026-12-31 23:59:59'

for client in node-zklib zkteco-js; do
  rm -f "$work/presses" "$work/listening" "$work/out"
  mkfifo "$work/presses"
  # The clients read the events' user id from its first 9 bytes, as the 32-byte layout has it.
  "$terminal_sim" serve --listen 127.0.0.1:0 --press "$work/presses" --event-layout 32 \
    "$work/terminal.ini" >"$work/listening" 2>"$work/sim.err" &
  server_pid=$!
  port=$(listening_port "$work/listening")
  [ -n "$port" ] || { echo "terminal-sim serve did not start" >&2; exit 1; }
  timeout 60 node "$here/real_client_live.js" "$modules" "$client" 127.0.0.1 "$port" 3 \
    >"$work/out" 2>"$work/err" &
  client_pid=$!
  for _ in $(seq 100); do
    grep -q '^registered' "$work/out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^registered' "$work/out" || { cat "$work/err" >&2; echo "$client: never registered" >&2; exit 1; }
  # The registration's answer first; then each event apart, as the clients take one a read.
  sleep 0.5
  exec 3>"$work/presses"
  while IFS= read -r line; do
    echo "$line" >&3
    sleep 0.3
  done <<<"$presses"
  exec 3>&-
  if ! wait "$client_pid"; then
    client_pid=
    cat "$work/err" "$work/sim.err" >&2
    echo "$client: the client failed" >&2
    exit 1
  fi
  client_pid=
  stop
  if ! diff -u <(echo "$presses") <(sed -n 's/^event: //p' "$work/out"); then
    echo "$client: the client took other punches than were pressed" >&2
    exit 1
  fi
  echo "$client: took the three punches as they were pressed"
done
