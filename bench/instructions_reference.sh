#!/bin/sh
# Instructions per row of the reference decode (reply reader and Finish, no output) that
# ../shared/perf/compare.sh times, counted by callgrind: a figure that does not move with the
# machine's load. Builds ../shared/perf/perf_decode against this checkout (Release with -g) and
# counts both of its passes over the first ROWS rows of the reference reply.
#
#   bench/instructions_reference.sh REPLY [ROWS] [--json]   (REPLY: gen.py's reply.txt)
# The callgrind file stays in build/perfref/cg.ref for callgrind_annotate.
set -eu
reply=${1:?usage: instructions_reference.sh REPLY [ROWS] [--json]}
rows=${2:-2000}
json=${3:-}
perf=$(cd "$(dirname "$0")/../../shared/perf" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
b=$src/build/perfref
cmake -S "$perf" -B "$b" -DQORTCL_SOURCE="$src" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
  -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$b" -j4 --target perf_decode >"$b/build.log" 2>&1 || { tail -5 "$b/build.log"; exit 1; }
head -n "$rows" "$reply" >"$b/rows.txt"
valgrind --tool=callgrind --callgrind-out-file="$b/cg.ref" --toggle-collect='*DecodeShare*' \
  "$b/perf_decode" "$perf/query.json" "$b/rows.txt" --reps 1 $json >/dev/null 2>"$b/cg.log"
ir=$(sed -n 's/.*refs: *//p' "$b/cg.log" | tr -d ,)
# One warm-up pass and one timed pass.
echo "reference decode${json:+ with JSON}: $((ir / (2 * rows))) instructions a row"
