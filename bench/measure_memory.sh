#!/bin/sh
# Peak memory of `qortcl decode` on 100 thousand and on 1 million generated non-slim relation
# rows (and any other counts given), measured with /usr/bin/time -v.
#
#   bench/measure_memory.sh BUILD_DIR [ROWS...]
#
# BUILD_DIR is a build with -DQORTCL_BUILD_BENCH=ON (it holds bench/qortcl_bench_gen and
# tools/qortcl/qortcl). Extra qortcl options can be given in QORTCL_OPTIONS (e.g. "--threads 1").
set -eu
build=${1:?usage: measure_memory.sh BUILD_DIR [ROWS...]}
shift
[ $# -gt 0 ] || set -- 100000 1000000
gen=$build/bench/qortcl_bench_gen
qortcl=$build/tools/qortcl/qortcl
[ -x "$gen" ] || { echo "missing $gen" >&2; exit 2; }
[ -x "$qortcl" ] || { echo "missing $qortcl" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-10s %12s %14s %10s %s\n' rows reply_MB peak_RSS_kB seconds exit
for rows in "$@"; do
  "$gen" relation_nonslim "$rows" "$work"
  # The output goes to /dev/null: only the decoder's own memory is measured.
  set +e
  /usr/bin/time -v "$qortcl" decode ${QORTCL_OPTIONS:-} "$work/query.json" "$work/reply.txt" \
    >/dev/null 2>"$work/time.txt"
  rc=$?
  set -e
  rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
  secs=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  mb=$(( $(stat -c %s "$work/reply.txt") / 1048576 ))
  printf '%-10s %12s %14s %10s %s\n' "$rows" "$mb" "$rss" "$secs" "$rc"
done
