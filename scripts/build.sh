#!/usr/bin/env bash
# Configures and builds into the given folder (default: build). Extra arguments go to CMake.
# TARVIK_BUILD_JOBS sets how many compiles run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "${TARVIK_BUILD_JOBS:-$(nproc)}"
