#!/usr/bin/env bash
# The smslink tool end to end against the modem simulator on a pseudo-terminal: each command's
# output and exit status, Chinese text, and a port that does not exist.
set -u
smslink=$1
modemsim=$2
failures=0
work=$(mktemp -d)
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT

# start_modem OPTIONS...: starts a fresh simulator; its device path lands in $port.
start_modem() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -f "$work/received" "$work/path"
  "$modemsim" --log "$work/received" "$@" >"$work/path" &
  sim_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$work/path")
    [ -n "$port" ] && return
    sleep 0.05
  done
  echo "FAIL: the simulator printed no device path"
  exit 1
}

# expect NAME WANT_STATUS WANT_STDOUT -- ARGS...
expect() {
  local name=$1 want_status=$2 want_out=$3
  shift 4
  local out status
  out=$("$smslink" "$@" 2>"$work/err")
  status=$?
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ]; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "  stdout: $out"
    echo "  want:   $want_out"
    echo "  stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}

abc=0891683109000000F0040D91682143658709F100085211514120322306006100620063
chinese=0891683109000000F0040D91683108108300F00008521151412032230A4F60597DFF0C4E16754C

start_modem
expect "check ready" 0 "0 SIM card ready; new-message indication switched on" -- check --port "$port"
start_modem --pin "SIM PIN"
expect "check PIN" 1 "1 the SIM card or the phone asks for a PIN or PUK" -- check --port "$port"

start_modem
expect "send" 0 "" -- send --port "$port" 13800138000 "你好，世界"
if [ "$(cat "$work/received")" != $'AT+CMGS=24\r0011000B813108108300F00008A70A4F60597DFF0C4E16754C\x1a' ]; then
  echo "FAIL send: the modem received $(od -c "$work/received" | head -n 5)"
  failures=$((failures + 1))
fi

start_modem --slot 1 "$chinese" --slot 2 "$abc" --capacity 2
expect "receive" 0 $'2025-11-15 14:02:23#13800138000#你好，世界\n2025-11-15 14:02:23#12345678901#abc' -- \
  receive --port "$port"
expect "receive emptied card" 1 "" -- receive --port "$port"

expect "no such port" 2 "" -- send --port /dev/no-such-modem 123 abc
if [ "$(cat "$work/err")" != "smslink: Cannot open device /dev/no-such-modem" ]; then
  echo "FAIL no such port: stderr $(cat "$work/err")"
  failures=$((failures + 1))
fi
expect "missing number" 2 "" -- send --port /dev/null
expect "help" 0 "$("$smslink" --help)" -- --help

[ "$failures" = 0 ] && echo "all passed"
exit "$failures"
