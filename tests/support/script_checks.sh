# The checks of the script tests: each failed expectation is printed and counted in `failures`,
# and the script goes on, so one run shows every case that fails.
# shellcheck shell=bash
# shellcheck disable=SC2034  # failures is read by the sourcing scripts
failures=0

# expect WHAT EXPECTED ACTUAL
expect() {
  if [[ "$2" != "$3" ]]; then
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
