// The scenario runner: a scratch copy of dist/, viren-pc on it, the trace parsed.
#include "tests/vpc/vpc_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace vpc_runner {
namespace {

// A file that cannot be opened gives an empty string. A run that wrote no trace therefore ends up
// with no events instead of an exception.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An existing file is replaced, and binary mode keeps line ends such as CR LF exactly as the
// scenario gives them.
void WriteFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
}

// Trace strings carry bytes as code points 0-255; UTF-8 from the parser goes back to them.
std::string Bytes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // C2h and C3h are the lead bytes of code points 80h to FFh. For 8Fh the pair is C2h 8Fh: the
    // low bits of the lead give 2, shifted to 80h, and the second byte adds 0Fh. Other bytes pass
    // through unchanged.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>((c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Unhex(const std::string& hex, std::array<uint8_t, 4000>& page) {
  // Two digits make one byte. A short string fills only the start of the page, and an odd last
  // digit is ignored.
  for (size_t i = 0; i < page.size() && 2 * i + 1 < hex.size(); ++i) {
    page[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because toupper is undefined for negative values, which a plain char above
    // 7Fh can have.
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

void ParseTrace(const std::string& text, Result& result) {
  std::istringstream lines(text);
  std::vector<size_t> open;  // execs not yet ended, innermost last
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // The last argument turns exceptions off, so a line that is not valid JSON, such as one cut
    // short when a run is killed, is skipped.
    nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded()) continue;
    Event event;
    event.kind = json.value("ev", "");
    event.program = json.value("prog", "");
    event.depth = json.value("depth", 0);
    for (auto& [key, value] : json.items()) {
      if (value.is_number_integer()) event.numbers[key] = value.get<int64_t>();
      if (value.is_string()) event.texts[key] = Bytes(value.get<std::string>());
    }
    // This refers into the event, so the event may be moved away only after the last comparison.
    const std::string& kind = event.kind;
    if (kind == "exec") {
      Exec exec;
      exec.parent = event.program;
      exec.depth = event.depth;
      exec.file = event.texts["file"];
      exec.tail = event.texts["tail"];
      result.execs.push_back(exec);
      // An index is kept rather than a pointer, because a nested exec can make the list grow and
      // move its elements.
      open.push_back(result.execs.size() - 1);
    } else if (kind == "exec-end" && !open.empty()) {
      Exec& exec = result.execs[open.back()];
      open.pop_back();
      // A missing return code becomes -1 to keep it apart from a real 0. For the error and signal
      // below, a missing number reads as 0, which means none.
      exec.returnCode = static_cast<int>(event.numbers.count("rc") ? event.numbers["rc"] : -1);
      exec.error = static_cast<int>(event.numbers["error"]);
      exec.signal = static_cast<int>(event.numbers["signal"]);
    } else if (kind == "keywait" || kind == "end") {
      Screen screen;
      screen.program = event.program;
      screen.depth = event.depth;
      screen.border = static_cast<int>(event.numbers["border"]);
      screen.cursorColumn = static_cast<int>(event.numbers["column"]);
      screen.cursorRow = static_cast<int>(event.numbers["row"]);
      Unhex(json.value("page", ""), screen.page);
      if (kind == "keywait") {
        result.screens.push_back(screen);
      } else {
        result.finalScreen = screen;
        result.keysExhausted = event.numbers["keysExhausted"] != 0;
      }
    } else if (kind == "border") {
      result.borders.push_back(static_cast<int>(event.numbers["colour"]));
    } else if (kind == "out") {
      result.portWrites.push_back({event.program, static_cast<int>(event.numbers["port"]),
                                   static_cast<int>(event.numbers["value"])});
    } else if (kind == "exit") {
      result.exits.emplace_back(event.program, static_cast<int>(event.numbers["code"]));
    } else if (kind == "key") {
      result.keysRead.push_back(static_cast<int>(event.numbers["key"]));
    }
    // The page is already decoded into a screen, and a full one is 8000 hex digits, so the stored
    // event goes without it.
    event.texts.erase("page");
    result.events.push_back(std::move(event));
  }
}

}  // namespace

std::string Screen::Text(int column, int row, int length) const {
  std::string text;
  // Columns count from 1, and the text stops at the right edge: 5 characters from column 79 give
  // 2.
  for (int i = 0; i < length && column + i <= 80; ++i) text += static_cast<char>(Char(column + i, row));
  return text;
}

