// What viren-pc tells about a run, as a user reads it: every failure with a non-zero
// exit status and its reason, the summary a headless run ends with, the trace's
// kinds of lines, and the folder it takes the programs from.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/run/files.h"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

const std::string kDist = VIREN_HOST_DIST;
const std::string kSource = VIREN_SOURCE_DIR;
const std::string kViren = kDist + "/viren-pc";

using test_support::ShellQuoted;

using run::ReadFile;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class VirenPcTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = run::ScratchFolder("viren-outcome");
    ASSERT_FALSE(scratch_.empty());
    fs::copy(kDist, scratch_ / "dist", fs::copy_options::recursive);
  }
  void TearDown() override { run::RemoveScratchFolder(scratch_); }
  // viren-pc with `arguments` (shell words), started in `folder` (the scratch copy of
  // dist unless given).
  Outcome Run(const std::string& arguments, const fs::path& folder = {}) {
    const fs::path from = folder.empty() ? scratch_ / "dist" : folder;
    const test_support::CommandResult result = test_support::RunCommand(
        "cd " + ShellQuoted(from.string()) + " && " + ShellQuoted(kViren) + " " + arguments + " 2>" +
        ShellQuoted((scratch_ / "err").string()) + " </dev/null");
    return {result.status, result.output, ReadFile(scratch_ / "err")};
  }
  std::string Description(const char* name) { return ShellQuoted(kSource + "/testbed/pci_descriptions/" + name); }
  fs::path scratch_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(VirenPcTest, FailuresExitNonZeroAndSayWhy) {
  std::ofstream(scratch_ / "bad.pci") << "# a machine\nbios version 02 10\ndevice 00:02.0 klass 030000\n";
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    std::string says;  // in the message on standard error
  };
  const Case cases[] = {
      {"missing PCI description", "--keys Esc --pci " + ShellQuoted((scratch_ / "none.pci").string()), 2,
       "none.pci: cannot be read (No such file or directory)"},
      {"malformed PCI description", "--keys Esc --pci " + ShellQuoted((scratch_ / "bad.pci").string()), 2,
       "bad.pci: line 3: bad device field 'klass 030000'"},
      {"screenshot into a missing folder", "--keys Esc --screenshot /no/such/dir/x.png", 2,
       "--screenshot: no folder /no/such/dir"},
      {"missing font", "--keys Esc --screenshot x.png --font /missing.psf", 2, "--font: /missing.psf: cannot be read"},
      {"screenshot wait past the last wait", "--pci none --keys Esc --screenshot x.png --screenshot-wait 5", 125,
       "the run had no key wait 5"},
      {"unknown trace kind", "--trace t.jsonl --trace-events keys,disks", 2, "unknown kind 'disks'"},
      {"no such program", "--keys Esc NOPE.COM", 2, "no program NOPE.COM in the current directory"},
      {"unknown statement", "--keys Esc --pci=" + ShellQuoted((scratch_ / "foo.pci").string()), 2,
       "foo.pci: line 1: unknown statement 'foo'"},
      {"a program as the PCI description", "--keys Esc --pci /bin/true", 2,
       "--pci: /bin/true: line 1: byte 7Fh is not text"},
      {"a folder as the PCI description", "--keys Esc --pci /tmp", 2, "--pci: /tmp: is a folder, not a PCI description"},
      {"screenshot onto a folder", "--keys Esc --screenshot=/tmp", 2, "--screenshot: /tmp is a folder, not a file"},
      {"unknown option", "--keys Esc --bogus", 2, "viren-pc: unknown option --bogus"},
      {"option without its value", "--keys", 2, "viren-pc: --keys needs SCRIPT"},
      {"an option where the value belongs", "--pci --headless", 2,
       "viren-pc: --pci needs FILE|none|host, not the option --headless"},
      {"help with a value", "--help=x", 2, "viren-pc: --help takes no value"},
      {"an option given twice", "--keys Esc --keys Enter", 2, "viren-pc: --keys given twice: give it once"},
      {"two programs", "--keys Esc launcher START.DLL", 2, "not expected: START.DLL"},
      {"read fault of a file that is not there", "--keys Esc --fail-read NOFILE.TXT:1", 2, "--fail-read: no file NOFILE.TXT"},
      {"bad read fault", "--keys Esc --fail-read=NOFILE.TXT", 2, "--fail-read: PATH:OFFSET[:ERROR], not 'NOFILE.TXT'"},
  };
  std::ofstream(scratch_ / "foo.pci") << "foo\n";
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.err;
    EXPECT_TRUE(Has(outcome.err, c.says)) << c.name << ": " << outcome.err;
    // Refused before the run (no summary), and nothing of the input echoed raw.
    if (c.status == 2) {
      EXPECT_FALSE(Has(outcome.err, "viren-pc: launcher ")) << c.name << ": " << outcome.err;
    }
    EXPECT_EQ(outcome.err.find_first_of(std::string("\0\x1b\x7f", 3)), std::string::npos) << c.name;
  }
  EXPECT_FALSE(fs::exists(scratch_ / "dist" / "x.png")) << "no screenshot of a wait that never came";
}

