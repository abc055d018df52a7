// The DOSBox runner: a scratch case folder, the harness's case file and machine
// image, a DOSBox configuration, the run under a timeout, and the parsed log.
#include "tests/dosbox/dosbox_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "common/identity.h"
#include "machine/pci_machine.h"
#include "tools/dosharness/case_format.h"
#include "tools/viren-pc/keys.h"

#ifndef VIREN_DOS_BUILD
#error "VIREN_DOS_BUILD must name the dos build tree"
#endif

namespace dosbox {

namespace fs = std::filesystem;

namespace {

// Names both the image file in the case folder and the argument of the case file's `pci` line, so
// the two have to agree.
constexpr char kMachineImageName[] = "MACHINE.BIN";

std::string Upper(std::string text) {
  // The cast keeps bytes above 7Fh from reaching toupper as negative values, for which it is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The host path of DOS path `dosPath` under `root`: each component matched
// case-insensitively against what is there, as DOSBox does; new components as given.
fs::path Resolve(const fs::path& root, const std::string& dosPath) {
  fs::path at = root;
  std::stringstream parts(dosPath);
  std::string part;
  std::string normalised = dosPath;
  for (char& c : normalised) {
    if (c == '\\') c = '/';
  }
  // Nothing has been read from the stream yet, so it can still be refilled with the form that has
  // one kind of separator.
  parts.str(normalised);
  while (std::getline(parts, part, '/')) {
    // Skips what a leading or doubled separator leaves behind, so `\INF\\A.INF` is two components
    // under `root`.
    if (part.empty()) continue;
    fs::path next = at / part;
    std::error_code ignored;
    if (fs::is_directory(at, ignored)) {
      for (const auto& entry : fs::directory_iterator(at, ignored)) {
        if (Upper(entry.path().filename().string()) == Upper(part)) {
          next = entry.path();
          break;
        }
      }
    }
    at = next;
  }
  return at;
}

// Makes missing parent folders first. An error there is not reported by itself: the file then
// fails to open, the write does nothing and the stream state returns false.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// `bytes` is left alone when the file cannot be opened. An empty file counts as read, so an empty
// log gets as far as ParseHarnessLog, which calls it incomplete.
bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

// Fills a fixed number of digits from the right, padding with zeros and dropping higher digits
// that do not fit: Hex(0x1C0D, 4) is `1C0D`, Hex(0x1C0D, 2) is `0D`.
std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// Accepts one to eight digits, so the shifts cannot push a digit out of 32 bits. On a bad
// character `value` keeps the digits read so far, so callers must not use it after a false return.
bool ParseHex(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                                  : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// Expects exactly two digits per byte, 8000 for the 4000-byte page. Only `bytes` is written; timer
// status, border and mode are the caller's to set.
bool ParseScreenBytes(const std::string& text, Screen& screen) {
  if (text.size() != 2 * screen.bytes.size()) return false;
  for (size_t i = 0; i < screen.bytes.size(); ++i) {
    uint32_t value;
    if (!ParseHex(text.substr(2 * i, 2), value)) return false;
    screen.bytes[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// Builds the harness's case file, one keyword per line with blanks between arguments and CR LF
// line ends. The default tail gives `tail 00 0D`, and a key 1C0Dh gives `key 1C0D`. The token is
// written as hex bytes too, so any character in it fits the line format.
std::string CaseText(const DosCase& dosCase, bool withMachine) {
  std::string text = "target " + dosCase.target + "\r\ntail";
  for (uint8_t byte : dosCase.tail) text += " " + Hex(byte, 2);
  text += "\r\n";
  for (const ScriptKey& key : dosCase.keys) text += key.ctrlBreak ? "break\r\n" : "key " + Hex(key.code, 4) + "\r\n";
  if (withMachine) text += std::string("pci ") + kMachineImageName + "\r\n";
  for (const ReadFault& fault : dosCase.failReads) {
    text += "failread " + fault.path + " " + Hex(fault.offset, 8) + " " + Hex(fault.error, 4) + "\r\n";
  }
  if (dosCase.videoMode) text += "videomode " + Hex(*dosCase.videoMode, 2) + "\r\n";
  text += "screens " + Hex(static_cast<unsigned>(dosCase.screens), 2) + "\r\n";
  text += "mask";
  for (char byte : LaunchToken()) text += " " + Hex(static_cast<uint8_t>(byte), 2);
  return text + "\r\n";
}

// The `.` mounted as C: is DOSBox's current folder, so this works only because RunDosBox changes
// to the case folder before starting it. The final `exit` closes DOSBox once the harness returns;
// without it the run would sit at the prompt until the timeout.
std::string ConfText(const DosCase& dosCase) {
  return "[sdl]\noutput=surface\n"
         "[dosbox]\nmemsize=16\n"
         "[cpu]\ncore=normal\ncycles=" + dosCase.cycles + "\n"
         "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\n"
         "[autoexec]\n"
         "mount c .\n"
         "c:\n"
         "cls\n" +
         std::string(dosharness::kHarnessFileName) + "\n"
         "exit\n";
}

// Unlike a shell, this passes over empty PATH entries rather than taking them as the current
// folder.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs DOSBox in `drive` (mounted as C:) with `conf`; false with `error` set when
// it could not run or ran into the timeout.
bool RunDosBox(const fs::path& root, const fs::path& drive, const fs::path& conf, int timeoutSeconds,
               std::string& error) {
  // The child changes folder before it uses these paths, so they must be absolute. RunDosCase
  // passes paths below `/tmp`.
  const std::string home = (root / "home").string();
  const std::string output = (root / "dosbox.out").string();
  const std::string seconds = std::to_string(timeoutSeconds);
  const std::string confPath = conf.string();
  const pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  if (pid == 0) {
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test process. The parent sees the code as an exit status.
    if (chdir(drive.c_str()) != 0) _exit(126);
    setenv("HOME", home.c_str(), 1);
    // SDL's dummy drivers let DOSBox run with neither a display nor a sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // `timeout` sends TERM when the time is up and KILL five seconds later if DOSBox is still
    // there, so a run can last up to five seconds longer than `timeoutSeconds`.
    execlp("timeout", "timeout", "-k", "5", seconds.c_str(), "dosbox", "-conf", confPath.c_str(), "-noconsole",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handled by the test process interrupts the wait without the child having ended, so
    // only other errors give up.
    if (errno != EINTR) {
      error = "waitpid failed";
      return false;
    }
  }
  if (!WIFEXITED(status)) {
    error = "DOSBox was killed";
    return false;
  }
  const int code = WEXITSTATUS(status);
  // `timeout` reports 124 when TERM was enough and 137, which is 128 + 9, when it had to send
  // KILL.
  if (code == 124 || code == 137) {
    error = "DOSBox ran into the timeout of " + seconds + " s";
    return false;
  }
  if (code != 0) {
    error = "DOSBox could not run (exit status " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

}  // namespace

// Tail("/A") gives 02 2F 41 0D. The length byte counts the characters only, not itself or the
// final 0Dh. The text's length is not checked here; RunDosCase refuses a tail over 128 bytes.
std::vector<uint8_t> Tail(const std::string& text) {
  std::vector<uint8_t> tail(text.size() + 2);
  tail.front() = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), tail.begin() + 1);
  tail.back() = 0x0D;
  return tail;
}

// Stops at column 80 instead of running on into the next row: Text(79, 1, 5) returns two
// characters. Column and row must start from 1, since Char does no range check.
std::string Screen::Text(int column, int row, int length) const {
  std::string text;
  for (int i = 0; i < length && column + i <= 80; ++i) text.push_back(static_cast<char>(Char(column + i, row)));
  return text;
}

std::vector<ScriptKey> ScriptKeys(const std::string& script) {
  std::vector<uint16_t> codes;
  std::string error;
  if (!viren_pc::ParseKeyScript(script, codes, error)) throw std::invalid_argument("key script: " + error);
  std::vector<ScriptKey> keys;
  // The parser marks Ctrl-Break with a special code in its list. It becomes a flag here, which
  // CaseText writes as a `break` line rather than a key.
  for (uint16_t code : codes) keys.push_back(code == viren_pc::kCtrlBreak ? CtrlBreak() : Key(code));
  return keys;
}

std::string DosBuildDir() { return VIREN_DOS_BUILD; }

std::string LaunchToken() {
  // Copied by pointer and length, so the characters need no terminating zero.
  const ShortString token = SystemIdentityText(1);
  return std::string(reinterpret_cast<const char*>(token.Chars()), token.Length());
}

// Reports the first thing missing, build before host tools. The error_code overloads make a path
// that cannot be examined count as missing instead of throwing.
std::string MissingPrerequisite() {
  const fs::path build = DosBuildDir();
  std::error_code ignored;
  if (!fs::is_directory(build / "dist", ignored)) return "no dos build at " + build.string() + " (build the dos preset)";
  if (!fs::exists(build / "dostest" / dosharness::kHarnessFileName, ignored)) {
    return "no " + std::string(dosharness::kHarnessFileName) + " in " + (build / "dostest").string();
  }
  if (!OnPath("dosbox")) return "dosbox is not installed";
  if (!OnPath("timeout")) return "timeout is not installed";
  return "";
}

// Reads the log line by line into `result`. A malformed or unknown line stops the parse at once
// and leaves what was filled so far; an `error` line is kept and reading goes on. True needs both
// an `end` line and no error, so a log cut short by a crash is not taken for a complete one.
bool ParseHarnessLog(const std::string& log, DosResult& result) {
  std::stringstream lines(log);
  std::string line;
  bool ended = false;
  // These carry the values of a `wait` line over to the `screen` line that follows it.
  uint8_t waitTimer = 0;
  uint8_t waitBorder = 0;
  uint8_t waitMode = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::stringstream words(line);
    std::string keyword;
    words >> keyword;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    std::vector<uint32_t> numbers;
    for (const std::string& arg : args) {
      uint32_t value = 0;
      // Every argument is converted in advance, and one that is not hex becomes 0. The long
      // argument of a screen line also ends up as 0 here, and its text is parsed separately from
      // `args`.
      numbers.push_back(ParseHex(arg, value) ? value : 0);
    }
    auto bad = [&](const char* why) {
      // Cut to 80 characters because a screen line holds 8000 digits.
      result.error = std::string("harness log: ") + why + ": " + line.substr(0, 80);
      return false;
    };
    if (keyword == "harness" || keyword.empty()) {
      continue;
    } else if (keyword == "wait") {
      if (args.size() != 4) return bad("bad wait");
      // Counted on the `wait` line, not with the screen, so waits whose screen the harness did not
      // keep still count.
      ++result.keyWaits;
      waitTimer = static_cast<uint8_t>(numbers[1]);
      waitBorder = static_cast<uint8_t>(numbers[2]);
      waitMode = static_cast<uint8_t>(numbers[3]);
    } else if (keyword == "screen") {
      if (args.size() != 2) return bad("bad screen");
      Screen screen;
      if (!ParseScreenBytes(args[1], screen)) return bad("bad screen bytes");
      // The wait line just before holds this screen's timer, border and mode.
      screen.timerStatus = waitTimer;
      screen.border = waitBorder;
      screen.videoMode = waitMode;
      result.screens.push_back(screen);
    } else if (keyword == "key" || keyword == "break") {
      continue;
    } else if (keyword == "exhausted" || keyword == "exhausted-peek") {
      result.keysExhausted = true;
    } else if (keyword == "border") {
      if (args.size() != 1) return bad("bad border");
      result.borders.push_back(static_cast<uint8_t>(numbers[0]));
    } else if (keyword == "forced") {
      result.forced = true;
    } else if (keyword == "exec-error") {
      if (args.size() != 1) return bad("bad exec-error");
      result.execFailed = true;
      result.execError = static_cast<uint16_t>(numbers[0]);
    } else if (keyword == "return") {
      if (args.size() != 1) return bad("bad return");
      result.returnCode = static_cast<uint16_t>(numbers[0]);
    } else if (keyword == "final-timer") {
      if (args.size() != 1) return bad("bad final-timer");
      // The timer, mode and page of the final screen come on separate lines. Each sets only its
      // own part of `finalScreen`, so their order does not matter.
      result.finalScreen.timerStatus = static_cast<uint8_t>(numbers[0]);
    } else if (keyword == "start-mode") {
      if (args.size() != 1) return bad("bad start-mode");
      result.startMode = static_cast<uint8_t>(numbers[0]);
    } else if (keyword == "final-mode") {
      if (args.size() != 1) return bad("bad final-mode");
      result.finalScreen.videoMode = static_cast<uint8_t>(numbers[0]);
    } else if (keyword == "final-screen") {
      if (args.size() != 1 || !ParseScreenBytes(args[0], result.finalScreen)) return bad("bad final-screen");
    } else if (keyword == "vector") {
      if (args.size() != 3) return bad("bad vector");
      // The two addresses stay 32 bits wide, as segment and offset share one number: F000:1234 is
      // F0001234.
      result.changedVectors.push_back({static_cast<uint8_t>(numbers[0]), numbers[1], numbers[2]});
    } else if (keyword == "memory") {
      if (args.size() != 2) return bad("bad memory");
      result.memoryBefore = static_cast<uint16_t>(numbers[0]);
      result.memoryAfter = static_cast<uint16_t>(numbers[1]);
    } else if (keyword == "dropped-screens" || keyword == "dropped-borders") {
      continue;
    } else if (keyword == "error") {
      result.error = "harness: " + line.substr(6);
    } else if (keyword == "end") {
      ended = true;
    } else {
      return bad("unknown line");
    }
  }
  if (!ended) {
    // An error the harness reported itself says more than the missing `end`, so it is not
    // overwritten.
    if (result.error.empty()) result.error = "harness log is incomplete";
    return false;
  }
  return result.error.empty();
}

// Checks the case, builds the scratch folder, runs DOSBox and parses the log. Failures come back
// in `error` with `completed` false. The limits are checked before the folder is made, so a
// refused case leaves nothing on disk.
DosResult RunDosCase(const DosCase& dosCase) {
  DosResult result;
  if (std::string missing = MissingPrerequisite(); !missing.empty()) {
    result.error = missing;
    return result;
  }
  if (dosCase.tail.empty() || dosCase.tail.size() > 128) {
    result.error = "a command tail is 1 to 128 bytes (length byte, at most 126 characters, 0Dh)";
    return result;
  }
  if (dosCase.failReads.size() > 4) {
    result.error = "the harness serves at most four read faults";
    return result;
  }
  for (const ReadFault& fault : dosCase.failReads) {
    // The path is one word on a `failread` line, so a blank or line break in it would shift the
    // offset and error code that follow.
    if (fault.path.empty() || fault.path.size() > 63 || fault.path.find_first_of(" \t\r\n#") != std::string::npos) {
      result.error = "a read fault's path is 1 to 63 characters without blanks: " + fault.path;
      return result;
    }
  }
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array. The unique
  // name is what keeps parallel runs apart.
  char pattern[] = "/tmp/viren-dosbox-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    result.error = "cannot make a scratch folder";
    return result;
  }
  const fs::path root = pattern;
  // Only this subfolder becomes drive C:. The configuration, HOME and DOSBox's output stay beside
  // it, where the DOS program does not see them.
  const fs::path drive = root / "c";
  result.folder = root.string();
  const fs::path build = DosBuildDir();
  std::error_code failure;
  fs::create_directories(drive, failure);
  fs::create_directories(root / "home", failure);
  fs::copy(build / "dist", drive, fs::copy_options::recursive, failure);
  if (failure) {
    result.error = "cannot copy the dos distribution folder: " + failure.message();
    return result;
  }
  std::vector<std::string> images = dosCase.testImages;
  // The harness is copied last, so it replaces a test image or distribution file of the same name.
  images.push_back(dosharness::kHarnessFileName);
  for (const std::string& image : images) {
    fs::copy_file(build / "dostest" / image, Resolve(drive, image), fs::copy_options::overwrite_existing, failure);
    if (failure) {
      result.error = "cannot copy " + image + ": " + failure.message();
      return result;
    }
  }
  // Deletions come before the case's files, so a path named in both ends up with the new contents.
  // Deleting something absent is no error.
  for (const std::string& path : dosCase.deleted) fs::remove_all(Resolve(drive, path), failure);
  for (const auto& [path, bytes] : dosCase.files) {
    if (!WriteFile(Resolve(drive, path), bytes)) {
      result.error = "cannot write " + path;
      return result;
    }
  }
  if (dosCase.machine) {
    machine::PciMachine machine;
    std::string error;
    if (!machine::ParsePciMachine(*dosCase.machine, machine, error)) {
      result.error = "machine description: " + error;
      return result;
    }
    const std::vector<uint8_t> image = machine::PciMachineImage(machine);
    // Checked here so that an oversized description is reported as such, before DOSBox is started.
    if (image.size() > dosharness::kPciMaxImageBytes) {
      result.error = "machine description has too many devices for the harness";
      return result;
    }
    WriteFile(Resolve(drive, kMachineImageName), std::string(image.begin(), image.end()));
  }
  // Written after the case's own files, so one of the same name cannot replace it. The `pci` line
  // appears under the same condition as the image above; one without the other would not work.
  WriteFile(Resolve(drive, dosharness::kCaseFileName), CaseText(dosCase, dosCase.machine.has_value()));
  const fs::path conf = root / "dosbox.conf";
  WriteFile(conf, ConfText(dosCase));

  std::string error;
  // After a failed or timed-out run the log is not read, so `log` stays empty and the error is the
  // one from RunDosBox.
  if (!RunDosBox(root, drive, conf, dosCase.timeoutSeconds, error)) {
    result.error = error;
  } else if (!ReadFile(Resolve(drive, dosharness::kLogFileName), result.log)) {
    result.error = "the harness wrote no log";
  } else {
    result.completed = ParseHarnessLog(result.log, result);
  }
  // `folder` still holds the path after the removal; it leads somewhere only when the variable is
  // set, whatever its value.
  if (std::getenv("VIREN_DOSBOX_KEEP") == nullptr) fs::remove_all(root, failure);
  return result;
}

// All cases are started, each on its own thread, before the first result is awaited. Collecting
// the futures in the order they were made gives case order whichever run ends first.
std::vector<DosResult> RunDosCases(const std::vector<DosCase>& cases) {
  std::vector<std::future<DosResult>> runs;
  for (const DosCase& dosCase : cases) runs.push_back(std::async(std::launch::async, RunDosCase, dosCase));
  std::vector<DosResult> results;
  for (auto& run : runs) results.push_back(run.get());
  return results;
}

}  // namespace dosbox
