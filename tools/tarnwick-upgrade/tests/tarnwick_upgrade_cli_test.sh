#!/usr/bin/env bash
# tarnwick-upgrade end to end against a small scripted server: check counts, run fetches with a
# line per file, and failures give the error text and status 1.
set -u
tool=$1
failures=0
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# serve ROOT MODE: answers one connection with the list of ROOT's files, then with each file
# asked for (status 0 and nothing more for a name not in the list); prints its port.
serve() {
  python3 - "$1" <<'PY' &
import hashlib, os, socket, struct, sys
root = sys.argv[1]
files = {}
for folder, _, names in os.walk(root):
    for name in sorted(names):
        path = os.path.join(folder, name)
        files[os.path.relpath(path, root).replace(os.sep, "\\")] = open(path, "rb").read()
lines = ["0|v1"] + [f"{n}|{len(d)}|{hashlib.md5(d).hexdigest()}|32" for n, d in files.items()]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
def read(n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            sys.exit(0)
        data += part
    return data
while True:
    length = struct.unpack(">i", read(4))[0]
    body = read(length)
    if body[0] == 0:
        text = "\r\n".join(lines).encode() + b"\0"
        conn.sendall(b"\0" + struct.pack(">i", len(text)) + text)
    elif body[1:].decode() in files:
        data = files[body[1:].decode()]
        conn.sendall(b"\1" + struct.pack(">i", len(data)) + data)
    else:
        conn.sendall(b"\0")
PY
  server_pid=$!
}

start_server() {
  serve "$1" >"$work/port"
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  port=$(cat "$work/port")
}

mkdir -p "$work/server/Bin" "$work/app"
printf 'abc' >"$work/server/a.dll"
head -c 40000 /dev/urandom >"$work/server/Bin/big.bin"
printf 'abc' >"$work/app/a.dll"

start_server "$work/server"
out=$("$tool" check --dir "$work/app" --host 127.0.0.1 --port "$port" 2>&1)
[ "$?" = 0 ] && [ "$out" = "1" ] || fail "check: $out"
wait "$server_pid" 2>/dev/null

start_server "$work/server"
out=$("$tool" run --dir "$work/app" --host 127.0.0.1 --port "$port" 2>&1)
[ "$?" = 0 ] || fail "run status: $out"
[ "$out" = "$(printf '[1/1] Bin\\big.bin 40000 bytes\n1 files updated')" ] || fail "run output: $out"
cmp -s "$work/server/Bin/big.bin" "$work/app/Bin/big.bin" || fail "run: file differs"
wait "$server_pid" 2>/dev/null

start_server "$work/server"
out=$("$tool" check --dir "$work/app" --host 127.0.0.1 --port "$port" 2>&1)
[ "$out" = "0" ] || fail "check after run: $out"
wait "$server_pid" 2>/dev/null

out=$("$tool" check --dir "$work/app" --host 127.0.0.1 --port "$port" 2>&1)
[ "$?" = 1 ] && [ "$out" = "tarnwick-upgrade: 连接到服务器失败 127.0.0.1:$port." ] ||
  fail "no server: $out"

"$tool" --help | grep -q "check" || fail "help"
"$tool" check --host 127.0.0.1 >/dev/null 2>&1 && fail "missing --dir accepted"

[ "$failures" = 0 ] && echo "all passed"
exit "$failures"
