// viren-pc's terminal view as a user sees it, in tmux: the page at each terminal
// size and after a resize, the keys of the README, and the terminal given back as
// it was on every way out.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testbed/run/files.h"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;
using run::ReadFile;
using test_support::RunCommand;
using test_support::ShellQuoted;

const std::string kDist = VIREN_HOST_DIST;
const std::string kSource = VIREN_SOURCE_DIR;


// The build tree ctest runs in (host or host-asan): run.sh runs its programs as they
// are, building nothing, so that the suite tests this tree and its cases run side by
// side.
const fs::path kBuild = fs::path(kDist).parent_path();
const std::string kRunScript = ShellQuoted(kSource + "/run.sh") + " --build " + ShellQuoted(kBuild.string());

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// One viren-pc run in a tmux pane of its own server, in a scratch copy of dist/.
// The pane's shell notes the terminal modes before and after, viren-pc's pid and
// its exit status, then stays, so that the pane can be read after the end.
class TmuxRun {
 public:
  // viren-pc with `arguments`, or `program` (a command line) instead of ./viren-pc.
  // With `settle`, the modes after are noted only once Settled() says so: when what
  // the program left behind has had its chance to end.
  TmuxRun(int columns, int rows, const std::string& arguments, const std::string& program = "./viren-pc",
          bool settle = false) {
    static int count = 0;
    folder_ = run::ScratchFolder("viren-tmux");
    fs::copy(kDist, folder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(VPC_PROBE, folder_ / "vpcprobe", fs::copy_options::overwrite_existing);
    socket_ = "viren-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    std::ofstream(folder_ / "pane.sh")
        << "cd " << ShellQuoted(folder_.string()) << "\n"
        << "stty -g > before\n"
        << "sh -c 'echo $$ > pid; exec " << program << " " << arguments << "' 2> stderr\n"
        << "echo $? > rc.part && mv rc.part rc\n"
        << (settle ? "while [ ! -e settled ]; do sleep 0.05; done\n" : "")
        << "stty -g > after\n"
        << "exec sleep 600\n";
    Tmux("-f /dev/null new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         ShellQuoted("sh " + (folder_ / "pane.sh").string()));
  }
  ~TmuxRun() {
    Tmux("kill-server");
    run::RemoveScratchFolder(folder_);
  }

  std::string Tmux(const std::string& command) const {
    return RunCommand("tmux -u -L " + socket_ + " " + command + " 2>/dev/null").output;
  }
  void Keys(const std::vector<std::string>& keys) const {
    for (const std::string& key : keys) Tmux("send-keys -t t " + ShellQuoted(key));
  }
  void Resize(int columns, int rows) const {
    Tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  std::vector<std::string> Screen() const { return Lines(Tmux("capture-pane -p -t t")); }
  std::vector<std::string> ColouredScreen() const { return Lines(Tmux("capture-pane -p -e -t t")); }
  std::string Display(const std::string& format) const {
    std::string out = Tmux("display-message -p -t t " + ShellQuoted(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  bool ScreenHas(const std::string& text) const {
    for (const std::string& line : Screen()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool MenuShown() const { return WaitFor([&] { return ScreenHas("Выход из программы"); }); }

  // viren-pc's exit status, -1 when it has not ended in time.
  int Status() const {
    if (!WaitFor([&] { return fs::exists(folder_ / "rc"); })) return -1;
    return std::stoi(ReadFile(folder_ / "rc"));
  }
  pid_t Pid() const {
    WaitFor([&] { return !ReadFile(folder_ / "pid").empty(); });
    return static_cast<pid_t>(std::stol(ReadFile(folder_ / "pid")));
  }
  std::string File(const std::string& name) const { return ReadFile(folder_ / name); }
  void Settled() const { std::ofstream(folder_ / "settled"); }
  const fs::path& Folder() const { return folder_; }

  // The exit code of the first run of `program`, from the trace; -1 before it ended.
  int ExitCode(const std::string& program) const {
    for (const std::string& line : Lines(File("trace.jsonl"))) {
      const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
      if (event.is_discarded() || event.value("ev", "") != "exec-end" || event.value("file", "") != program) continue;
      return event.value("code", -1);
    }
    return -1;
  }

  // Programs still running in the run folder.
  int ProgramsLeft() const {
    int left = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      std::error_code error;
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
      if (!error && cwd == folder_) ++left;
    }
    return left;
  }

 private:
  fs::path folder_;
  std::string socket_;
};

std::string Description(const char* name) { return ShellQuoted(kSource + "/testbed/pci_descriptions/" + name); }

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  }
};

// The page's rows on the pane: the rows that hold the menu's background pattern.
std::vector<int> PatternRows(const std::vector<std::string>& screen) {
  std::vector<int> rows;
  for (size_t row = 0; row < screen.size(); ++row) {
    if (screen[row].find("░") != std::string::npos) rows.push_back(static_cast<int>(row));
  }
  return rows;
}

// The column (in characters) where the pattern starts on a row.
int PatternColumn(const std::string& line) {
  int column = 0;
  for (char c : line) {
    if (c != ' ') break;
    ++column;
  }
  return column;
}

TEST_F(TerminalTest, EachSizeShowsTheFramedPageTheBarePageOrTheSizeNeeded) {
  TmuxRun run(82, 27, "--pci " + Description("demo-plain.pci"));
  ASSERT_TRUE(run.MenuShown()) << run.File("stderr");
  struct Case {
    int columns, rows;
    bool page;
    bool frame;
    int left, top;  // the page's first cell, centred
  };
  const Case cases[] = {
      {82, 27, true, true, 1, 1}, {80, 25, true, false, 0, 0}, {80, 24, false, false, 0, 0},
      {40, 10, false, false, 0, 0}, {81, 26, true, false, 0, 0}, {120, 40, true, true, 20, 7},
      {82, 27, true, true, 1, 1},
  };
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    run.Resize(c.columns, c.rows);
    ASSERT_TRUE(WaitFor([&] { return run.Display("#{pane_width}x#{pane_height}") == size; })) << size;
    if (!c.page) {
      ASSERT_TRUE(WaitFor([&] { return run.ScreenHas("is " + size); })) << size;
      std::vector<std::string> screen = run.Screen();
      int written = 0;
      for (const std::string& line : screen) written += line.find_first_not_of(' ') != std::string::npos;
      EXPECT_EQ(written, 1) << size << ": one line, no picture";
      EXPECT_NE(screen[0].find("80x25"), std::string::npos) << size;
      continue;
    }
    ASSERT_TRUE(WaitFor([&] {
      std::vector<int> rows = PatternRows(run.Screen());
      return rows.size() == 25 && rows.front() == c.top;
    })) << size;
    const std::vector<std::string> screen = run.Screen();
    EXPECT_EQ(PatternColumn(screen[c.top]), c.left) << size;
    EXPECT_EQ(PatternColumn(screen[c.top + 24]), c.left) << size;
    // The frame: the row above the page is drawn in the border colour, blue while
    // the menu is shown (tmux's capture leaves out the colour of the row below, the
    // same as the row before it). Without a frame the page is not moved in.
    const std::vector<std::string> coloured = run.ColouredScreen();
    if (c.frame) {
      EXPECT_NE(coloured[c.top - 1].find("\x1b[44m"), std::string::npos) << size << ": " << coloured[c.top - 1];
      EXPECT_LT(c.top + 25, c.rows) << size;
    } else {
      EXPECT_EQ(c.top, 0) << size;
    }
  }
  run.Keys({"Escape"});
  EXPECT_EQ(run.Status(), 0);
}

// Keys typed while the terminal is too small for the page act on nothing: after the
// resize the menu is as it was (Down and Enter would have started selection 8).
TEST_F(TerminalTest, KeysTypedWhileThePageIsHiddenAreDropped) {
  TmuxRun run(90, 30, "--pci " + Description("demo-plain.pci") + " --trace trace.jsonl");
  ASSERT_TRUE(run.MenuShown()) << run.File("stderr");
  run.Resize(80, 24);
  ASSERT_TRUE(WaitFor([&] { return run.ScreenHas("is 80x24"); })) << run.Tmux("capture-pane -p -t t");
  run.Keys({"Down", "Enter"});
  run.Resize(90, 30);
  ASSERT_TRUE(run.MenuShown());
  run.Keys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return run.ExitCode("START.DLL") >= 0; }));
  EXPECT_EQ(run.ExitCode("START.DLL"), 0) << "a key typed while the page was hidden reached the menu";
  EXPECT_EQ(run.Status(), 0) << run.File("stderr");
}

struct KeyCase {
  const char* name;
  const char* pci;
  std::vector<std::string> keys;  // tmux key names
  int menuCode;                   // START.DLL's exit code
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeysTest : public TerminalTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeysTest, ReachTheStartMenu) {
  const KeyCase& c = GetParam();
  TmuxRun run(90, 30, "--pci " + Description(c.pci) + " --trace trace.jsonl");
  ASSERT_TRUE(run.MenuShown()) << run.File("stderr");
  run.Keys(c.keys);
  ASSERT_TRUE(WaitFor([&] { return run.ExitCode("START.DLL") >= 0; })) << c.name;
  EXPECT_EQ(run.ExitCode("START.DLL"), c.menuCode) << c.name;
  // VIRMAIN.DLL, started for every other code, waits for a key of its own.
  if (c.menuCode != 0 && c.menuCode != 9) {
    ASSERT_TRUE(WaitFor([&] { return run.ScreenHas("Press any key"); })) << c.name;
    run.Keys({"Enter"});
  }
  EXPECT_EQ(run.Status(), 0) << c.name << ": " << run.File("stderr");
}

INSTANTIATE_TEST_SUITE_P(
    Readme, KeysTest,
    testing::Values(KeyCase{"EnterStartsLine1", "demo-plain.pci", {"Enter"}, 1},
                    KeyCase{"DownThenEnter", "demo-plain.pci", {"Down", "Enter"}, 8},
                    KeyCase{"UpThreeTimes", "demo-plain.pci", {"Up", "Up", "Up", "Enter"}, 7},
                    KeyCase{"Key1", "demo-plain.pci", {"1"}, 1},
                    KeyCase{"Key2", "demo-plain.pci", {"2"}, 2},
                    KeyCase{"Esc", "demo-plain.pci", {"Escape"}, 0},
                    KeyCase{"AltX", "demo-plain.pci", {"M-x"}, 0},
                    KeyCase{"CtrlBackslashIsCtrlBreak", "demo-plain.pci", {"C-\\"}, 255},
                    KeyCase{"HelpKeysDoNothing", "demo-plain.pci",
                            {"F1", "F10", "PPage", "NPage", "Space", "Left", "Right", "Enter"}, 1},
                    KeyCase{"ControllerEnter", "demo-controller.pci", {"Enter"}, 8},
                    KeyCase{"ControllerKey2", "demo-controller.pci", {"2"}, 9}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Every key the README lists, typed into the terminal, as the BIOS code a program
// reads (the probe writes each code it takes on a row of its own).
TEST_F(TerminalTest, TerminalKeysBecomeBiosKeys) {
  struct Case {
    std::vector<std::string> tmux;  // one key, as tmux send-keys names it
    const char* code;
  };
  const Case cases[] = {
      {{"Up"}, "4800"},     {{"Down"}, "5000"},    {{"Left"}, "4B00"},   {{"Right"}, "4D00"},
      {{"PPage"}, "4900"},  {{"NPage"}, "5100"},   {{"Home"}, "4700"},   {{"End"}, "4F00"},
      {{"IC"}, "5200"},     {{"DC"}, "5300"},      {{"Enter"}, "1C0D"},  {{"Escape"}, "011B"},
      {{"Tab"}, "0F09"},    {{"BSpace"}, "0E08"},  {{"F1"}, "3B00"},     {{"F10"}, "4400"},
      {{"F11"}, "8500"},    {{"F12"}, "8600"},     {{"a"}, "1E61"},      {{"Z"}, "2C5A"},
      {{"1"}, "0231"},      {{"Space"}, "3920"},   {{"-l", "Я"}, "009F"}, {{"-l", "ё"}, "00F1"},
      {{"M-x"}, "2D00"},    {{"M-n"}, "3100"},     {{"C-a"}, "1E01"},    {{"C-c"}, "2E03"},
  };
  // The probe writes 25 rows, then starts at the top again.
  constexpr size_t kKeysARun = 14;
  for (size_t first = 0; first < std::size(cases); first += kKeysARun) {
    const size_t count = std::min(kKeysARun, std::size(cases) - first);
    // One key wait more than keys to check, so that the page stays up until the end.
    std::string tail;
    for (size_t i = 0; i <= count; ++i) tail += "key ";
    TmuxRun run(90, 30, "--pci none --tail \"" + tail + "\" vpcprobe");
    // Keys typed before the view is up come in the terminal's cursor mode of before.
    ASSERT_TRUE(WaitFor([&] { return run.Display("#{alternate_on}") == "1"; })) << run.File("stderr");
    for (size_t row = 0; row < count; ++row) {
      const Case& c = cases[first + row];
      if (c.tmux.size() == 2) {
        run.Tmux("send-keys -t t -l " + ShellQuoted(c.tmux[1]));
      } else {
        run.Keys(c.tmux);
      }
      // The probe's rows start at the framed page's top: pane row 2 at 90x30.
      ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> screen = run.Screen();
        return screen.size() > 2 + row && screen[2 + row].find_first_not_of(' ') != std::string::npos;
      })) << c.tmux.back() << " after " << row << " keys:\n" << run.Tmux("capture-pane -p -t t");
      const std::string line = run.Screen()[2 + row];
      EXPECT_EQ(line.substr(line.find_first_not_of(' '), 4), c.code) << c.tmux.back();
    }
    run.Keys({"Enter"});
    EXPECT_EQ(run.Status(), 0) << run.File("stderr");
  }
}

