#!/bin/bash
# punchfetchsvc against the dataserver program and terminals served over the network protocol by
# terminal-sim, answering as terminals do (their checksum reading, 92-byte free sizes): 20,000
# records over TCP stored, copied to Rec and cleared; a UDP terminal of the 8-byte layout; a
# terminal that stalls at the free sizes is not reached; card numbers in GBK, with a byte it does
# not know or line ends, stored and copied; a stop request ends a slow download, and one while the
# punches are stored ends the storing and leaves the terminal uncleared.
set -u
svc=$1 dataserver=$2 dbcon=$3 terminal_sim=$4
# shellcheck source=tests/e2e/download_world.sh
source "$(dirname "$0")/download_world.sh"
make_demo_database
serve_database

# Serves a terminal file of COUNT punches of machine 2 with the further options; device 2 is
# made due now at the served port.
serve() {  # serve COUNT OPTION...
  stop_sims
  serve_terminal 2 "$@"
  due_at_sim
}
# Device 2 made due now at the port served last.
due_at_sim() {
  sql "update TIMMAC set MAC013 = '127.0.0.1', MAC010 = $sim_port, MAC005 = null,
         MAC007 = case when MAC001 = 2 then $due_now_schedule else '' end"
}
# One bounded cycle; status 124 names a run that did not end.
run_once() { timeout 120 "$svc" --foreground --once --program-folder "$prog" "$@"; }

# 20,000 records over TCP, read in chunks: all stored, copied and then cleared.
serve 20000
out=$(run_once); status=$?
expect "TCP run status" 0 "$status"
expect "TCP run log" "x 开始下载机器2的数据...
x 机器2的数据下载完成,共20000..." "$(log_of "$out")"
expect "TCP punches stored" "20000" "$(sql "select count(*) from TIMCDA where Cardno >= '20000'")"
expect "TCP summary" ",设备2设备记录数据,共20000条,正确20000条,错误0条" \
  "$(sql "select substr(LOG004, instr(LOG004, ',')) from SYSLOG order by LOG001 desc limit 1")"
expect "TCP first and last" "2012-01-01 00:00:00|20000
2012-05-03 06:39:13|20399" "$(sql "select CDA002, Cardno from TIMCDA where CDA000 in
  ((select min(CDA000) from TIMCDA where Cardno >= '20000'), (select max(CDA000) from TIMCDA))
  order by CDA000")"
expect "TCP text copy lines" "20000" "$(cat "$prog"/Rec/2-*.dat | wc -l)"
# Cleared: the next download finds the terminal empty.
sql "update TIMMAC set MAC005 = null"
out=$(run_once); status=$?
expect "TCP cleared" "x 开始下载机器2的数据...
x 机器2的数据下载完成,共0..." "$(log_of "$out")"

# UDP, the 8-byte layout: records carry user serial numbers, the user table the enrolments.
serve 300 --layout 8
rm -f "$prog"/Rec/*
sql "delete from TIMCDA"
out=$(run_once --udp --terminal-timeout-ms 2000); status=$?
expect "UDP run status" 0 "$status"
expect "UDP run log" "x 开始下载机器2的数据...
x 机器2的数据下载完成,共300..." "$(log_of "$out")"
expect "UDP punches stored" "300 20000 20299" "$(sql 'select count(*), min(Cardno), max(Cardno) from TIMCDA' | tr '|' ' ')"

# A terminal that stalls at the free sizes is not reached: nothing is taken for an empty one.
serve 5 --misbehave stall-at-free-sizes
out=$(run_once --terminal-timeout-ms 500 2>"$work/stall.err"); status=$?
expect "stall status" 0 "$status"
expect "stall log" "x 机器2的数据下载时连接失败..." "$(log_of "$out")"
expect "stall reason" "1" "$(grep -c 'no answer within 500 ms' "$work/stall.err")"

# A stop request mid-download ends the slow download within a second or two.
serve 20000 --misbehave slow
# shellcheck disable=SC2119  # no further options
stop_mid_download
expect "stop status" 0 "$stop_status"
expect "stopped in time" "yes" "$([[ $stop_ms -lt 3000 ]] && echo yes || echo "no, $stop_ms ms")"
expect "stop reason" "1" "$(grep -c 'stopped on request' "$work/stop.err")"
expect "stop log" "x 开始下载机器2的数据...
x 机器2的数据下载失败..." "$(log_of "$(cat "$work/stop.out")")"

# Card numbers as a terminal holds them in its code page, in the 40-byte layout: GBK "张3", a byte
# GBK does not know, and line ends inside a number are each stored and copied, one line each.
stop_sims
printf '%s\n' '[link]' 'type = TCP/IP' 'address = 127.0.0.1' 'port = 4370' '[terminal]' \
  'machine = 2' '[punches]' '张3 2012-06-05 07:58:01' '"\xFF1" 2012-06-05 07:58:02' \
  '"1\r\n2" 2012-06-05 07:58:03' >"$work/terminal-2.ini"
serve_file 2 --layout 40
due_at_sim
sql "insert into EMPLOYEE values ('E901', '张三', '张3'), ('E902', 'x', '\xFF1'),
       ('E903', 'y', '1\x0D\x0A2')"
sql "delete from TIMCDA"
rm -f "$prog"/Rec/*
out=$(run_once); status=$?
expect "card numbers run status" 0 "$status"
expect "card numbers log" "x 开始下载机器2的数据...
x 机器2的数据下载完成,共3..." "$(log_of "$out")"
expect "card numbers stored" '张3|E901
\xFF1|E902
1\x0D\x0A2|E903' "$(sql "select Cardno, EmpCode from TIMCDA order by CDA000")"
expect "card numbers copied" "$(printf '%s\t%s\t2\n' '      张3' '2012-06-05 07:58:01' \
  '    \xFF1' '2012-06-05 07:58:02' '1\x0D\x0A2' '2012-06-05 07:58:03')" \
  "$(iconv -f GBK -t UTF-8 "$prog"/Rec/2-*.dat | tr -d '\r')"

# A stop request while the punches are being stored (all read at once): the storing ends within
# a second and the terminal keeps every record, as the next download, stopped at its start, shows
# by the count in its summary.
stop_records=${STOP_RECORDS:-200000}
serve "$stop_records"
sql "delete from TIMCDA"
storing_begun() { [[ $(sql "select count(*) from TIMCDA") -gt 0 ]]; }
# shellcheck disable=SC2119  # no further options
stop_when=storing_begun stop_wait_s=120 stop_mid_download
stored=$(sql "select count(*) from TIMCDA")
echo "stop mid-store of $stop_records records: ended $stop_ms ms after SIGTERM, $stored stored"
expect "mid-store stop status" 0 "$stop_status"
expect "mid-store stopped in time" "yes" \
  "$([[ $stop_ms -lt 1000 ]] && echo yes || echo "no, $stop_ms ms")"
expect "mid-store stopped storing" "yes" \
  "$([[ $stored -lt $stop_records ]] && echo yes || echo "no, $stored stored")"
expect "mid-store log" "x 开始下载机器2的数据...
x 机器2的数据下载失败..." "$(log_of "$(cat "$work/stop.out")")"
sql "update TIMMAC set MAC005 = null"
# shellcheck disable=SC2119  # no further options
stop_mid_download
expect "mid-store terminal kept" ",设备2设备记录数据,共${stop_records}条" \
  "$(sql "select substr(LOG004, instr(LOG004, ','), instr(LOG004, '条') - instr(LOG004, ',') + 1)
          from SYSLOG order by LOG001 desc limit 1")"

echo "$failures failed"
[[ $failures -eq 0 ]]
