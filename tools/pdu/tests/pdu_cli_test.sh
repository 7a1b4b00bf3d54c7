#!/usr/bin/env bash
# The pdu tool end to end: the worked examples, Chinese text, and how it reports bad input.
set -u
pdu=$1
failures=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# expect NAME WANT_STATUS WANT_STDOUT WANT_STDERR -- ARGS...
expect() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 5
  "$pdu" "$@" >"$out" 2>"$err"
  local status=$?
  if [ "$status" != "$want_status" ] || [ "$(cat "$out")" != "$want_out" ] ||
     [ "$(cat "$err")" != "$want_err" ]; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "  stdout: $(cat "$out")"
    echo "  want:   $want_out"
    echo "  stderr: $(cat "$err")"
    echo "  want:   $want_err"
    failures=$((failures + 1))
  fi
}

expect "encode worked example" 0 "0011000B812143658709F10008A706006100620063" "" -- \
  encode 12345678901 abc
expect "encode Chinese" 0 "0011000B812143658709F10008A70A4F60597DFF0C4E16754C" "" -- \
  encode 12345678901 "你好，世界"
expect "encode empty text" 0 "001100038121F30008A700" "" -- encode 123 ""

expect "decode worked example" 0 $'sender: 12345678901\ntime: 2025-11-15 14:02:23\ntext: abc' "" -- \
  decode 0891683109000000F0040D91682143658709F100085211514120322306006100620063
expect "decode Chinese" 0 $'sender: 13800138000\ntime: 2025-11-15 14:02:23\ntext: 你好，世界' "" -- \
  decode 0891683109000000F0040D91683108108300F00008521151412032230A4F60597DFF0C4E16754C
expect "decode 7-bit with header" 0 $'sender: 13800138000\ntime: 2025-11-15 14:02:23\ntext: hello world' "" -- \
  decode 0891683109000000F0440D91683108108300F000005211514120322312050003A70201D06536FB0DBABFE56C32
expect "decode too short" 0 $'sender: \ntime: \ntext: ' "" -- decode 0011

expect "bad hex" 2 "" "pdu: '\$X' is not a valid integer value" -- \
  decode 0891683109000000F0040D9168214365870XF100085211514120322306006100620063
expect "cut user data gives what it holds" 0 $'sender: 12345678901\ntime: 2025-11-15 14:02:23\ntext: ab' "" -- \
  decode 0891683109000000F0040D91682143658709F10008521151412032230600610062
expect "cut time stamp" 2 "" "pdu: PDU text ends inside the time stamp" -- \
  decode 0891683109000000F0041B91111111111111111111111111111100085211

# Usage errors: one line on stderr, status 2; help goes to stdout with status 0.
"$pdu" >"$out" 2>"$err"
if [ $? != 2 ] || [ "$(wc -l <"$err")" != 1 ] || ! grep -q '^pdu: ' "$err"; then
  echo "FAIL no subcommand: $(cat "$err")"
  failures=$((failures + 1))
fi
"$pdu" encode 123 >"$out" 2>"$err"
if [ $? != 2 ] || [ "$(wc -l <"$err")" != 1 ] || ! grep -q '^pdu: ' "$err"; then
  echo "FAIL missing text: $(cat "$err")"
  failures=$((failures + 1))
fi
if ! "$pdu" --help >"$out" 2>"$err" || ! grep -q decode "$out"; then
  echo "FAIL --help"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "all pdu tool cases pass"
exit $((failures != 0))