struct ExitCase {
  const char* name;
  const char* program;     // and its tail
  std::vector<std::string> keys;
  int signal;              // sent to viren-pc once the page is up; 0 for none
  int status;              // viren-pc's exit status as the shell reports it
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ExitsTest : public TerminalTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitsTest, GiveTheTerminalBackAsItWas) {
  const ExitCase& c = GetParam();
  TmuxRun run(90, 30, "--pci " + Description("demo-plain.pci") + " " + c.program);
  if (std::string(c.program).empty()) {
    ASSERT_TRUE(run.MenuShown()) << run.File("stderr");
    EXPECT_EQ(run.Display("#{alternate_on}"), "1");
  }
  run.Keys(c.keys);
  if (c.signal) kill(run.Pid(), c.signal);
  EXPECT_EQ(run.Status(), c.status) << c.name << ": " << run.File("stderr");
  ASSERT_TRUE(WaitFor([&] { return !run.File("after").empty(); })) << c.name;
  EXPECT_EQ(run.File("after"), run.File("before")) << c.name << ": terminal modes";
  EXPECT_EQ(run.Display("#{alternate_on}"), "0") << c.name << ": still in the alternate screen";
  EXPECT_EQ(run.Display("#{cursor_flag}"), "1") << c.name << ": cursor hidden";
  EXPECT_FALSE(run.ScreenHas("░")) << c.name << ": the page is left on the terminal";
  EXPECT_TRUE(WaitFor([&] { return run.ProgramsLeft() == 1; })) << c.name << ": programs left running";  // the pane's sleep
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, ExitsTest,
    testing::Values(ExitCase{"NormalEnd", "", {"Escape"}, 0, 0},
                    ExitCase{"CtrlRightBracket", "", {"C-]"}, 0, 130},
                    ExitCase{"Sigint", "", {}, SIGINT, 128 + SIGINT},
                    ExitCase{"Sigterm", "", {}, SIGTERM, 128 + SIGTERM},
                    ExitCase{"Sighup", "", {}, SIGHUP, 128 + SIGHUP},
                    ExitCase{"VirenPcFaults", "", {}, SIGSEGV, 128 + SIGSEGV},
                    ExitCase{"ProgramCrashes", "--tail crash vpcprobe", {}, 0, 128 + SIGSEGV}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// run.sh as a user types it: its options checked, and a run with a language and a
// settings file of its own that leaves the build's installation as it was.
TEST_F(TerminalTest, RunScriptChecksItsOptions) {
  struct Case {
    const char* arguments;
    int status;
    const char* says;
    const char* environment = "";
  };
  const Case cases[] = {
      // A display that does not answer: refused before anything is built.
      {"--dosbox", 2, "run.sh: DOSBox needs a display; the display :987 does not answer", "DISPLAY=:987"},
      {"--dosbox", 2, "run.sh: DOSBox needs a display and $DISPLAY is not set", "DISPLAY="},
      {"--help", 0, "usage: ./run.sh [OPTION]..."},
      {"--bogus", 2, "run.sh: unknown option --bogus"},
      {"--lang french", 2, "--lang needs english or russian, not 'french'"},
      {"--inf /no/such/test.inf", 2, "--inf: no file /no/such/test.inf"},
      {"--pcidat", 2, "--pcidat needs FILE"},
      {"--inf --plain", 2, "--inf needs FILE, not the option --plain"},
      {"--lang=french", 2, "--lang needs english or russian, not 'french'"},
      {"--pcidat=/", 2, "--pcidat: / is a folder, not a file"},
      {"--plain=yes", 2, "--plain takes no value"},
      {"--help=1", 2, "--help takes no value"},
      // Paths are the caller's: from /tmp, the repository's file is not there.
      {"--inf data/INF/test.inf", 2, "--inf: no file data/INF/test.inf"},
      {"--pcidat /etc/hostname --full-pcidat", 2, "--pcidat and --full-pcidat exclude each other"},
      // Standard output and input are a pipe and /dev/null here: no terminal to draw on.
      {"--plain </dev/null", 2, "the page needs a terminal and standard input is not one; run headless with --keys"},
  };
  for (const Case& c : cases) {
    const test_support::CommandResult result = RunCommand("cd /tmp && " + std::string(c.environment) + " " +
                                                          ShellQuoted(kSource + "/run.sh") + " " + c.arguments + " 2>&1");
    EXPECT_EQ(result.output.find("building"), std::string::npos) << c.arguments << ": built before refusing";
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << ": " << result.output;
    EXPECT_EQ(result.status, c.status) << c.arguments << ": " << result.output;
  }
}

// The process `name` that `parent` started, or 0.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    // "pid (comm) state ppid ...": the name may hold blanks, so read from its ')'.
    const std::string stat = ReadFile(entry.path() / "stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) return std::stoi(stat);
  }
  return 0;
}

// Processes whose working folder is `folder` or under it (or was, before it went).
int ProgramsIn(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    std::error_code unreadable;
    const std::string cwd = fs::read_symlink(entry.path() / "cwd", unreadable).string();
    if (!unreadable && cwd.rfind(folder.string(), 0) == 0) ++count;
  }
  return count;
}

