#!/bin/sh
# Profiles the whole decode of non-slim relation rows (reader and Finish, no output).
#
#   bench/profile_decode.sh BUILD_DIR perf       # sampled time, flat, by symbol
#   bench/profile_decode.sh BUILD_DIR callgrind  # instructions, inclusive and self
#
# BUILD_DIR is a build with -DQORTCL_BUILD_BENCH=ON. Every shape's content and definition is
# prepared before the benchmark starts: callgrind collects inside BM_Decode only; for perf the
# run lasts 10 s so that the start-up (a second or two) weighs little.
set -eu
build=${1:?usage: profile_decode.sh BUILD_DIR perf|callgrind}
tool=${2:-perf}
bench=$build/bench/qortcl_bench
out=${PROFILE_OUT:-$(mktemp -d)}
mkdir -p "$out"
case $tool in
perf)
  QORTCL_BENCH_ROWS=${QORTCL_BENCH_ROWS:-5000} perf record -q -o "$out/perf.data" "$bench" \
    --benchmark_filter='^decode/relation_nonslim$' --benchmark_min_time=10 >/dev/null 2>&1
  perf report -i "$out/perf.data" --no-children --stdio --sort dso,symbol 2>/dev/null |
    grep -v '^#' | grep -v '^$' | head -40 | cut -c1-140
  ;;
callgrind)
  QORTCL_BENCH_ROWS=${QORTCL_BENCH_ROWS:-300} valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
    --toggle-collect='*BM_Decode(*' "$bench" --benchmark_filter='^decode/relation_nonslim$' \
    --benchmark_min_time=0.01 >/dev/null 2>&1
  echo "== inclusive"
  callgrind_annotate --inclusive=yes "$out/callgrind.out" | sed -n '/PROGRAM TOTALS/,$p' | head -60 | cut -c1-140
  echo "== self"
  callgrind_annotate "$out/callgrind.out" | sed -n '/PROGRAM TOTALS/,$p' | head -40 | cut -c1-140
  ;;
*)
  echo "tool must be perf or callgrind" >&2
  exit 2
  ;;
esac
echo "profile data in $out"
