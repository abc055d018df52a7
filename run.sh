#!/usr/bin/env bash
# Runs System VIREN: builds what is needed, then starts the launcher on the virtual
# PC in this terminal.
#
#   ./run.sh                   the machine with the system's controller
#   ./run.sh --plain           an ordinary machine without it
#   ./run.sh --host-pci        this computer's own PCI devices
#   ./run.sh --dosbox          the real DOS build in DOSBox (needs a display)
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup-machine >&2
machine="$PWD/machines/demo-controller.machine"
case "${1:-}" in
  --plain) machine="$PWD/machines/demo-plain.machine" ;;
  --host-pci) machine=host ;;
  --dosbox)
    cmake --preset dos >/dev/null && cmake --build --preset dos -j "$(nproc)" >/dev/null
    exec tools/dosbox-run build/dos/dist
    ;;
  "") ;;
  *) sed -n '2,10p' "$0"; exit 2 ;;
esac

cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" >/dev/null
cd build/host/dist
exec ./viren-pc --pci "$machine" launcher
