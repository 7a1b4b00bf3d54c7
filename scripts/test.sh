#!/usr/bin/env bash
# Everything CI checks: setup, the four builds, the Linux package, native and sanitizer tests, the
# Windows tests under Wine, a bounded run of every fuzz target and the win32 release check. Ends
# with "N passed, N failed".
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
fuzz_seconds=${FUZZ_SECONDS:-20}
passed=0
failed=0
failures=()
log_dir="$here/build/test-logs"
# Every process the run starts inherits this, so the ones left behind can be found at the end
# without touching anyone else's.
export HRM_TEST_RUN="$$-$(date +%s%N)"

note() { printf '\n== %s\n' "$*"; }
count() {  # count NAME STATUS
  if [ "$2" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$1"); fi
}

# ctest prints "NN% tests passed, F tests failed out of T"; add its figures to ours.
run_ctest() {  # run_ctest PRESET
  local out="$log_dir/ctest-$1.log"
  ctest --preset "$1" 2>&1 | tee "$out" | grep -E '^(\s*[0-9]+/[0-9]+ Test|.*tests passed|The following)' || true
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -n 1)
  if [ -z "$line" ]; then
    count "ctest $1 (no summary)" 1
    return
  fi
  local bad total
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$bad" = 0 ] || failures+=("ctest $1: $bad of $total")
}

xvfb_pid=""
fuzz_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$fuzz_pid" ] && kill "$fuzz_pid" 2>/dev/null
  WINEPREFIX="$here/build/wineprefix" wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb on a display it picks itself; stopped by its process id.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local display
  read -r -t 20 display <"$fifo" || display=""
  rm -f "$fifo"
  [ -n "$display" ] && export DISPLAY=":$display"
}

note "setup"
bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
mkdir -p "$log_dir"

for preset in native asan win64 win32; do
  note "build $preset"
  if cmake --preset "$preset" >"$log_dir/configure-$preset.log" 2>&1 &&
     cmake --build --preset "$preset" >"$log_dir/build-$preset.log" 2>&1; then
    count "build $preset" 0
  else
    tail -n 40 "$log_dir/configure-$preset.log" "$log_dir/build-$preset.log" 2>/dev/null
    count "build $preset" 1
  fi
done

note "package native"
if cpack --preset native >"$log_dir/package-native.log" 2>&1; then
  count "package native" 0
else
  tail -n 40 "$log_dir/package-native.log"
  count "package native" 1
fi

note "native tests"
run_ctest native
note "asan tests"
run_ctest asan

# The fuzz targets spend one core while the Wine tests mostly wait on their windows: they run
# side by side, each writing its own log, and are counted once both are done.
run_fuzz() {  # prints "ok TARGET" or "FAIL TARGET" per target
  if [ ! -f build/asan/fuzz-targets.txt ]; then
    echo "FAIL fuzz targets (asan build missing)"
    return
  fi
  local target corpus
  while read -r target; do
    [ -n "$target" ] || continue
    corpus=$(mktemp -d)
    cp -r "fuzz/corpus/$target/." "$corpus/" 2>/dev/null || true
    if build/asan/fuzz/"$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
         -artifact_prefix="$log_dir/$target-" "$corpus" >"$log_dir/fuzz-$target.log" 2>&1; then
      echo "ok $target"
    else
      echo "FAIL $target"
    fi
    rm -rf "$corpus"
  done <build/asan/fuzz-targets.txt
}
run_fuzz >"$log_dir/fuzz-results.txt" 2>&1 &
fuzz_pid=$!

note "win64 tests under Wine"
start_xvfb
# Windows tests that need a native server (the win64 build cannot make one) find it here.
export HRM_NATIVE_BUILD="$here/build/native"
run_ctest win64

note "fuzz targets, ${fuzz_seconds}s each"
wait "$fuzz_pid"
fuzz_pid=""
while read -r line; do
  echo "$line"
  case "$line" in
    ok\ *) count "fuzz ${line#ok }" 0 ;;
    FAIL\ *)
      target=${line#FAIL }
      tail -n 30 "$log_dir/fuzz-$target.log" 2>/dev/null
      count "fuzz $target" 1
      ;;
  esac
done <"$log_dir/fuzz-results.txt"

note "win32 release artifacts"
while read -r line; do
  echo "$line"
  case "$line" in ok\ *) count "$line" 0 ;; FAIL\ *) count "$line" 1 ;; esac
done < <(bash scripts/check-win32.sh)

note "processes left behind"
# The prefix's wineserver ends a few seconds after its last program; Xvfb is ours to end.
WINEPREFIX="$here/build/wineprefix" timeout 15 wineserver -w 2>/dev/null || true
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
left=$(bash scripts/leftover-processes.sh "$HRM_TEST_RUN")
if [ -n "$left" ]; then
  echo "$left"
  count "processes left behind: $(wc -l <<<"$left")" 1
else
  echo "none"
  count "no process left behind" 0
fi

if [ ${#failures[@]} -gt 0 ]; then
  note "failures"
  printf '  %s\n' "${failures[@]}"
fi
echo
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
