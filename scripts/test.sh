#!/usr/bin/env bash
# Installs what is missing, configures the default preset, builds everything and runs the
# whole test suite. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/ensure-deps.sh
qortcl_ensure_deps

# JOBS overrides the number of parallel jobs (default: the number of processors).
jobs="${JOBS:-$(nproc 2>/dev/null || echo 4)}"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" "$@"
