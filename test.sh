#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both targets, then the unit
# tests, the virtual-PC scenarios and the DOSBox scenarios, ending in ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup-machine
jobs=$(nproc)

cmake --preset dos >/dev/null
cmake --build --preset dos -j "$jobs"
# Every header of the DOS code compiles on its own, with only freestanding includes.
cmake --build --preset dos -j "$jobs" --target dos_header_check >/dev/null
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"

ctest --preset host -j "$jobs" "$@"
