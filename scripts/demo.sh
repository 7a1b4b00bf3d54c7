#!/usr/bin/env bash
# The main job: a demo HRM database served by dataserver, two simulated terminals due now, and
# the Linux download service run once twice in a row, taking one terminal each time; then its
# log, the text copies under Rec and the SYSLOG and punch rows it left.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh --native
build=${HRM_DEMO_BUILD_DIR:-build/native}
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target dataserver dbcon punchfetchsvc >/dev/null
dataserver=$build/dataserver/dataserver
dbcon=$build/tools/dbcon/dbcon
punchfetchsvc=$build/punchfetchsvc/punchfetchsvc

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
sql() { sqlite3 -header -column "$work/hrm.db" "$1"; }

echo "== a demo HRM database; terminals 1 (RS232/RS485) and 2 (TCP/IP) due this minute"
"$dataserver" init-demo "$work/hrm.db"
# Both runs must fall into one minute: the view leaves out a terminal downloaded in it.
if [ $((10#$(date +%S))) -ge 50 ]; then sleep $((61 - 10#$(date +%S))); fi
sqlite3 "$work/hrm.db" "update TIMMAC set MAC007 = case when MAC001 in (1, 2) then
  strftime('%H:%M', 'now', 'localtime') || ',' || strftime('%H:%M', 'now', 'localtime', '+1 minute')
  else '' end"
sql "select MAC001, MAC002, MAC003, MAC007 as schedule, MAC012_Name as link from vTIMMAC"

echo "== dataserver"
"$dataserver" serve --db "$work/hrm.db" --listen 127.0.0.1:0 >"$work/listening" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/listening" && break; sleep 0.1; done
cat "$work/listening"
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/listening")

echo "== program folder: dbcon.dll for 127.0.0.1:$port (no password), two terminal files"
prog=$work/prog
mkdir -p "$prog/terminals"
printf '\n' | "$dbcon" write --address 127.0.0.1 --port "$port" --idle-minutes 0 "$prog/dbcon.dll"
cat >"$prog/terminals/gate.ini" <<'INI'
; terminal 1 at the gate: serial port 1, integer enrolment numbers
[link]
type = RS232/RS485
port = 1
[terminal]
machine = 1
enrolment = number
[punches]
10025 2012-06-05 07:58:13
10026 2012-06-05 07:59:02
INI
cat >"$prog/terminals/office.ini" <<'INI'
; terminal 2 in the office: TCP/IP, text enrolment numbers, one of them blank
[link]
type = TCP/IP
address = 127.0.0.1
port = 4370
[terminal]
machine = 2
[punches]
10027 2012-06-05 08:01:00
"  " 2012-06-05 08:01:30
123456789012 2012-06-05 08:02:00
INI
ls "$prog" "$prog/terminals"

echo "== punchfetchsvc --foreground --once (first run)"
"$punchfetchsvc" --foreground --once --program-folder "$prog"
echo "== punchfetchsvc --foreground --once (second run)"
"$punchfetchsvc" --foreground --once --program-folder "$prog"

echo "== text copies under Rec (TAB shown as ^I, CR LF line ends)"
for f in "$prog"/Rec/*; do
  echo "-- ${f##*/}"
  sed -e 's/\t/^I/g' -e 's/\r$//' "$f"
done

echo "== SYSLOG"
sql "select LOG001, LOG002, LOG004, LOG005 from SYSLOG"
echo "== punches stored (TIMCDA)"
sql "select CDA002, CDA005, Cardno, EmpCode from TIMCDA"
echo "== device rows"
sql "select MAC001, MAC002, MAC005 as last_download from TIMMAC"

kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
echo "== dataserver stopped"
