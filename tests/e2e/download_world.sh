# The world of the punchfetchsvc scripts: a demo HRM database served by the dataserver program,
# dbcon.dll of a program folder pointing at it, terminals served by terminal-sim, each a process
# ended by its id, and a download stopped midway. Source it after setting svc, dataserver, dbcon
# (and terminal_sim to serve terminals); it sources the checks and the port reader itself.
# shellcheck shell=bash
# shellcheck disable=SC2034  # prog, port, sim_port and stop_* are read by the sourcing scripts
# shellcheck disable=SC2154  # dataserver, dbcon and terminal_sim are set by them
# shellcheck source=tests/support/script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/script_checks.sh"
# shellcheck source=tests/support/listening_port.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listening_port.sh"
work=$(mktemp -d)
server_pid=
sim_pids=()
stop_sims() {
  local pid
  for pid in "${sim_pids[@]}"; do
    kill "$pid"
    wait "$pid" 2>/dev/null
  done
  sim_pids=()
}
stop_server() {
  if [[ -n $server_pid ]]; then kill "$server_pid"; wait "$server_pid" 2>/dev/null; fi
  server_pid=
}
trap 'stop_sims; stop_server; rm -rf "$work"' EXIT
# Waits up to 5 s for the server's write lock rather than failing at once.
sql() { sqlite3 -cmd '.timeout 5000' -separator '|' "$work/hrm.db" "$1"; }
now_re='[0-9]{4}-[0-9]{1,2}-[0-9]{1,2} [0-9]{1,2}:[0-9]{2}:[0-9]{2}'
# Log lines with their leading time as "x".
log_of() { sed -E "s/^$now_re/x/" <<<"$1"; }

# The demo database with the employees of the served cards, 20000 to 20699.
make_demo_database() {
  "$dataserver" init-demo "$work/hrm.db" || exit 1
  sql "with recursive k(n) as (select 0 union all select n + 1 from k where n < 699)
       insert into EMPLOYEE select 'T' || n, 'T' || n, 20000 + n from k"
}

# The server of $work/hrm.db on a free port (left in port), and the program folder $prog with
# dbcon.dll for it.
serve_database() {
  "$dataserver" serve --db "$work/hrm.db" --listen 127.0.0.1:0 >"$work/listening" 2>"$work/server.log" &
  server_pid=$!
  port=$(listening_port "$work/listening")
  [[ -n $port ]] || { echo "FAIL: dataserver did not start"; exit 1; }
  prog=$work/prog
  mkdir -p "$prog"
  printf '\n' | "$dbcon" write --address 127.0.0.1 --port "$port" --idle-minutes 0 "$prog/dbcon.dll" ||
    exit 1
}

# Serves a terminal file of COUNT punches of MACHINE with the further options of terminal-sim
# serve, beside those already served; its port is left in sim_port. Card 20000 + i % 700 punches
# once a day from YEAR-01-01 on (2012 unless PUNCH_YEAR says; 336 days a year, the next year's
# after 235,200 punches): one punch per card and second, as the store keeps them, so terminals
# of different years and fewer punches never share a punch.
serve_terminal() {  # serve_terminal MACHINE COUNT OPTION...
  local machine=$1 count=$2
  shift 2
  {
    printf '[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\nmachine = %s\n' \
      "$machine"
    printf 'enrolment = number\n[punches]\n'
    awk -v n="$count" -v y="${PUNCH_YEAR:-2012}" 'BEGIN { for (i = 0; i < n; i++) {
      d = int(i / 700); k = i % 700; dy = d % 336
      printf "%d %d-%02d-%02d %02d:%02d:%02d\n", 20000 + k, y + int(d / 336), dy % 12 + 1,
        int(dy / 12) + 1, int(k / 60), k % 60, (i * 7) % 60 } }'
  } >"$work/terminal-$machine.ini"
  serve_file "$machine" "$@"
}

# Serves the terminal file $work/terminal-MACHINE.ini with the further options of terminal-sim
# serve, beside those already served; its port is left in sim_port.
serve_file() {  # serve_file MACHINE OPTION...
  local machine=$1
  shift
  "$terminal_sim" serve --listen 127.0.0.1:0 "$@" "$work/terminal-$machine.ini" \
    >"$work/sim-$machine-listening" &
  sim_pids+=($!)
  sim_port=$(listening_port "$work/sim-$machine-listening")
  [[ -n $sim_port ]] || { echo "FAIL: terminal-sim serve did not start"; exit 1; }
}

# The schedule text of a device due now: this minute and the next (against a minute's turn).
due_now_schedule="strftime('%H:%M', 'now', 'localtime') || ',' ||
  strftime('%H:%M', 'now', 'localtime', '+1 minute')"

download_begun() { grep -q '开始下载' "$work/stop.out"; }
# A --once run with the further options, asked to stop (SIGTERM) once it has begun a download,
# or once the command in stop_when (default download_begun) succeeds: its status is left in
# stop_status, the milliseconds it took to end after the request in stop_ms, its output in
# $work/stop.out and $work/stop.err. A run whose moment does not come within stop_wait_s seconds
# (default 20), or that is still going 10 s after the request, is killed, and fails its caller's
# checks.
stop_mid_download() {  # stop_mid_download OPTION...
  local pid
  "$svc" --foreground --once --program-folder "$prog" "$@" >"$work/stop.out" 2>"$work/stop.err" &
  pid=$!
  for _ in $(seq $((${stop_wait_s:-20} * 10))); do ${stop_when:-download_begun} && break; sleep 0.1; done
  stop_timed "$pid"
}

# stop_timed PID: SIGTERM, and SIGKILL if it is still going 10 s later; sets stop_status (its exit
# status) and stop_ms (from the request to its end).
stop_timed() {
  local started
  started=$(date +%s%N)
  kill -TERM "$1"
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null
  wait "$1"
  stop_status=$?
  stop_ms=$((($(date +%s%N) - started) / 1000000))
}
