#!/usr/bin/env bash
# Open-source clients of the terminals' protocol (node-zklib and zkteco-js, installed by
# scripts/setup.sh) read, count and clear terminals that terminal-sim serves with its default
# options, over TCP and, where the client offers it, UDP; what they read must equal the file.
# Usage: real_client_test.sh TERMINAL_SIM NODE_MODULES_DIR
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
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=
}
trap 'stop_server; rm -rf "$work"' EXIT

# A terminal file of COUNT punches whose enrolment numbers have 1 to DIGITS digits.
terminal_file() {  # terminal_file COUNT DIGITS
  printf '[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\nmachine = 1\n[punches]\n'
  for i in $(seq 1 "$1"); do
    printf '%s 20%02d-%02d-%02d %02d:%02d:%02d\n' $(( (i * 7919) % (10 ** (i % $2 + 1)) )) \
      $((i % 100)) $((i % 12 + 1)) $((i % 28 + 1)) $((i % 24)) $((i % 60)) $(((i * 7) % 60))
  done
}

# check NAME CLIENT MODE TRANSPORT COUNT DIGITS SERVE_OPTION...: the client reads the served
# file, served alone or (in_folder=yes) from a folder of three.
check() {
  local name=$1 client=$2 mode=$3 transport=$4 count=$5 digits=$6
  shift 6
  terminal_file "$count" "$digits" >"$work/terminal.ini"
  {
    echo "count $count"
    [ "$mode" = counts ] || sed -n '/^\[punches\]/,$p' "$work/terminal.ini" | tail -n +2
    echo "count after clear 0"
  } >"$work/expected"
  rm -f "$work/listening"
  local port
  if [ "$in_folder" = yes ]; then
    # The file among neighbours served by the same process, one of them stalled.
    rm -rf "$work/folder"
    mkdir "$work/folder"
    cp "$work/terminal.ini" "$work/folder/terminal.ini"
    terminal_file 3 4 >"$work/folder/a-neighbour.ini"
    { terminal_file 3 4; echo '[failures]'; echo 'misbehave = stall'; } >"$work/folder/stalled.ini"
    "$terminal_sim" serve --listen 127.0.0.1:0 "$@" --folder "$work/folder" >"$work/listening" &
    server_pid=$!
    for _ in $(seq 100); do
      [ "$(grep -c '^listening on' "$work/listening" 2>/dev/null)" = 3 ] && break
      sleep 0.1
    done
    port=$(sed -n 's/^listening on .*:\([0-9]*\) for terminal\.ini$/\1/p' "$work/listening")
  else
    "$terminal_sim" serve --listen 127.0.0.1:0 "$@" "$work/terminal.ini" >"$work/listening" &
    server_pid=$!
    port=$(listening_port "$work/listening")
  fi
  [ -n "$port" ] || { echo "terminal-sim serve did not start" >&2; exit 1; }
  if ! timeout 60 node "$here/real_client_check.js" "$modules" "$client" 127.0.0.1 "$port" \
    "$mode" "$transport" >"$work/out" 2>"$work/err"; then
    cat "$work/err" >&2
    echo "$name: the client failed" >&2
    exit 1
  fi
  stop_server
  sed -n 's/^record: //p' "$work/out" >"$work/got"
  if ! diff -u "$work/expected" "$work/got" | head -n 20; then
    echo "$name: the client read other records than the file holds" >&2
    exit 1
  fi
  echo "$name: read ${mode} of $count records and cleared"
}

# Five records come at once in one data packet; 2000 need two chunks of a buffered read. The
# clients read one packet per receive: there the terminal leaves a pause between packets, as
# terminals do.
in_folder=no
check "node-zklib TCP small" node-zklib records tcp 5 9
check "node-zklib TCP chunked" node-zklib records tcp 2000 9 --packet-gap-ms 50
check "zkteco-js TCP small" zkteco-js records tcp 5 9
check "zkteco-js TCP chunked" zkteco-js records tcp 2000 9 --packet-gap-ms 50
# Over UDP (TCP refused) the counts and the clear. Both clients read UDP records as 8 bytes with
# the time at byte 4, one byte off the 8-byte layout terminals send (and other widely used
# clients read), and zkteco-js's UDP client never finishes a chunked read: their UDP records
# prove nothing about a terminal.
check "node-zklib UDP" node-zklib counts udp 500 4 --udp-only --layout 8 --packet-gap-ms 20
check "zkteco-js UDP" zkteco-js counts udp 500 4 --udp-only --layout 8 --packet-gap-ms 20
# One terminal of a folder served by one process answers as a lone one does.
in_folder=yes
check "node-zklib TCP, one of a folder" node-zklib records tcp 2000 9 --packet-gap-ms 50
check "zkteco-js TCP, one of a folder" zkteco-js records tcp 5 9