struct ScriptEndCase {
  const char* name;
  bool toViewer;  // the signal goes to viren-pc, else to run.sh
  int signal;
  int status;     // run.sh's exit status as the shell reports it
};

void PrintTo(const ScriptEndCase& c, std::ostream* out) { *out << c.name; }

class RunScriptEndsTest : public TerminalTest, public testing::WithParamInterface<ScriptEndCase> {};

// However run.sh or its virtual PC is stopped, even outright: it ends while the menu
// is still up, the terminal is as it was, and nothing of the run is left.
TEST_P(RunScriptEndsTest, GiveTheTerminalBackAndLeaveNothing) {
  const ScriptEndCase& c = GetParam();
  TmuxRun run(90, 30, "--plain", kRunScript, /*settle=*/true);
  ASSERT_TRUE(WaitFor([&] { return run.ScreenHas("Выход из программы"); }, 120)) << run.File("stderr");
  EXPECT_EQ(run.File("stderr").find("building"), std::string::npos) << run.File("stderr");
  const pid_t script = run.Pid();
  pid_t viewer = 0;
  ASSERT_TRUE(WaitFor([&] { return (viewer = ChildNamed(script, "viren-pc")) != 0; })) << "no viren-pc under run.sh";
  std::error_code error;
  const fs::path stage = fs::read_symlink("/proc/" + std::to_string(viewer) + "/cwd", error);
  ASSERT_FALSE(error);
  ASSERT_EQ(stage.parent_path(), kBuild.parent_path() / "run");

  kill(c.toViewer ? viewer : script, c.signal);
  EXPECT_EQ(run.Status(), c.status) << c.name << ": " << run.File("stderr");
  EXPECT_TRUE(WaitFor([&] { return ProgramsIn(stage) == 0; })) << c.name << ": programs of the run left running";
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(stage); })) << c.name << ": " << stage << " left";
  run.Settled();
  ASSERT_TRUE(WaitFor([&] { return !run.File("after").empty(); })) << c.name;
  EXPECT_EQ(run.File("after"), run.File("before")) << c.name << ": terminal modes";
  EXPECT_EQ(run.Display("#{alternate_on}"), "0") << c.name << ": still in the alternate screen";
  EXPECT_EQ(run.Display("#{cursor_flag}"), "1") << c.name << ": cursor hidden";
  EXPECT_FALSE(run.ScreenHas("░")) << c.name << ": the page is left on the terminal";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, RunScriptEndsTest,
    testing::Values(ScriptEndCase{"VirenPcKilled", true, SIGKILL, 128 + SIGKILL},
                    ScriptEndCase{"RunScriptTerminated", false, SIGTERM, 128 + SIGTERM},
                    ScriptEndCase{"RunScriptHungUp", false, SIGHUP, 128 + SIGHUP},
                    ScriptEndCase{"RunScriptKilled", false, SIGKILL, 128 + SIGKILL}),
    [](const testing::TestParamInfo<ScriptEndCase>& info) { return std::string(info.param.name); });

