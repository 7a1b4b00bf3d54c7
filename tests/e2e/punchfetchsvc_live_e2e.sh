#!/bin/bash
# punchfetchsvc in live mode ("live = 1" in its --config file) against the dataserver program and
# a terminal served by terminal-sim, punches pressed through a FIFO: each stored at once and
# copied to Rec; a stop request ends the session within a second; after the restart the scheduled
# download of the terminal, in its session, counts the live punches as correct and stores no
# second row.
set -u
svc=$1 dataserver=$2 dbcon=$3 terminal_sim=$4
# shellcheck source=tests/e2e/download_world.sh
source "$(dirname "$0")/download_world.sh"
make_demo_database
serve_database
mkfifo "$work/presses"
serve_terminal 2 1 --press "$work/presses"
# Terminal 2 is the only live one, at the served port; nothing is due.
sql "update TIMMAC set MAC007 = '', MAC012 = case when MAC001 = 2 then MAC012 else '1' end,
       MAC013 = '127.0.0.1', MAC010 = $sim_port"
printf 'live = 1\n' >"$work/live.conf"

"$svc" --foreground --config "$work/live.conf" --program-folder "$prog" >"$work/live.out" \
  2>"$work/live.err" &
svc_pid=$!
for _ in $(seq 100); do grep -q '机器2的实时连接已建立' "$work/live.out" && break; sleep 0.1; done
expect "live session up" "x 机器2的实时连接已建立" "$(log_of "$(cat "$work/live.out")")"

exec 3>"$work/presses"
echo "20005 2026-03-04 08:15:30" >&3
echo "20006 2026-03-04 08:15:31" >&3
for _ in $(seq 100); do
  [[ $(sql "select count(*) from TIMCDA where CDA002 >= '2026'") == 2 ]] && break
  sleep 0.1
done
expect "live punches stored" "2026-03-04 08:15:30|20005
2026-03-04 08:15:31|20006" "$(sql "select CDA002, Cardno from TIMCDA where CDA002 >= '2026'
  order by CDA002")"
expect "live copy" "    20005	2026-03-04 08:15:30	2
    20006	2026-03-04 08:15:31	2" "$(tr -d '\r' <"$prog/Rec/2-live.dat")"

stop_timed "$svc_pid"
expect "stop status" 0 "$stop_status"
expect "stopped within a second" "yes" "$([[ $stop_ms -lt 1000 ]] && echo yes || echo "no, $stop_ms ms")"

# Restarted: the terminal is due, and its download runs in the live session.
sql "update TIMMAC set MAC007 = case when MAC001 = 2 then $due_now_schedule else '' end"
out=$(timeout 60 "$svc" --foreground --once --live --program-folder "$prog" 2>"$work/once.err")
expect "download status" 0 "$?"
expect "download log" "x 开始下载机器2的数据...
x 机器2的数据下载完成,共3..." "$(log_of "$out" | grep -v '实时连接')"
expect "download summary" ",设备2设备记录数据,共3条,正确3条,错误0条" \
  "$(sql "select substr(LOG004, instr(LOG004, ',')) from SYSLOG order by LOG001 desc limit 1")"
expect "no second row" "1 1" "$(sql "select count(*) from TIMCDA where Cardno = '20005'") $(sql \
  "select count(*) from TIMCDA where Cardno = '20006'")"
expect "live copy cleared with the terminal" "no" "$([[ -e $prog/Rec/2-live.dat ]] && echo yes || echo no)"
exec 3>&-

echo "$failures failed"
[[ $failures -eq 0 ]]
