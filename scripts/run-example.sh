#!/usr/bin/env bash
# Installs what is missing, configures the default preset, builds the qortcl decoder and runs
# it on one example (examples/quickstart/): one JSON line per reply row.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/ensure-deps.sh
qortcl_ensure_deps

jobs="$(nproc 2>/dev/null || echo 4)"
cmake --preset default
cmake --build --preset default -j "$jobs" --target qortcl
exec build/default/tools/qortcl/qortcl decode examples/quickstart/query.json examples/quickstart/reply.txt "$@"
