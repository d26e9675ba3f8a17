#!/bin/bash
# Runs every fuzz target at once, each for the given time on one core, and prints a table of
# executions, time, coverage and result per target. Exits 1 when a target found something
# (the input is kept under <build>/fuzz-artifacts/<target>/).
#   fuzz/run.sh [seconds] [fuzz-build-dir] [targets...]
# Defaults: 300 seconds, build/fuzz, every target. Build first:
#   cmake --preset fuzz && cmake --build --preset fuzz -j8
# An input that runs longer than FUZZ_TIMEOUT seconds (10) or allocates more than
# FUZZ_MALLOC_LIMIT_MB at once (512) is a finding, so that a path whose cost grows faster than
# its input, or a memory blow-up, is reported like a crash.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
build=${2:-$root/build/fuzz}
shift 2 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(reply reply_columns query_definition query_counts sr_parser string_parser sync_parsers base64 json_sink)

[ -d "$build/corpus/reply" ] || "$root/fuzz/seed.sh" "$build/corpus" "$build" || exit 1
for t in "${targets[@]}"; do
  mkdir -p "$build/fuzz-work/$t" "$build/fuzz-artifacts/$t" "$build/fuzz-logs"
  cp -n "$build/corpus/$t/"* "$build/fuzz-work/$t/" 2>/dev/null
  # The reply targets may grow inputs beyond one 64 KiB read chunk, so that lines cross it.
  extra=()
  case $t in reply|reply_columns) extra=(-max_len=81920) ;; esac
  "$build/fuzz/fuzz_$t" "$build/fuzz-work/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout="${FUZZ_TIMEOUT:-10}" -malloc_limit_mb="${FUZZ_MALLOC_LIMIT_MB:-512}" \
    "${extra[@]}" -artifact_prefix="$build/fuzz-artifacts/$t/" -print_final_stats=1 \
    > "$build/fuzz-logs/$t.log" 2>&1 &
done
wait

status=0
printf '%-18s %14s %8s %10s %7s %8s  %s\n' target executions seconds exec/s cov corpus result
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<< "$last")
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY:|deadly signal|Test unit written' "$log"; then
    result="FINDING (see $log)"
    status=1
  elif [ -z "$execs" ]; then
    result="did not finish (see $log)"
    status=1
  else
    result=ok
  fi
  printf '%-18s %14s %8s %10s %7s %8s  %s\n' "$t" "${execs:-?}" "${secs:-?}" "${rate:-?}" "${cov:-?}" "${corp:-?}" "$result"
done
exit $status
