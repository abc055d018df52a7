# The command line and the ends of every script of the system (docs/commands.md):
# options from one table, --help and --version before any work, a usage error in one
# form with exit status 2, input files checked, progress lines that fit the
# terminal, and children and scratch folders that go however the script ends.
#
#   source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../scripts/lib/command.sh"
#   command_tool tools/make-disk          # how the user calls it; TOOL is its last word
#   usage() { cat <<'USAGE' ... USAGE; }  # the help text, at most 80 columns
#   command_options --force --inf=FILE --dist=DIR --fail-read=SPEC... --lang=LANGUAGE
#   command_positional 1 1 OUTPUT.img     # at least 1, at most 1 word (-1: any number)
#   command_parse "$@"
#   command_given --force && ...; "${command_value[--inf]}"; "${command_args[@]}"
#
# A value is FILE (checked to be a readable file, made absolute), DIR (an existing
# folder, made absolute) or any other word (as given); NAME=META... may be repeated
# and collects its values, one a line, in command_value[NAME].

VIREN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command_name=""
command_call=""
declare -A command_kind=() command_value=() command_count=()
command_args=()
command_min=0
command_max=0
command_words=""
command_unknown_hint=""  # said after "unknown option -x", where a command passes options on

# The system's version, from the one place it is written (the project's CMakeLists).
command_version() {
  sed -n 's/^project(viren VERSION \([0-9.]*\).*/\1/p' "$VIREN_ROOT/CMakeLists.txt"
}

command_tool() {
  command_call=$1
  command_name=${1##*/}
}

command_say() { echo "$command_name: $*" >&2; }

# A usage error: one line saying what was wrong and what would be right, then where
# to look; exit status 2, before any work.
command_usage_error() {
  command_say "$*"
  command_say "see $command_call --help"
  exit 2
}

# A failure of the work itself (the reason on standard error): exit status 1.
command_fail() {
  command_say "$*"
  exit 1
}

command_options() {
  local spec
  for spec; do
    if [[ "$spec" == *=* ]]; then
      command_kind[${spec%%=*}]=${spec#*=}
    else
      command_kind[$spec]=flag
    fi
  done
}

# The options of a help text's option lines ("  --name META  what", "  --name  what"):
# for a command whose options are read by a program of the build, so that the
# script checks the command line before it builds that program.
command_options_from_help() {
  local line name meta
  while IFS= read -r line; do
    [[ "$line" =~ ^\ +(-h,\ )?(--[a-z][a-z0-9-]*)(\ ([A-Z][^ ]*))?(\ \ |$) ]] || continue
    name=${BASH_REMATCH[2]} meta=${BASH_REMATCH[4]}
    [[ "$name" != --help && "$name" != --version ]] || continue
    command_options "$name${meta:+=$meta}"
  done <"$1"
}

command_positional() {
  command_min=$1 command_max=$2 command_words=$3
}

command_given() { [[ -n "${command_count[$1]:-}" ]]; }

# Two options of which one at most may be given.
command_exclusive() {
  if command_given "$1" && command_given "$2"; then
    command_usage_error "$1 and $2 exclude each other: give one of them"
  fi
}

# An input file, refused unless it is a file that can be read; prints it absolute.
command_input_file() {
  local what=$1 file=$2
  [[ -e "$file" ]] || command_usage_error "$what: no file $file"
  [[ ! -d "$file" ]] || command_usage_error "$what: $file is a folder, not a file"
  [[ -f "$file" && -r "$file" ]] || command_usage_error "$what: cannot read $file"
  realpath -- "$file"
}

# An input folder, refused unless it is one; prints it absolute.
command_input_folder() {
  local what=$1 folder=$2
  [[ -e "$folder" ]] || command_usage_error "$what: no folder $folder"
  [[ -d "$folder" ]] || command_usage_error "$what: $folder is not a folder"
  [[ -r "$folder" && -x "$folder" ]] || command_usage_error "$what: cannot read $folder"
  realpath -- "$folder"
}

command_set_value() {
  local name=$1 value=$2 meta=${command_kind[$1]}
  [[ -n "$value" ]] || command_usage_error "$name needs ${meta%...}, not an empty word"
  if [[ "$meta" != *... ]] && command_given "$name"; then
    command_usage_error "$name given twice: give it once"
  fi
  case "${meta%...}" in
    FILE) value=$(command_input_file "$name" "$value") || exit ;;
    DIR) value=$(command_input_folder "$name" "$value") || exit ;;
  esac
  command_count[$name]=$((${command_count[$name]:-0} + 1))
  if [[ "$meta" == *... && -n "${command_value[$name]:-}" ]]; then
    command_value[$name]+=$'\n'$value
  else
    command_value[$name]=$value
  fi
}

