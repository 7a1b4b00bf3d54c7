#!/usr/bin/env bash
# The main job: a demo HRM database served by dataserver and the Linux download service run once
# for the TCP/IP terminal, served by terminal-sim over the terminals' network protocol, which it
# downloads completely and clears; then the serial terminal played from its file by
# punchfetchsvc-sim, and a fault case: a canteen terminal holding a punch with a blank card
# number, whose download is reported failed and which keeps its records. Then the log, the text
# copies under Rec and the SYSLOG and punch rows left. --postgresql: the same against the demo
# HRM schema in a private PostgreSQL cluster, served through ODBC.
set -euo pipefail
postgresql=0
[ "${1:-}" = "--postgresql" ] && postgresql=1
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
# shellcheck source=tests/support/listening_port.sh
source tests/support/listening_port.sh
bash scripts/setup.sh --native
build=${HRM_DEMO_BUILD_DIR:-build/native}
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target dataserver dbcon punchfetchsvc punchfetchsvc-sim terminal-sim >/dev/null
dataserver=$build/dataserver/dataserver
dbcon=$build/tools/dbcon/dbcon
punchfetchsvc=$build/punchfetchsvc/punchfetchsvc
terminal_sim=$build/sim/terminal/terminal-sim
punchfetchsvc_sim=$build/sim/terminal/punchfetchsvc-sim

work=$(mktemp -d)
server_pid=
terminal_pid=
pg_data=
stop_postgresql() {
  [ -n "$pg_data" ] && [ -f "$pg_data/postmaster.pid" ] || return 0
  kill -INT "$(head -n1 "$pg_data/postmaster.pid")" 2>/dev/null || true
  for _ in $(seq 300); do [ -f "$pg_data/postmaster.pid" ] || break; sleep 0.1; done
}
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$terminal_pid" ]; then kill "$terminal_pid" 2>/dev/null || true; wait "$terminal_pid" 2>/dev/null || true; fi
  stop_postgresql
  rm -rf "$work"
}
trap cleanup EXIT

