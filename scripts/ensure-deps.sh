#!/usr/bin/env bash
# Sourced by the build scripts: installs the Debian packages the build needs when some are
# missing (as root: apt-get update first, then only what is missing).
QORTCL_PACKAGES=(cmake g++ clang-14 libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
                 nlohmann-json3-dev rapidjson-dev libcli11-dev libsimdjson-dev pkg-config zlib1g-dev libzstd-dev help2man)

qortcl_ensure_deps() {
  if ! command -v dpkg >/dev/null 2>&1; then
    echo "ensure-deps: no dpkg here; make sure these are installed: ${QORTCL_PACKAGES[*]}" >&2
    return 0
  fi
  local missing=()
  local p
  for p in "${QORTCL_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "ensure-deps: missing packages: ${missing[*]}" >&2
    echo "ensure-deps: run as root, or: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "ensure-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"
}