// The README's headless examples run as written from the repository's root (with this
// tree's dist/ for build/host/dist) and leave dist/ as the build made it.
TEST_F(VirenPcTest, TheReadmeExamplesRunAsWrittenAndLeaveDistAlone) {
  const std::string readme = run::ReadFile(kSource + "/tools/viren-pc/README.md");
  auto listing = [] {
    return test_support::RunCommand("cd " + ShellQuoted(kDist) + " && find . -printf '%p %s %T@\\n' | sort").output;
  };
  const std::string before = listing();
  std::istringstream lines(readme);
  int examples = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    build/host/dist/viren-pc --keys ", 0) != 0) continue;
    ++examples;
    std::string command = line.substr(4);
    command.replace(0, std::string("build/host/dist").size(), ShellQuoted(kDist));
    const test_support::CommandResult result =
        test_support::RunCommand("cd " + ShellQuoted(kSource) + " && " + command + " </dev/null 2>&1");
    if (line.find("<launch token> STANDART") != std::string::npos) {
      // START.DLL took the token and showed its menu (a refusal ends with 9 at once):
      // Down, Enter without the controller is selection 8.
      EXPECT_EQ(result.status, 8) << line << "\n" << result.output;
      EXPECT_NE(result.output.find("START.DLL \"<launch token> STANDART\""), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.status, 0) << line << "\n" << result.output;  // the launcher's
    }
  }
  EXPECT_EQ(examples, 2) << "the README's headless examples";
  EXPECT_EQ(listing(), before) << "a README example wrote into " << kDist;
}

TEST_F(VirenPcTest, HelpAndVersionAnswerOnStandardOutput) {
  Outcome outcome = Run("--help");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(Has(outcome.out, "usage: viren-pc [OPTION]... [PROGRAM]")) << outcome.out;
  EXPECT_TRUE(Has(outcome.out, "Exit status:")) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  outcome = Run("--version");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "viren-pc (System VIREN 4.0.569)\n");
}

// A program the launcher cannot start shows in the trace and the summary with its
// DOS error, and the launcher goes on.
TEST_F(VirenPcTest, AProgramThatCannotStartIsReported) {
  fs::remove(scratch_ / "dist" / "START.DLL");
  const std::string trace = (scratch_ / "t.jsonl").string();
  const Outcome outcome = Run("--pci none --keys Esc --trace=" + ShellQuoted(trace) + " --trace-events=exec");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(Has(outcome.err, "START.DLL \"<launch token> STANDART\"          not started (DOS error 2, file not found)"))
      << outcome.err;
  EXPECT_TRUE(Has(ReadFile(trace), "\"ev\":\"exec-end\",\"prog\":\"launcher\",\"depth\":1,\"file\":\"START.DLL\",\"error\":2"))
      << ReadFile(trace);
}

