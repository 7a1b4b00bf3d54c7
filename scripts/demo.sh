#!/usr/bin/env bash
# The main job on its embedded defaults: writes the download programs' connection settings file
# (dbcon.dll) and reads it back, then encodes and decodes a short-message PDU.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh --native
cmake --preset native >/dev/null
cmake --build --preset native --target dbcon pdu >/dev/null
bin=build/native/tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== dbcon.dll for a data-access server at 127.0.0.1:8008 (password read from standard input)"
printf 'demo-password\n' | "$bin/dbcon/dbcon" write --address 127.0.0.1 --port 8008 --idle-minutes 0 "$work/dbcon.dll"
echo "written: $(stat -c %s "$work/dbcon.dll") bytes; the first field as stored:"
head -c 40 "$work/dbcon.dll" | od -A d -c | head -n 3
echo "== dbcon show"
"$bin/dbcon/dbcon" show "$work/dbcon.dll"

echo "== pdu encode 12345678901 abc"
"$bin/pdu/pdu" encode 12345678901 abc
echo "== pdu decode of a received message"
"$bin/pdu/pdu" decode 0891683109000000F0040D91682143658709F100085211514120322306006100620063
