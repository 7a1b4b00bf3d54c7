#!/bin/bash
# punchfetchsvc's parallel mode against the dataserver program and terminals served by
# terminal-sim: one tick downloads every due terminal at once, with the same log lines, SYSLOG
# rows, punches and text copies as the default cycle, which takes one terminal per tick; a stalled
# and a refusing terminal fail alone; the setting from a configuration file; a stop request ends
# the downloads under way.
set -u
svc=$1 dataserver=$2 dbcon=$3 terminal_sim=$4
# shellcheck source=tests/e2e/download_world.sh
source "$(dirname "$0")/download_world.sh"
make_demo_database
serve_database

# Devices 11 to 16 in the view's order: four healthy terminals of 80 punches (slow: 2.5 s each, so
# that their downloads overlap when they run at once), one that stalls at its records, one that
# refuses its free sizes.
healthy=(11 12 13 14)
serve_all() {
  stop_sims
  sql "delete from TIMMAC where MAC001 >= 10"
  local machine option
  for machine in 11 12 13 14 15 16; do
    case $machine in
      15) option=stall ;;
      16) option=refuse-free-sizes ;;
      *) option=slow ;;
    esac
    PUNCH_YEAR=$((2000 + machine)) serve_terminal "$machine" 80 --misbehave "$option"
    sql "insert into TIMMAC (MAC001, MAC002, MAC003, MAC012, MAC013, MAC010, MAC007)
         values ($machine, '$machine', 'T$machine', '2', '127.0.0.1', $sim_port, $due_now_schedule)"
  done
  sql "update TIMMAC set MAC007 = '' where MAC001 < 10"
  sql "delete from TIMCDA; delete from SYSLOG"
  rm -rf "$prog/Rec"
  mkdir -p "$prog/Rec"
}
run_once() {
  timeout 120 "$svc" --foreground --once --program-folder "$prog" --terminal-timeout-ms 1000 "$@"
}
# What a download left: log lines (sorted, the summary apart), SYSLOG texts, punches, text copies.
syslog_texts() {
  sql "select substr(LOG004, instr(LOG004, ',')) || '|' || LOG005 from SYSLOG order by 1"
}
punches() { sql "select CDA005, Cardno, CDA002 from TIMCDA order by 1, 2, 3"; }
copies() { (cd "$prog/Rec" && for f in *; do echo "${f%%-*}"; md5sum <"$f"; done); }
expected_log="x 开始下载机器11的数据...
x 开始下载机器12的数据...
x 开始下载机器13的数据...
x 开始下载机器14的数据...
x 开始下载机器15的数据...
x 机器11的数据下载完成,共80...
x 机器12的数据下载完成,共80...
x 机器13的数据下载完成,共80...
x 机器14的数据下载完成,共80...
x 机器15的数据下载失败...
x 机器16的数据下载时连接失败..."

# The default cycle: one terminal per tick, the view's first; a handled device leaves the schedule
# before the next tick, as the view of the same minute leaves it out.
serve_all
sequential_log=
for tick in 1 2 3 4 5 6; do
  out=$(run_once 2>/dev/null); status=$?
  expect "default tick $tick status" 0 "$status"
  expect "default tick $tick takes one terminal" "$tick" "$(sql 'select count(*) from SYSLOG')"
  sequential_log+="$(log_of "$out")"$'\n'
  sql "update TIMMAC set MAC007 = '' where MAC005 is not null"
done
expect "default log" "$expected_log" "$(sort <<<"${sequential_log%$'\n'}")"
sequential_syslog=$(syslog_texts) sequential_punches=$(punches) sequential_copies=$(copies)
expect "default punches" "320" "$(grep -c . <<<"$sequential_punches")"

# The parallel mode from a configuration file: one tick takes all six at once.
serve_all
printf '# the download service\nparallel = 8\n' >"$work/punchfetchsvc.conf"
out=$(run_once --config "$work/punchfetchsvc.conf" 2>"$work/parallel.err"); status=$?
expect "parallel status" 0 "$status"
log=$(log_of "$out")
summary=$(grep '本轮下载结束' <<<"$log")
expect "parallel summary" "x 本轮下载结束:完成4台,失败2台,存入考勤记录320条,用时" \
  "$(sed -E 's/[0-9]+\.[0-9]秒$//' <<<"$summary")"
expect "parallel summary last" "$summary" "$(tail -n 1 <<<"$log")"
expect "parallel log" "$expected_log" "$(grep -v '本轮下载结束' <<<"$log" | sort)"
expect "parallel syslog" "$sequential_syslog" "$(syslog_texts)"
expect "parallel punches" "$sequential_punches" "$(punches)"
expect "parallel copies" "$sequential_copies" "$(copies)"
# At once: every healthy terminal started before the first was done, and the stalled one failed
# after its own bounded wait (1 s) while the healthy ones went on (2.5 s at least).
first_done=$(grep -n '下载完成' <<<"$log" | head -n 1 | cut -d: -f1)
for machine in "${healthy[@]}"; do
  started=$(grep -n "开始下载机器$machine的" <<<"$log" | cut -d: -f1)
  expect "terminal $machine started at once" "yes" \
    "$([[ $started -lt $first_done ]] && echo yes || echo "no: line $started, first done at $first_done")"
done
last_done=$(grep -n '下载完成' <<<"$log" | tail -n 1 | cut -d: -f1)
stalled=$(grep -n '机器15的数据下载失败' <<<"$log" | cut -d: -f1)
expect "the stalled terminal failed alone" "yes" \
  "$([[ $stalled -lt $last_done ]] && echo yes || echo "no: line $stalled, last done at $last_done")"
expect "terminal failures named" "2" "$(grep -c '^punchfetchsvc: ' "$work/parallel.err")"

# A stop request ends a tick's downloads under way within moments.
serve_all
stop_mid_download --parallel 4
expect "stop status" 0 "$stop_status"
expect "stopped in time" "yes" "$([[ $stop_ms -lt 3000 ]] && echo yes || echo "no, $stop_ms ms")"
expect "stop: nothing cleared" "0" "$(grep -c '下载完成' "$work/stop.out")"

echo "$failures failed"
[[ $failures -eq 0 ]]