// A terminal that cannot place the cursor: refused before any work, with a way that
// works from there.
TEST_F(TerminalTest, ADumbTerminalIsRefusedWithAHintThatWorks) {
  {
    TmuxRun run(90, 30, "", "env TERM=dumb " + kRunScript);
    EXPECT_EQ(run.Status(), 2);
    EXPECT_NE(run.File("stderr").find("run.sh: this terminal (TERM=dumb) cannot show the page"), std::string::npos)
        << run.File("stderr");
    EXPECT_NE(run.File("stderr").find("run headless with --keys SCRIPT"), std::string::npos) << run.File("stderr");
    EXPECT_EQ(run.File("stderr").find("building"), std::string::npos) << "built before refusing";
  }
  {
    // A terminal, but standard output goes to a file: refused, saying how to run headless;
    // with --keys the same command runs and ends with the launcher's 0.
    TmuxRun run(90, 30, "--plain > out.txt", kRunScript);
    EXPECT_EQ(run.Status(), 2);
    EXPECT_NE(run.File("stderr").find("run.sh: the page needs a terminal and standard output is not one; "
                                      "run headless with --keys SCRIPT"),
              std::string::npos)
        << run.File("stderr");
    TmuxRun headless(90, 30, "--plain --keys Esc > out.txt", kRunScript);
    EXPECT_EQ(headless.Status(), 0) << headless.File("stderr");
    EXPECT_NE(headless.File("stderr").find("viren-pc: key script: 1 key"), std::string::npos)
        << headless.File("stderr");
  }
  TmuxRun run(90, 30, "--pci none", "env TERM=dumb ./viren-pc");
  EXPECT_EQ(run.Status(), 2);
  EXPECT_NE(run.File("stderr").find("cannot draw on this terminal (TERM=dumb)"), std::string::npos)
      << run.File("stderr");
}

