#!/bin/sh
# Cost growth of qortcl: every shape at N and at 8N, the ratios against their limits.
#
#   bench/growth.sh BUILD_DIR [--quick] [--only NAME[,NAME...]]
#
# BUILD_DIR holds tools/qortcl/qortcl (a Release build, e.g. build/bench, for the figures).
# Exits 1 when a shape is over its limit. Not a CTest test: it measures time. The shapes and
# their limits are described in bench/growth.py and docs/reliability.md.
set -eu
exec python3 "$(dirname "$0")/growth.py" "$@"
