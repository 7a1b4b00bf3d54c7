#!/usr/bin/env bash
# An open-source client of the terminals' protocol (node-zklib, installed by scripts/setup.sh)
# reads, counts and clears a terminal that terminal-sim serves; what it reads must equal the file.
# Usage: real_client_test.sh TERMINAL_SIM NODE_MODULES_DIR
set -euo pipefail
terminal_sim=$1
modules=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$modules/node-zklib" ]; then
  echo "node-zklib is not installed in $modules: run scripts/setup.sh" >&2
  exit 1
fi
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Enough records for two chunks of a buffered read, with enrolment numbers of 1 to 9 digits.
count=2000
{
  printf '[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\nmachine = 1\n[punches]\n'
  for i in $(seq 1 $count); do
    printf '%s 20%02d-%02d-%02d %02d:%02d:%02d\n' $(( (i * 7919) % (10 ** (i % 9 + 1)) )) \
      $((i % 100)) $((i % 12 + 1)) $((i % 28 + 1)) $((i % 24)) $((i % 60)) $(((i * 7) % 60))
  done
} >"$work/terminal.ini"
{
  echo "count $count"
  sed -n '/^\[punches\]/,$p' "$work/terminal.ini" | tail -n +2
  echo "count after clear 0"
} >"$work/expected"

# The client reads one packet per receive: the terminal leaves a pause between packets.
"$terminal_sim" serve --listen 127.0.0.1:0 --packet-gap-ms 50 "$work/terminal.ini" >"$work/listening" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/listening" && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/listening")
[ -n "$port" ] || { echo "terminal-sim serve did not start" >&2; exit 1; }

timeout 60 node "$here/real_client_check.js" "$modules" 127.0.0.1 "$port" >"$work/out"
sed -n 's/^record: //p' "$work/out" >"$work/got"
if ! diff -u "$work/expected" "$work/got" | head -n 20; then
  echo "the client read other records than the file holds" >&2
  exit 1
fi
echo "node-zklib read and cleared $count records"
