#!/usr/bin/env bash
# Runs System VIREN: builds what the run needs, then starts the launcher on the
# virtual PC in this terminal (or the DOS build in DOSBox).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

usage() {
  cat <<'USAGE'
usage: ./run.sh [OPTION]...

Builds what the run needs, then starts the launcher on the virtual PC in this
terminal, on a machine that has the system's controller.

  --plain          an ordinary machine without the system's controller
  --host-pci       this computer's own PCI devices
  --dosbox         the real DOS build in DOSBox, in a window (needs a display)
  --lang LANGUAGE  the start menu's language for this run: english or russian
  --inf FILE       the settings file (INF\test.inf) for this run
  --pcidat FILE    the PCI name database (DATA\PCI.DAT) for this run
  --full-pcidat    a name database of every device of the public PCI ID list
                   (scripts/full-pcidat builds it once with tools/pcidat)
  --help           show this text

Each run uses a copy of the installation of its own (build/run/), removed when
the run ends: the build's dist folders stay as the build made them, and the
files given here are never changed.

On the virtual PC: Ctrl-\ sends Ctrl-Break, Ctrl-] stops it.
USAGE
}

fail() {
  echo "run.sh: $*" >&2
  echo "run.sh: see ./run.sh --help" >&2
  exit 2
}

machine="$root/testbed/pci_descriptions/demo-controller.pci"
target=host
lang=""
inf=""
pcidat=""
full=false
while (($#)); do
  case "$1" in
    --help | -h) usage; exit 0 ;;
    --plain) machine="$root/testbed/pci_descriptions/demo-plain.pci" ;;
    --host-pci) machine=host ;;
    --dosbox) target=dos ;;
    --lang)
      (($# >= 2)) || fail "--lang needs english or russian"
      [[ "$2" == english || "$2" == russian ]] || fail "--lang: english or russian, not '$2'"
      lang=$2; shift ;;
    --inf)
      (($# >= 2)) || fail "--inf needs a file"
      [[ -f "$2" && -r "$2" ]] || fail "--inf: cannot read $2"
      inf=$(realpath "$2"); shift ;;
    --pcidat)
      (($# >= 2)) || fail "--pcidat needs a file"
      [[ -f "$2" && -r "$2" ]] || fail "--pcidat: cannot read $2"
      pcidat=$(realpath "$2"); shift ;;
    --full-pcidat) full=true ;;
    *) fail "unknown option '$1'" ;;
  esac
  shift
done
[[ -z "$pcidat" ]] || ! $full || fail "--pcidat and --full-pcidat name two databases; give one"

scripts/setup-machine >&2

# A Ctrl-\ typed while the build runs must not kill it: the terminal would send
# SIGQUIT to make and the compilers (cmake gives them default signal handling, so
# ignoring it here is not enough). The terminal sends no SIGQUIT meanwhile, and
# what was typed is dropped before the virtual PC starts, where Ctrl-\ is Ctrl-Break.
tty=false
if [[ -t 0 ]]; then
  tty=true
  modes=$(stty -g)
  stty quit undef
  trap 'stty "$modes"' EXIT
fi
build=build/$target
[[ -f "$build/CMakeCache.txt" ]] || cmake --preset "$target" >/dev/null
cmake --build --preset "$target" -j "$(nproc)" --target installation >/dev/null
if $full; then
  pcidat=$(scripts/full-pcidat)
fi
if $tty; then
  stty "$modes"
  perl -MPOSIX -e 'POSIX::tcflush(0, POSIX::TCIFLUSH)'
  trap - EXIT
fi

# This run's installation: the build's, with the files of the command line.
mkdir -p build/run
stage=$(mktemp -d "$root/build/run/$target-XXXXXX")
trap 'rm -rf "$stage"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cp -r "$build/dist/." "$stage/"
[[ -z "$inf" ]] || cp "$inf" "$stage/INF/test.inf"
[[ -z "$pcidat" ]] || cp "$pcidat" "$stage/DATA/PCI.DAT"
if [[ -n "$lang" ]]; then
  # The last language line of the file wins; text after a Ctrl-Z is not read.
  VIREN_LANG=$lang perl -0777 -pi -e \
    's/\x1a.*\z//s; $_ .= "\r\n" if length && !/\r\n?\z/; $_ .= "language=[$ENV{VIREN_LANG}]\r\n"' \
    "$stage/INF/test.inf"
fi

status=0
if [[ $target == dos ]]; then
  tools/dosbox-run "$stage" || status=$?
else
  "$stage/viren-pc" --dir "$stage" --pci "$machine" launcher || status=$?
fi
exit "$status"
