#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both targets (the host tree
# builds the dos tree it runs), then the unit tests and the end-to-end suites on
# every test machine, ending in ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup-machine
jobs=$(nproc)

# The dos build includes the header check: every DOS header compiles on its own.
CMAKE_BUILD_PARALLEL_LEVEL=$jobs cmake --workflow --preset build

ctest --preset host -j "$jobs" "$@"