# Reads the command line by the table; ends the script for --help, --version and
# any usage error. Words after -- are positional, whatever they look like.
command_parse() {
  local word name meta
  while (($#)); do
    word=$1
    shift
    case "$word" in
      -h | --help) usage; exit 0 ;;
      --version) echo "$command_name (System VIREN $(command_version))"; exit 0 ;;
      --) command_args+=("$@"); break ;;
      --*=*)
        name=${word%%=*}
        case "$name" in
          --help | --version) command_usage_error "$name takes no value" ;;
        esac
        meta=${command_kind[$name]:-}
        [[ -n "$meta" ]] || command_usage_error "unknown option $name"
        [[ "$meta" != flag ]] || command_usage_error "$name takes no value"
        command_set_value "$name" "${word#*=}"
        ;;
      -?*)
        meta=${command_kind[$word]:-}
        [[ -n "$meta" ]] || command_usage_error "unknown option $word${command_unknown_hint:+ ($command_unknown_hint)}"
        if [[ "$meta" == flag ]]; then
          command_count[$word]=1
        else
          (($#)) || command_usage_error "$word needs ${meta%...}"
          # An option's shape: -x or --x ("-,Esc", the minus key then Esc, is a value).
          [[ ! "$1" =~ ^-(-|[A-Za-z]) ]] ||
            command_usage_error "$word needs ${meta%...}, not the option $1 (a value that starts with - goes as $word=VALUE)"
          command_set_value "$word" "$1"
          shift
        fi
        ;;
      *) command_args+=("$word") ;;
    esac
  done
  local count=${#command_args[@]}
  if ((command_max >= 0 && count > command_max)); then
    if ((command_max == 0)); then
      command_usage_error "takes no arguments, not '${command_args[0]}'"
    fi
    command_usage_error "at most $command_words, not also '${command_args[command_max]}'"
  fi
  ((count >= command_min)) || command_usage_error "needs $command_words"
}

# --- how the script ends ------------------------------------------------------

command_scratch_root=""
command_child=""
command_exit_hooks=()
command_temporary_files=()

# FUNCTION runs when the script ends, however it ends (but SIGKILL): after its
# child has ended, before the scratch folder goes.
command_at_exit() { command_exit_hooks+=("$1"); }

command_finish() {
  local hook
  # Each step may fail (set -e holds in an EXIT trap too): the exit status stays the one
  # the script ends with.
  if [[ -n "$command_child" ]]; then
    kill -TERM "$command_child" 2>/dev/null || true
    wait "$command_child" 2>/dev/null || true
  fi
  for hook in "${command_exit_hooks[@]}"; do "$hook" || true; done
  ((${#command_temporary_files[@]} == 0)) || rm -f -- "${command_temporary_files[@]}" || true
  [[ -z "$command_scratch_root" ]] || rm -rf -- "$command_scratch_root" || true
}

# A signal to the script ends it at once with 128 + N: the child first, then the
# exit hooks and the scratch folder.
command_stop() {
  trap - HUP INT TERM
  exit "$1"
}

command_watch_ends() {
  trap command_finish EXIT
  trap 'command_stop 129' HUP
  trap 'command_stop 130' INT
  trap 'command_stop 143' TERM
}
command_watch_ends

# A scratch folder of this run (in PARENT, default $TMPDIR or /tmp), in VAR. It is
# removed when the script ends, and when it is killed outright: a watcher removes
# it once nothing holds the other end of its pipe any more (the script and every
# child inherit that end; children run by command_run end with the script).
command_scratch() {
  local var=$1 parent=${2:-${TMPDIR:-/tmp}} folder
  mkdir -p -- "$parent"
  folder=$(mktemp -d "$parent/$command_name-XXXXXX") || command_fail "cannot make a scratch folder in $parent"
  [[ -n "$command_scratch_root" ]] || command_scratch_root=$folder
  exec {command_watch_fd}> >(exec >/dev/null 2>&1; trap '' INT TERM HUP QUIT; cat; rm -rf -- "$folder")
  printf -v "$var" %s "$folder"
}

# A new file in FOLDER (e.g. an output's, to be renamed into place when complete),
# in VAR. While it is still there it is removed when the script ends, and when it
# is killed outright (a watcher as for command_scratch).
command_temporary_file() {
  local var=$1 folder=$2 file
  file=$(mktemp "$folder/.$command_name.XXXXXX") || command_fail "cannot write in $folder"
  exec {command_watch_fd}> >(exec >/dev/null 2>&1; trap '' INT TERM HUP QUIT; cat; rm -f -- "$file")
  command_temporary_files+=("$file")
  printf -v "$var" %s "$file"
}

# Runs COMMAND as the script's child, which ends with the script however it ends
# (even outright: it gets SIGTERM when its parent goes), keeping standard input.
# Its exit status is the command's; a signal to the script ends it at once.
command_run() {
  local status=0
  setpriv --pdeathsig TERM "$@" <&0 &
  command_child=$!
  wait "$command_child" || status=$?
  command_child=""
  return "$status"
}

# --- progress -----------------------------------------------------------------

# The width of the terminal on standard error, or $COLUMNS, or 80.
command_columns() {
  local size
  size=$(stty size <&2 2>/dev/null) && [[ "${size#* }" =~ ^[1-9][0-9]*$ ]] && { echo "${size#* }"; return; }
  [[ "${COLUMNS:-}" =~ ^[1-9][0-9]*$ ]] && { echo "$COLUMNS"; return; }
  echo 80
}

# One line written over the last on the terminal, cut to fit its width so that it
# never wraps (a wrapped line cannot be written over).
command_progress() {
  local text="$command_name: $*" width
  width=$(($(command_columns) - 1))
  ((width > 0)) || width=1
  printf '\r%s\033[K' "${text:0:width}" >&2
}

# One step of a build: says what it does, shows the build's progress on one line
# while standard error is a terminal, keeps the build's output out of sight and
# shows its end when the step fails. The status is the command's.
command_step() {
  local what=$1 log status line percent=-1
  shift
  log=$(mktemp)
  if [[ -t 2 ]]; then
    command_progress "$what"
    # make's "[ 45%]" marks, each written over the last.
    "$@" 2>&1 | tee "$log" | while IFS= read -r line; do
      if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]] && ((BASH_REMATCH[1] != percent)); then
        percent=${BASH_REMATCH[1]}
        command_progress "$what [$(printf '%3d' "$percent")%]"
      fi
    done
    status=${PIPESTATUS[0]}
    printf '\r\033[K%s: %s\n' "$command_name" "$what" >&2
  else
    command_say "$what"
    status=0
    "$@" >"$log" 2>&1 || status=$?
  fi
  if ((status != 0)); then
    tail -n 30 "$log" >&2
    command_say "$what failed (above)"
  fi
  rm -f "$log"
  return "$status"
}
