#!/usr/bin/env bash
# Runs System VIREN: builds what the run needs, then starts the launcher on the
# virtual PC in this terminal (or the DOS build in DOSBox).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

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
  -h, --help       show this text

Options with a value take it as --inf FILE or --inf=FILE. Paths are taken from
the folder run.sh was started in.

Each run uses a copy of the installation of its own (build/run/), removed when
the run ends, however it ends: the build's dist folders stay as the build made
them, and the files given here are never changed. The terminal is given back as
it was, whatever became of the virtual PC.

On the virtual PC: Ctrl-\ sends Ctrl-Break, Ctrl-] stops it.

Exit status: the launcher's (0), or what viren-pc or DOSBox ended with (128 + N
when signal N ended it; 130 for Ctrl-]); 129, 130 or 143 when run.sh itself was
stopped by SIGHUP, SIGINT or SIGTERM; 2 for a bad command line or a terminal
or display that cannot show the run (nothing is built then); 1 when the build
failed.
USAGE
}

say() { echo "run.sh: $*" >&2; }

# A usage error, one line for each argument.
fail() {
  local line
  for line; do say "$line"; done
  say "see ./run.sh --help"
  exit 2
}

# A file of the command line, as an absolute path (taken from the caller's folder).
input_file() {
  local option=$1 file=$2
  [[ -n "$file" ]] || fail "$option needs a file"
  [[ ! -d "$file" ]] || fail "$option: $file is a folder, not a file"
  [[ -f "$file" && -r "$file" ]] || fail "$option: cannot read $file"
  realpath -- "$file"
}

machine="$root/testbed/pci_descriptions/demo-controller.pci"
target=host
lang=""
inf=""
pcidat=""
full=false
while (($#)); do
  case "$1" in
    --lang=* | --inf=* | --pcidat=*)
      set -- "${1%%=*}" "${1#*=}" "${@:2}"
      continue ;;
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
      inf=$(input_file --inf "$2"); shift ;;
    --pcidat)
      (($# >= 2)) || fail "--pcidat needs a file"
      pcidat=$(input_file --pcidat "$2"); shift ;;
    --full-pcidat) full=true ;;
    --plain=* | --host-pci=* | --dosbox=* | --full-pcidat=* | --help=*)
      fail "${1%%=*} takes no value" ;;
    *) fail "unknown option '$1'" ;;
  esac
  shift
done
[[ -z "$pcidat" ]] || ! $full || fail "--pcidat and --full-pcidat name two databases; give one"
cd "$root"

# What the run will be shown on is checked before anything is built.
if [[ $target == dos ]]; then
  why=$(tools/dosbox-run --check-display 2>&1) || fail "$why"
elif [[ -t 0 && -t 1 ]] && ! tput cup 0 0 >/dev/null 2>&1; then
  fail "this terminal (TERM=${TERM:-}) cannot show the page: it cannot place the cursor." \
    "Run in a terminal that can (TERM=xterm-256color ./run.sh, for one), or headless:" \
    "build/host/dist/viren-pc --keys SCRIPT (see its --help)"
fi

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
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  scripts/build-step run.sh "configuring $build (once)" cmake --preset "$target" || exit 1
fi
scripts/build-step run.sh "building the $target programs in $build" \
  cmake --build --preset "$target" -j "$(nproc)" --target installation || exit 1
if $full; then
  pcidat=$(scripts/full-pcidat) || exit 1
fi
if $tty; then
  stty "$modes"
  perl -MPOSIX -e 'POSIX::tcflush(0, POSIX::TCIFLUSH)'
fi
trap - EXIT

# This run's installation: the build's, with the files of the command line.
mkdir -p build/run
stage=$(mktemp -d "$root/build/run/$target-XXXXXX")
# Whoever ends this script, even SIGKILL: a watcher removes the stage once nothing
# of the run holds the other end of its pipe any more (run.sh, the virtual PC and
# every program on it inherit that end).
exec {guard}> >(trap '' INT TERM HUP QUIT; cat >/dev/null; rm -rf "$stage")

child=""
# The terminal back as it was when the run's program did not put it back itself (it
# was killed outright): modes, the normal screen, a visible cursor, plain colours.
give_back_terminal() {
  $tty || return 0
  [[ "$(stty -g)" != "$modes" ]] || return 0
  stty "$modes"
  { tput sgr0; tput cnorm; tput rmcup; } 2>/dev/null || true
}
finish() {
  give_back_terminal
  rm -rf "$stage"
}
# A signal to run.sh ends the run at once: the program first, then what it left.
stop() {
  trap - HUP INT TERM
  [[ -z "$child" ]] || { kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null || true; }
  exit "$1"
}
trap finish EXIT
trap 'stop 129' HUP
trap 'stop 130' INT
trap 'stop 143' TERM

cp -r "$build/dist/." "$stage/"
[[ -z "$inf" ]] || cp "$inf" "$stage/INF/test.inf"
[[ -z "$pcidat" ]] || cp "$pcidat" "$stage/DATA/PCI.DAT"
if [[ -n "$lang" ]]; then
  # The last language line of the file wins; text after a Ctrl-Z is not read.
  VIREN_LANG=$lang perl -0777 -pi -e \
    's/\x1a.*\z//s; $_ .= "\r\n" if length && !/\r\n?\z/; $_ .= "language=[$ENV{VIREN_LANG}]\r\n"' \
    "$stage/INF/test.inf"
fi

# The run goes in the background so that a signal to run.sh is acted on at once
# (bash runs a trap only between commands); it keeps the terminal as its input, and
# it ends with run.sh, even when run.sh is killed outright.
if [[ $target == dos ]]; then
  setpriv --pdeathsig TERM tools/dosbox-run "$stage" <&0 &
else
  setpriv --pdeathsig TERM "$stage/viren-pc" --dir "$stage" --pci "$machine" launcher <&0 &
fi
child=$!
status=0
wait "$child" || status=$?
child=""
exit "$status"
