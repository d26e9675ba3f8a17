#!/bin/sh
# Instructions per row of each benchmark of one shape, counted by callgrind: a figure that,
# unlike rows per second, does not move with the machine's load.
#
#   bench/instructions_per_row.sh BUILD_DIR [SHAPE]     (SHAPE: relation_nonslim by default)
set -eu
build=${1:?usage: instructions_per_row.sh BUILD_DIR [SHAPE]}
shape=${2:-relation_nonslim}
bench=$build/bench/qortcl_bench
rows=${QORTCL_BENCH_ROWS:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-28s %14s %10s\n' benchmark instructions/row /floor
floor=
for pair in floor:BM_Floor peer:BM_Peer reader_cut:BM_ReaderCut reader:BM_Reader srparser:BM_SRParser \
            finish:FinishRows decode:BM_Decode decode_json:BM_DecodeJson; do
  name=${pair%%:*}
  fn=${pair#*:}
  QORTCL_BENCH_ROWS=$rows valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    --toggle-collect="*$fn(*" "$bench" --benchmark_filter="^$name/$shape\$" \
    --benchmark_min_time=0.01 --benchmark_color=false >"$work/log" 2>&1 || true
  grep -q "^$name/$shape " "$work/log" || continue
  # Iterations of the timed loop, from the console line "name  time  cpu  iterations ...".
  # (FinishRows is the timed pass of the Finish benchmark, without its preparation.)
  iters=$(awk -v n="$name/$shape" '$1 == n && NF >= 6 { print $6; exit }' "$work/log")
  ir=$(callgrind_annotate "$work/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')
  per=$(( ir / (iters * rows) ))
  [ -n "$floor" ] || floor=$per
  printf '%-28s %14s %10s\n' "$name/$shape" "$per" "$(awk -v a="$per" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
done