if [ $postgresql = 1 ]; then
  echo "== a private PostgreSQL cluster on loopback (initdb, pg_ctl) with the demo HRM schema"
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
  pg_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  pg_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  as_owner=()
  chmod 711 "$work"
  mkdir "$work/pg"
  printf '%s\n' "$pg_password" >"$work/pg/password"
  # PostgreSQL refuses to run as root: the cluster belongs to nobody then.
  if [ "$(id -u)" = 0 ]; then
    chown -R nobody "$work/pg"
    as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  pg_data=$work/pg/data
  # The cluster's superuser only makes the HRM account: an ordinary role that owns the HRM objects.
  "${as_owner[@]}" "$pg_bin/initdb" -D "$pg_data" -U hrm_admin --pwfile="$work/pg/password" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >/dev/null
  rm "$work/pg/password"
  "${as_owner[@]}" "$pg_bin/pg_ctl" start -w -t 30 -D "$pg_data" -l "$work/pg/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $pg_port -k ''" >/dev/null
  psql_as() { local user=$1; shift; PGPASSWORD=$pg_password "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U "$user" "$@"; }
  psql_() { psql_as hrm "$@"; }
  # From a file, so the password is on no command line.
  (umask 077; printf "create role hrm login nosuperuser nocreatedb nocreaterole password '%s';\n" \
    "$pg_password" >"$work/pg/role.sql")
  psql_as hrm_admin -d postgres -f "$work/pg/role.sql"
  rm "$work/pg/role.sql"
  psql_as hrm_admin -d postgres -c "create database hrm owner hrm"
  psql_ -d hrm -f dataserver/store/demo_postgresql.sql
  # The connection string in a file readable by us only: no password on a command line.
  (umask 077; printf 'Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%s;Database=hrm;Uid=hrm;Pwd={%s};\n' \
    "$pg_port" "$pg_password" >"$work/connection")
  store=(--odbc-file "$work/connection" --dialect postgresql)
  sql() { psql_ -d hrm -c "$1"; }
  run_sql() { psql_ -d hrm -c "$1"; }
  due_now="to_char(localtimestamp, 'HH24:MI') || ',' || to_char(localtimestamp + interval '1 minute', 'HH24:MI')"
  echo "== dataserver check"
  "$dataserver" check "${store[@]}"
else
  echo "== a demo HRM database"
  "$dataserver" init-demo "$work/hrm.db"
  store=(--db "$work/hrm.db")
  sql() { sqlite3 -header -column "$work/hrm.db" "$1"; }
  run_sql() { sqlite3 "$work/hrm.db" "$1"; }
  due_now="strftime('%H:%M', 'now', 'localtime') || ',' || strftime('%H:%M', 'now', 'localtime', '+1 minute')"
fi

echo "== terminal 2 (TCP/IP) due this minute"
# The runs must fall into one minute: the view leaves out a terminal downloaded in it.
if [ $((10#$(date +%S))) -ge 50 ]; then sleep $((61 - 10#$(date +%S))); fi
run_sql "update TIMMAC set MAC007 = case when MAC001 = 2 then $due_now else '' end"
sql "select MAC001, MAC002, MAC003, MAC007 as schedule, MAC012_Name as link from vTIMMAC"

echo "== dataserver"
"$dataserver" serve "${store[@]}" --listen 127.0.0.1:0 >"$work/listening" 2>"$work/server.log" &
server_pid=$!
port=$(listening_port "$work/listening")
cat "$work/listening"

echo "== program folder: dbcon.dll for 127.0.0.1:$port (no password)"
prog=$work/prog
mkdir -p "$prog"
printf '\n' | "$dbcon" write --address 127.0.0.1 --port "$port" --idle-minutes 0 "$prog/dbcon.dll"
ls "$prog"

echo "== terminal 2 (TCP/IP): terminal-sim serves its file over the terminals' network protocol"
cat >"$work/office.ini" <<'INI'
; terminal 2 in the office: TCP/IP, text enrolment numbers
[link]
type = TCP/IP
address = 127.0.0.1
port = 4370
[terminal]
machine = 2
[punches]
10027 2012-06-05 08:01:00
123456789012 2012-06-05 08:02:00
INI
"$terminal_sim" serve --listen 127.0.0.1:0 "$work/office.ini" >"$work/terminal-listening" &
terminal_pid=$!
terminal_port=$(listening_port "$work/terminal-listening")
cat "$work/terminal-listening"
run_sql "update TIMMAC set MAC013 = '127.0.0.1', MAC010 = $terminal_port where MAC001 = 2"
sql "select MAC001, MAC002, MAC012_Name as link, MAC013 as address, MAC010 as port from vTIMMAC where MAC001 = 2"

echo "== punchfetchsvc --foreground --once (the main job: terminal 2 over the network protocol)"
"$punchfetchsvc" --foreground --once --program-folder "$prog" 2>&1

echo "== terminals 1 (RS232/RS485) and 3 (USB) due: no serial port or USB here, so their files play them"
run_sql "update TIMMAC set MAC007 = case when MAC001 in (1, 3) then $due_now else '' end"
mkdir -p "$work/terminals"
cat >"$work/terminals/gate.ini" <<'INI'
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
cat >"$work/terminals/canteen.ini" <<'INI'
; terminal 3 in the canteen: USB, text enrolment numbers, one of them blank (a fault)
[link]
type = USB
[terminal]
machine = 3
[punches]
10027 2012-06-05 11:31:00
"  " 2012-06-05 11:31:30
INI

echo "== punchfetchsvc-sim --foreground --once --terminal-folder (terminal 1 from its file)"
"$punchfetchsvc_sim" --foreground --once --program-folder "$prog" --terminal-folder "$work/terminals" 2>&1
echo "== a fault case: terminal 3 holds a punch with a blank card number. It counts as an error, the"
echo "   download is reported failed (下载失败) and the terminal keeps its records for the next one"
"$punchfetchsvc_sim" --foreground --once --program-folder "$prog" --terminal-folder "$work/terminals" 2>&1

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

kill "$server_pid" "$terminal_pid"
wait "$server_pid" "$terminal_pid" 2>/dev/null || true
server_pid=
terminal_pid=
echo "== dataserver and terminal-sim stopped"
