#!/bin/bash
# punchfetchsvc's run as a whole program (punchfetchsvc-sim, which plays terminal files) against the
# dataserver program and two file-described terminals: two one-shot runs take the two due terminals in turn; log lines, text copies and rows;
# a stop between cycles; a failed start-up connection with RelayHub.exe started.
set -u
svc=$1 dataserver=$2 dbcon=$3
# shellcheck source=tests/e2e/download_world.sh
source "$(dirname "$0")/download_world.sh"

"$dataserver" init-demo "$work/hrm.db" || exit 1
# Both runs must fall into one minute, for the view to leave out the terminal just downloaded.
(( 10#$(date +%S) < 50 )) || sleep $((61 - 10#$(date +%S)))
sql "update TIMMAC set MAC007 = case when MAC001 in (1, 2) then $due_now_schedule else '' end"

serve_database
mkdir -p "$prog/terminals"
cat >"$prog/terminals/gate.ini" <<'INI'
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

# Each run is bounded: status 124 names a run that did not end.
out1=$(timeout 60 "$svc" --foreground --once --program-folder "$prog" --terminal-folder "$prog/terminals"); status=$?
expect "first run status" 0 "$status"
expect "first run log" "x 开始下载机器1的数据...
x 机器1的数据下载完成,共2..." "$(log_of "$out1")"
out2=$(timeout 60 "$svc" --foreground --once --program-folder "$prog" --terminal-folder "$prog/terminals"); status=$?
expect "second run status" 0 "$status"
expect "second run log" "x 开始下载机器2的数据...
x 机器2的数据下载失败..." "$(log_of "$out2")"

expect "text copies" "2" "$(ls "$prog/Rec" | grep -cE '^[12]-[0-9]{12}\.dat$')"
expect "gate copy" "$(printf '    10025\t2012-06-05 07:58:13\t1\r\n    10026\t2012-06-05 07:59:02\t1\r\n')" \
  "$(cat "$prog"/Rec/1-*.dat)"
expect "office copy" "$(printf '    10027\t2012-06-05 08:01:00\t2\r\n123456789012\t2012-06-05 08:02:00\t2\r\n')" \
  "$(cat "$prog"/Rec/2-*.dat)"
expect "punches" "2012-06-05 07:58:13|1|10025
2012-06-05 07:59:02|1|10026
2012-06-05 08:01:00|2|10027
2012-06-05 08:02:00|2|123456789012" "$(sql 'select CDA002, CDA005, Cardno from TIMCDA order by CDA000')"
expect "syslog" "Tovan|,设备1设备记录数据,共2条,正确2条,错误0条|11040
Tovan|,设备2设备记录数据,共3条,正确2条,错误1条|11040" \
  "$(sql "select LOG002, substr(LOG004, instr(LOG004, ',')), LOG005 from SYSLOG order by LOG001")"
expect "no recalculation" "0" "$(sql 'select count(*) from KQDAY')"

# Stopped between cycles: SIGTERM during the wait ends it at once with status 0.
timeout 30 "$svc" --foreground --program-folder "$prog" --terminal-folder "$prog/terminals" >"$work/daemon.out" 2>&1 &
svc_pid=$!
sleep 1
kill -TERM "$svc_pid"
wait "$svc_pid"; status=$?
expect "stop status" 0 "$status"
expect "stop output" "" "$(cat "$work/daemon.out")"

# The server gone: the message on standard error, RelayHub.exe started, status 1.
stop_server
printf '#!/bin/sh\ntouch "%s/relayhub-started"\n' "$work" >"$prog/RelayHub.exe"
chmod +x "$prog/RelayHub.exe"
err=$(timeout 60 "$svc" --foreground --once --program-folder "$prog" --terminal-folder "$prog/terminals" 2>&1 >/dev/null); status=$?
expect "failed start status" 1 "$status"
expect "failed start message" "punchfetchsvc: 系统提示: 系统连接服务端出错:
请检查是否超过最大在线数或参数配置有误！" "$(tr -d '\r' <<<"$err")"
for _ in $(seq 50); do [[ -e $work/relayhub-started ]] && break; sleep 0.1; done
expect "RelayHub.exe started" "yes" "$([[ -e $work/relayhub-started ]] && echo yes)"

echo "$failures failed"
[[ $failures -eq 0 ]]
