#!/usr/bin/env bash
# Installs what is missing, configures the default preset, builds the basic example and runs
# it: a row definition of single and multi-value processors applied to a few rows.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/ensure-deps.sh
qortcl_ensure_deps

jobs="$(nproc 2>/dev/null || echo 4)"
cmake --preset default
cmake --build --preset default -j "$jobs" --target qortcl_example_basic
exec build/default/examples/basic/qortcl_example_basic "$@"