std::string Screen::Row(int row) const {
  std::string text = Text(1, row, 80);
  // Trailing blanks are cut and leading ones kept, so positions in the result still match columns.
  // A blank row gives an empty string.
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::vector<Exec> Result::ExecsOf(const std::string& file) const {
  std::vector<Exec> found;
  for (const Exec& exec : execs) {
    if (SameName(exec.file, file)) found.push_back(exec);
  }
  return found;
}

std::string DefaultDist() { return VIREN_HOST_DIST; }

Result Run(const Scenario& scenario) {
  // Files being written must not leak into another thread's fork: the child would
  // keep them open for writing and the program copies could not be run (ETXTBSY).
  static std::mutex preparing;
  std::unique_lock<std::mutex> lock(preparing);
  Result result;
  std::string dist = scenario.dist.empty() ? DefaultDist() : scenario.dist;
  char folderTemplate[] = "/tmp/vpc-scenario-XXXXXX";
  // mkdtemp writes the unique name into the array, so it cannot be a constant, and each run works
  // in a folder of its own.
  fs::path folder = mkdtemp(folderTemplate);
  fs::path run = folder / "run";
  fs::copy(dist, run, fs::copy_options::recursive);
  for (const std::string& program : scenario.extraPrograms) {
    fs::copy_file(program, run / fs::path(program).filename(), fs::copy_options::overwrite_existing);
  }
  // Removal comes before writing, so a path named in both lists ends up with the new contents.
  for (const std::string& path : scenario.removeFiles) fs::remove_all(run / path);
  for (const auto& [path, contents] : scenario.files) WriteFile(run / path, contents);

  // The emulator is started from dist itself, while its working folder is the scratch copy. The
  // child changes folder before execv, so dist has to be an absolute path.
  std::vector<std::string> args = {dist + "/viren-pc", "--headless", "--keys", scenario.keys,
                                   "--trace", (folder / "trace.jsonl").string()};
  // A machine description given as text takes precedence over the pci setting.
  if (!scenario.machine.empty()) {
    WriteFile(folder / "scenario.machine", scenario.machine);
    args.insert(args.end(), {"--pci", (folder / "scenario.machine").string()});
  } else {
    args.insert(args.end(), {"--pci", scenario.pci});
  }
  for (const std::string& fault : scenario.failReads) args.insert(args.end(), {"--fail-read", fault});
  if (scenario.videoMode >= 0) args.insert(args.end(), {"--video-mode", std::to_string(scenario.videoMode)});
  if (scenario.screenDump) args.push_back("--screen-dump");
  if (scenario.screenshot) args.insert(args.end(), {"--screenshot", (folder / "screen.png").string()});
  if (!scenario.tail.empty()) {
    // viren-pc's \xHH form carries every byte of the tail through argv.
    std::string escaped;
    // Even plain characters are escaped, a space as \x20, so a backslash in the tail is never read
    // as the start of an escape. An argument cannot hold a raw NUL, which makes the escape
    // necessary.
    for (unsigned char c : scenario.tail) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      escaped += hex;
    }
    args.insert(args.end(), {"--tail", escaped});
  }
  args.push_back(scenario.program);

  pid_t child = fork();
  if (child == 0) {
    // _exit leaves the test program's exit handlers and copied output buffers alone. Status 126
    // means the folder could not be entered, and 127 below that the emulator could not be started.
    if (chdir(run.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open((folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execv.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    setpgid(0, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The child now has its own copy of everything, so other threads can prepare their scenarios
  // while this one runs.
  lock.unlock();
  // Parent and child both set the group, because either may run first; the group has to exist
  // before the kill below.
  setpgid(child, child);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(scenario.timeoutSeconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      // The negative number addresses the whole process group, so processes the emulator started
      // end with it. The waitpid after it collects the child and fills the status.
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal has no exit code and gives -1, which is also what a timeout normally
  // leaves.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.trace = ReadFile(folder / "trace.jsonl");
  ParseTrace(result.trace, result);
  if (scenario.screenshot) result.screenshot = ReadFile(folder / "screen.png");
  result.output = ReadFile(folder / "stdout");
  result.errors = ReadFile(folder / "stderr");
  std::error_code ignored;
  // With an error code passed in, a failed clean-up does not throw, and the result is still
  // returned.
  fs::remove_all(folder, ignored);
  return result;
}

}  // namespace vpc_runner
