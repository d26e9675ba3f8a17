#!/usr/bin/env bash
# Installs what is missing, configures the default preset, builds the qortcl decoder and runs
# it on one example (examples/quickstart/): one JSON line per reply row.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/ensure-deps.sh
qortcl_ensure_deps

# JOBS overrides the number of parallel jobs (default: the number of processors).
jobs="${JOBS:-$(nproc 2>/dev/null || echo 4)}"
# The build's own output goes to a log, so that what is printed is the decoder's output alone.
mkdir -p build
log=build/run-example.log
echo "run-example: building qortcl (log: $log)" >&2
if ! { cmake --preset default && cmake --build --preset default -j "$jobs" --target qortcl; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 2
fi
echo "run-example: qortcl decode examples/quickstart/query.json examples/quickstart/reply.txt" >&2
exec build/default/tools/qortcl/qortcl decode examples/quickstart/query.json examples/quickstart/reply.txt "$@"
