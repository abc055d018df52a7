#!/usr/bin/env bash
# Runs System VIREN: builds what the run needs, then starts the launcher on the
# virtual PC in this terminal (or the DOS build in DOSBox).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$root/scripts/lib/command.sh"

usage() {
  cat <<'USAGE'
usage: ./run.sh [OPTION]...

Builds what the run needs, then starts the launcher on the virtual PC in this
terminal, on a machine that has the system's controller.

  --plain          an ordinary machine without the system's controller
  --host-pci       this computer's own PCI devices
  --dosbox         the real DOS build in DOSBox, in a window (needs a display)
  --keys SCRIPT    run headless: type SCRIPT at the key waits (as viren-pc
                   --keys takes it, e.g. "Down,Enter"); the page is not drawn,
                   a summary of the run goes to standard error
  --lang LANGUAGE  the start menu's language for this run: english or russian
  --inf FILE       the settings file (INF\test.inf) for this run
  --pcidat FILE    the PCI name database (DATA\PCI.DAT) for this run
  --full-pcidat    a name database of every device of the public PCI ID list
                   (scripts/full-pcidat builds it once with tools/pcidat)
  --build DIR      the programs of the build tree DIR (build/host-asan, say) as
                   they are: nothing is built
  -h, --help       show this text
  --version        show the system's version

Options with a value take it as --inf FILE or --inf=FILE. Paths are taken from
the folder run.sh was started in. Without --keys or --dosbox, standard input and
output must be the terminal the page is drawn on.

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

command_tool ./run.sh
command_options --plain --host-pci --dosbox --keys=SCRIPT --lang=LANGUAGE --inf=FILE --pcidat=FILE \
  --full-pcidat --build=DIR
command_positional 0 0 ""
command_parse "$@"
command_exclusive --plain --host-pci
command_exclusive --pcidat --full-pcidat
command_exclusive --dosbox --keys
machine="$root/testbed/pci_descriptions/demo-controller.pci"
! command_given --plain || machine="$root/testbed/pci_descriptions/demo-plain.pci"
! command_given --host-pci || machine=host
target=host
! command_given --dosbox || target=dos
lang=${command_value[--lang]:-}
[[ -z "$lang" || "$lang" == english || "$lang" == russian ]] ||
  command_usage_error "--lang needs english or russian, not '$lang'"
inf=${command_value[--inf]:-}
pcidat=${command_value[--pcidat]:-}
full=false
! command_given --full-pcidat || full=true
keys=${command_value[--keys]:-}
cd "$root"

# What the run will be shown on is checked before anything is built.
headless_hint="run headless with --keys SCRIPT (see ./run.sh --help)"
if [[ $target == dos ]]; then
  why=$(tools/dosbox-run --check-display 2>&1) || command_usage_error "${why#dosbox-run: }"
elif [[ -z "$keys" ]]; then
  if [[ ! -t 0 || ! -t 1 ]]; then
    what="standard input"
    [[ -t 0 ]] && what="standard output"
    command_usage_error "the page needs a terminal and $what is not one; $headless_hint"
  elif ! tput cup 0 0 >/dev/null 2>&1; then
    command_usage_error "this terminal (TERM=${TERM:-}) cannot show the page: it cannot place" \
      "the cursor; use a terminal that can (TERM=xterm-256color ./run.sh) or $headless_hint"
  fi
fi

# A Ctrl-\ typed while the build runs must not kill it: the terminal would send
# SIGQUIT to make and the compilers (cmake gives them default signal handling, so
# ignoring it here is not enough). The terminal sends no SIGQUIT meanwhile, and
# what was typed is dropped before the virtual PC starts, where Ctrl-\ is Ctrl-Break.
tty=false
if [[ -t 0 ]]; then
  tty=true
  modes=$(stty -g)
  stty quit undef
fi
# The terminal back as it was when the run's program did not put it back itself (it
# was killed outright): modes, the normal screen, a visible cursor, plain colours.
give_back_terminal() {
  $tty || return 0
  [[ "$(stty -g)" != "$modes" ]] || return 0
  stty "$modes"
  { tput sgr0; tput cnorm; tput rmcup; } 2>/dev/null || true
}
command_at_exit give_back_terminal

if [[ -n "${command_value[--build]:-}" ]]; then
  build=${command_value[--build]}
  [[ -d "$build/dist" ]] || command_usage_error "--build: no dist folder in $build: build it first"
else
  scripts/setup-machine >&2
  build=$root/build/$target
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    command_step "configuring build/$target (once)" cmake --preset "$target" || exit 1
  fi
  command_step "building the $target programs in build/$target" \
    cmake --build --preset "$target" -j "$(nproc)" --target installation || exit 1
fi
if $full; then
  pcidat=$(scripts/full-pcidat) || exit 1
fi
if $tty; then
  stty "$modes"
  perl -MPOSIX -e 'POSIX::tcflush(0, POSIX::TCIFLUSH)'
fi

# This run's installation: the build's, with the files of the command line, beside
# the build tree (build/run/); the watcher removes it however run.sh ends.
command_scratch stage "$(dirname "$build")/run"
cp -r "$build/dist/." "$stage/"
[[ -z "$inf" ]] || cp "$inf" "$stage/INF/test.inf"
[[ -z "$pcidat" ]] || cp "$pcidat" "$stage/DATA/PCI.DAT"
if [[ -n "$lang" ]]; then
  # The last language line of the file wins; text after a Ctrl-Z is not read.
  VIREN_LANG=$lang perl -0777 -pi -e \
    's/\x1a.*\z//s; $_ .= "\r\n" if length && !/\r\n?\z/; $_ .= "language=[$ENV{VIREN_LANG}]\r\n"' \
    "$stage/INF/test.inf"
fi

# The run is run.sh's child, so that a signal to run.sh is acted on at once; it
# keeps the terminal as its input, and it ends with run.sh, even when run.sh is
# killed outright.
status=0
if [[ $target == dos ]]; then
  command_run tools/dosbox-run "$stage" || status=$?
elif [[ -n "$keys" ]]; then
  command_run "$stage/viren-pc" --dir "$stage" --pci "$machine" --keys "$keys" launcher || status=$?
else
  command_run "$stage/viren-pc" --dir "$stage" --pci "$machine" launcher || status=$?
fi
exit "$status"