TEST_F(TerminalTest, RunScriptStagesItsFilesAndLeavesTheInstallationAlone) {
  const std::string shipped = ReadFile(kDist + "/INF/test.inf");
  const fs::path folder = run::ScratchFolder("viren-inf");
  ASSERT_FALSE(folder.empty());
  const fs::path inf = folder / "test.inf";
  // Timer values of its own, and a Russian menu that --lang makes English.
  std::ofstream(inf, std::ios::binary) << "language=[russian]\r\nchtimer1=[200]\r\n";
  const fs::path runs = kBuild.parent_path() / "run";
  {
    // The file named from the folder run.sh is started in (the pane's, a sibling of
    // the file's under /tmp), with the option's value after an equals sign.
    const std::string relative = (fs::path("..") / inf.parent_path().filename() / "test.inf").string();
    TmuxRun run(90, 30, "--plain --lang=english --inf=" + ShellQuoted(relative), kRunScript);
    ASSERT_TRUE(WaitFor([&] { return run.ScreenHas("Exit from the program"); }, 60)) << run.File("stderr");
    EXPECT_EQ(ReadFile(kDist + "/INF/test.inf"), shipped) << "the build's settings file was changed";
    run.Keys({"Escape"});
    EXPECT_EQ(run.Status(), 0) << run.File("stderr");
  }
  EXPECT_EQ(ReadFile(inf), "language=[russian]\r\nchtimer1=[200]\r\n") << "the user's file was changed";
  bool staged = false;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(runs, ignored)) {
    staged |= ReadFile(entry.path() / "INF" / "test.inf").find("chtimer1=[200]") != std::string::npos;
  }
  EXPECT_FALSE(staged) << "the run's copy of the installation was left in " << runs;
  run::RemoveScratchFolder(folder);
}

}  // namespace
