# Shared by the dbcon script tests: the tool path, a scratch folder removed on exit, checks, and
# dbcon.dll files built with openssl's DES so the tool is checked against a cipher not its own.
# shellcheck shell=bash
# shellcheck disable=SC2034  # DBCON and DEFAULT_KEY_HEX are for the sourcing scripts
set -euo pipefail

DBCON=$1
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# The default key text's first eight bytes, "TOPAZRIM".
DEFAULT_KEY_HEX=544F50415A52494D

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

openssl list -providers -provider legacy >/dev/null 2>&1 ||
  fail "openssl's legacy provider (DES) is not available"

# des_hex KEYHEX TEXT: upper-case hex of the GBK bytes of TEXT, zero-padded, DES-ECB enciphered.
des_hex() {
  python3 -c 'import sys; t = sys.argv[1].encode("gbk"); sys.stdout.buffer.write(t + b"\0" * (-len(t) % 8))' "$2" |
    openssl enc -des-ecb -nopad -K "$1" -provider legacy -provider default |
    xxd -p -u | tr -d '\n'
}

# make_record FILE ADDRESS_FIELD PORT_FIELD PASSWORD_FIELD IDLE_FIELD [LENGTH_OVERRIDES]: lays the
# fields out as length byte plus room (200, 200, 200, 10), unused room filled with 0xAA; an
# override "OFFSET=VALUE" replaces one byte afterwards.
make_record() {
  python3 - "$@" <<'PY'
import sys
path, fields, overrides = sys.argv[1], sys.argv[2:6], sys.argv[6:]
out = bytearray()
for text, room in zip(fields, (200, 200, 200, 10)):
    data = text.encode("ascii")
    out += bytes([len(data)]) + data + b"\xaa" * (room - len(data))
for override in overrides:
    offset, value = override.split("=")
    out[int(offset)] = int(value)
open(path, "wb").write(out)
PY
}

# expect_failure NAME COMMAND...: exit status 2, nothing on stdout, one line on stderr.
expect_failure() {
  local name=$1
  shift
  local status=0
  "$@" >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
  [[ $status -eq 2 ]] || fail "$name: exit status $status, expected 2"
  [[ ! -s $SCRATCH/out ]] || fail "$name: output on stdout: $(cat "$SCRATCH/out")"
  [[ $(wc -l <"$SCRATCH/err") -eq 1 ]] || fail "$name: stderr is not one line: $(cat "$SCRATCH/err")"
}

# expect_usage_error NAME COMMAND...: CLI11's message on stderr, exit status 2, nothing written.
expect_usage_error() {
  local name=$1
  shift
  local status=0
  "$@" >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
  [[ $status -eq 2 ]] || fail "$name: exit status $status, expected 2"
  [[ ! -s $SCRATCH/out ]] || fail "$name: output on stdout: $(cat "$SCRATCH/out")"
  [[ -s $SCRATCH/err ]] || fail "$name: no message on stderr"
}

# expect_show NAME EXPECTED COMMAND...: the command succeeds and prints exactly EXPECTED.
expect_show() {
  local name=$1 expected=$2
  shift 2
  local actual
  actual=$("$@") || fail "$name: exit status $?"
  [[ $actual == "$expected" ]] || fail "$name: got
$actual
expected
$expected"
}
