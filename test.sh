#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both targets, then the unit
# tests and the end-to-end suites on every test machine, ending in ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup-machine
jobs=$(nproc)

cmake --preset dos >/dev/null
# The dos build includes the header check: every DOS header compiles on its own.
cmake --build --preset dos -j "$jobs"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"

ctest --preset host -j "$jobs" "$@"
