#!/bin/sh
# Resident memory of `qortcl decode` after an outlier row: one row of 16 MB of empty fields
# followed by generated non-slim relation rows (300 thousand unless given). Prints the flat
# figure (the normal rows alone) and the resident memory near the end of the run with the
# outlier; the second should be within 32 MB of the first.
#
#   bench/measure_outlier_memory.sh BUILD_DIR [ROWS]
#
# BUILD_DIR is a build with -DQORTCL_BUILD_BENCH=ON. Extra qortcl options can be given in
# QORTCL_OPTIONS (e.g. "--threads 4").
set -eu
build=${1:?usage: measure_outlier_memory.sh BUILD_DIR [ROWS]}
rows=${2:-300000}
gen=$build/bench/qortcl_bench_gen
qortcl=$build/tools/qortcl/qortcl
[ -x "$gen" ] || { echo "missing $gen" >&2; exit 2; }
[ -x "$qortcl" ] || { echo "missing $qortcl" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" relation_nonslim "$rows" "$work"
head -c 16777216 /dev/zero | tr '\0' ',' >"$work/outlier.txt"
echo >>"$work/outlier.txt"
cat "$work/reply.txt" >>"$work/outlier.txt"

# Samples VmRSS every 0.2 s; prints the peak and the last sample (kB).
resident() {
  "$qortcl" decode ${QORTCL_OPTIONS:-} "$work/query.json" "$1" >/dev/null 2>&1 &
  pid=$!
  peak=0 last=0
  while kill -0 "$pid" 2>/dev/null; do
    r=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2>/dev/null || true)
    if [ -n "$r" ]; then
      last=$r
      [ "$r" -gt "$peak" ] && peak=$r
    fi
    sleep 0.2
  done
  wait "$pid" || true
  echo "$peak $last"
}
printf '%-24s %14s %14s\n' run peak_RSS_kB last_RSS_kB
set -- $(resident "$work/reply.txt")
printf '%-24s %14s %14s\n' "$rows rows" "$1" "$2"
flat=$2
set -- $(resident "$work/outlier.txt")
printf '%-24s %14s %14s\n' "16 MB row + $rows rows" "$1" "$2"
echo "after the outlier: $(( ($2 - flat) / 1024 )) MB above the flat figure"
