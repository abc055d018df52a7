#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both targets (the host tree
# builds the dos tree it runs), then the unit tests and the end-to-end suites on
# every test machine, ending in ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/lib/command.sh

usage() {
  cat <<'USAGE'
usage: ./test.sh [-- CTEST-OPTION...]

Installs what is missing (scripts/setup-machine), builds both targets
(cmake --workflow --preset build) and runs every test with ctest --preset host
on all cores, ending in ctest's summary. Words after -- go to ctest as they are:
./test.sh -- -LE slow leaves out the slow suites, ./test.sh -- -R Terminal runs
the terminal's.

  -h, --help   show this text
  --version    show the system's version

Exit status: ctest's (0 when every test passed); 2 a bad command line.
USAGE
}

command_tool ./test.sh
command_unknown_hint="ctest's options go after --: ./test.sh -- -R NAME"
command_positional 0 -1 "CTEST-OPTION..."
command_parse "$@"

scripts/setup-machine
jobs=$(nproc)

# The dos build includes the header check: every DOS header compiles on its own.
CMAKE_BUILD_PARALLEL_LEVEL=$jobs cmake --workflow --preset build

ctest --preset host -j "$jobs" "${command_args[@]}"