TEST_F(VirenPcTest, ProgramsComeFromTheInstallationFolderWhereverItStarts) {
  // From a folder that holds a folder named launcher (the repository root does).
  fs::create_directories(scratch_ / "elsewhere" / "launcher");
  Outcome outcome = Run("--pci none --keys Esc", scratch_ / "elsewhere");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(Has(outcome.err, "START.DLL \"<launch token> STANDART\"")) << outcome.err;
  // A folder without the program: the message names where it looked.
  outcome = Run("--pci none --keys Esc --dir " + ShellQuoted((scratch_ / "elsewhere").string()));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_TRUE(Has(outcome.err, "no program launcher in " + (scratch_ / "elsewhere").string())) << outcome.err;
  // The program named with its folder.
  outcome = Run("--pci none --keys Esc " + ShellQuoted((scratch_ / "dist" / "launcher").string()), scratch_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(VirenPcTest, TheSummaryNamesEachRunTheKeyScriptAndARunTimeError) {
  // The controller's menu: Enter gives 8, VIRMAIN.DLL finds the script used up.
  Outcome outcome = Run("--pci " + Description("demo-controller.pci") + " --keys Enter");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const char* lines[] = {
      "viren-pc: launcher ", "viren-pc:   BLINKMOD.DLL \"<launch token> HIDE\"",
      "viren-pc:   START.DLL \"<launch token> STANDART\"", "viren-pc:   VIRMAIN.DLL \"<launch token> 08\"",
      "viren-pc:   BLINKMOD.DLL \"<launch token> STANDART\"", "key script: 1 key; ran out at key wait 2 (VIRMAIN.DLL)",
  };
  size_t at = 0;
  for (const char* line : lines) {
    at = outcome.err.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in order in:\n" << outcome.err;
  }
  const size_t start = outcome.err.find("START.DLL");
  ASSERT_NE(start, std::string::npos);
  const std::string startLine = outcome.err.substr(start, outcome.err.find('\n', start) - start);
  EXPECT_EQ(startLine.substr(startLine.size() - 12), " exit code 8") << startLine;
  // A read fault in the settings file: START.DLL reports it and ends with its
  // number; the launcher hands it on, and VIRMAIN.DLL takes the key.
  outcome = Run("--pci none --keys Enter --fail-read 'INF\\test.inf:0:30'");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(Has(outcome.err, "exit code 30: Runtime error 30 at ")) << outcome.err;
  EXPECT_TRUE(Has(outcome.err, "VIRMAIN.DLL \"<launch token> 1E\"")) << outcome.err;
  EXPECT_TRUE(Has(outcome.err, "key script: 1 key; did not run out")) << outcome.err;
}

// The same fault in the same build gives the same report, however the programs are
// placed in memory; the trace's run-error line maps it back to the source.
TEST_F(VirenPcTest, ARunTimeErrorIsReportedAtTheSameAddressEveryRun) {
  const std::string trace = (scratch_ / "t.jsonl").string();
  std::string first;
  for (int run = 0; run < 4; ++run) {
    const Outcome outcome =
        Run("--pci none --keys Esc --fail-read 'INF\\test.inf:0' --trace-events exec --trace " + ShellQuoted(trace));
    const size_t at = outcome.err.find("Runtime error 30 at ");
    ASSERT_NE(at, std::string::npos) << outcome.err;
    const std::string report = outcome.err.substr(at, outcome.err.find('\n', at) - at);
    if (run == 0) first = report;
    EXPECT_EQ(report, first) << "run " << run;
  }
  const std::string lines = ReadFile(trace);
  const size_t at = lines.find("{\"ev\":\"run-error\",\"prog\":\"START.DLL\"");
  ASSERT_NE(at, std::string::npos) << lines;
  const std::string event = lines.substr(at, lines.find('\n', at) - at);
  const size_t offsetAt = event.find("\"offset\":\"") + 10;
  const std::string offset = event.substr(offsetAt, event.find('"', offsetAt) - offsetAt);
  ASSERT_FALSE(offset.empty()) << event;
  // The report's offset is the low word of the image offset.
  const std::string low = std::string(4 - std::min<size_t>(4, offset.size()), '0') +
                          offset.substr(offset.size() > 4 ? offset.size() - 4 : 0);
  EXPECT_EQ(first.substr(first.size() - 5, 4), low) << first << " / " << event;
  // The failed read is the settings reader's: addr2line names the text file reader.
  const std::string symbol =
      test_support::RunCommand("addr2line -f -C -e " + ShellQuoted(kDist + "/START.DLL") + " 0x" + offset).output;
  EXPECT_NE(symbol.find("TextFile"), std::string::npos) << symbol;
}

TEST_F(VirenPcTest, TheTraceKeepsTheKindsAskedForWithPciCallsAndFileOpens) {
  const std::string trace = (scratch_ / "t.jsonl").string();
  Outcome outcome =
      Run("--pci " + Description("demo-controller.pci") + " --keys Esc --trace " + ShellQuoted(trace) + " --trace-events pci,files");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::istringstream lines(ReadFile(trace));
  int pci = 0, opens = 0, others = 0;
  bool vendorRead = false, deviceRead = false;
  for (std::string line; std::getline(lines, line);) {
    if (Has(line, "\"ev\":\"pci\"")) {
      ++pci;
      // The display device's vendor and device ID, read from configuration space.
      if (Has(line, "\"call\":\"read config word\"") && Has(line, "\"ecx\":\"00004B57\"")) vendorRead = true;
      if (Has(line, "\"call\":\"read config word\"") && Has(line, "\"ecx\":\"00004D52\"")) deviceRead = true;
    } else if (Has(line, "\"ev\":\"open\"")) {
      ++opens;
      EXPECT_TRUE(Has(line, "\"error\":0")) << line;
    } else if (!Has(line, "\"ev\":\"close\"") && !Has(line, "\"ev\":\"start\"") && !Has(line, "\"ev\":\"end\"")) {
      ++others;
      ADD_FAILURE() << "a line of another kind: " << line;
    }
  }
  EXPECT_GE(pci, 4) << "installation check, find class and two configuration reads";
  EXPECT_TRUE(vendorRead && deviceRead);
  EXPECT_EQ(opens, 3) << "INF\\test.inf, then DATA\\PCI.DAT for the vendor and for the device";
  EXPECT_EQ(others, 0);
}

}  // namespace
