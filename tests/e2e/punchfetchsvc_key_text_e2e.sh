#!/bin/bash
# punchfetchsvc with a site's own key text: a dbcon.dll written with it is refused under the
# built-in key text with the unusable-file message, and read with the key text given through
# DBCON_KEY_TEXT or key-text in the --config file, each run storing its terminal's punches.
set -u
svc=$1 dataserver=$2 dbcon=$3
# shellcheck source=tests/e2e/download_world.sh
source "$(dirname "$0")/download_world.sh"
key=站点KEY9
unset DBCON_KEY_TEXT

"$dataserver" init-demo "$work/hrm.db" || exit 1
# The runs must fall into one minute, for the view to leave out the terminal just downloaded.
(( 10#$(date +%S) < 50 )) || sleep $((61 - 10#$(date +%S)))
sql "update TIMMAC set MAC007 = case when MAC001 in (1, 2) then $due_now_schedule else '' end"

serve_database
printf '\n' | "$dbcon" write --key-text "$key" --address 127.0.0.1 --port "$port" \
  --idle-minutes 0 "$prog/dbcon.dll" >/dev/null || exit 1
mkdir -p "$prog/terminals"
printf '[link]\ntype = RS232/RS485\nport = 1\n[terminal]\nmachine = 1\nenrolment = number\n[punches]\n10025 2012-06-05 07:58:13\n' \
  >"$prog/terminals/gate.ini"
printf '[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\nmachine = 2\n[punches]\n10027 2012-06-05 08:01:00\n' \
  >"$prog/terminals/office.ini"
run() { timeout 60 "$svc" --foreground --once --program-folder "$prog" --terminal-folder "$prog/terminals" "$@"; }

err=$(run 2>&1 >/dev/null); status=$?
expect "built-in key text status" 1 "$status"
expect "built-in key text message" "punchfetchsvc: 系统提示: 连接参数文件无法使用:$prog/dbcon.dll: the file was enciphered with another key text than the one in use (set DbConKeyText)" \
  "$(tr -d '\r' <<<"$err")"
expect "nothing stored" "0" "$(sql 'select count(*) from TIMCDA')"

out=$(DBCON_KEY_TEXT=$key run); status=$?
expect "DBCON_KEY_TEXT status" 0 "$status"
expect "DBCON_KEY_TEXT log" "x 开始下载机器1的数据...
x 机器1的数据下载完成,共1..." "$(log_of "$out")"

printf 'key-text = %s\n' "$key" >"$work/punchfetch.conf"
out=$(run --config "$work/punchfetch.conf"); status=$?
expect "config key-text status" 0 "$status"
expect "config key-text log" "x 开始下载机器2的数据...
x 机器2的数据下载完成,共1..." "$(log_of "$out")"

expect "punches" "2012-06-05 07:58:13|1|10025
2012-06-05 08:01:00|2|10027" "$(sql 'select CDA002, CDA005, Cardno from TIMCDA order by CDA000')"

echo "$failures failed"
[[ $failures -eq 0 ]]
