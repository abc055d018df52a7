// Every command of the tree against the contract of docs/commands.md: --help,
// --version, an unknown option, a missing value, an option where a value belongs and
// a folder (or a file) where the other belongs, each answered on the right stream
// with the right status before anything is configured or built (cmake, make and
// apt-get are traps on PATH that leave a mark). The table is checked against the
// commands in the tree: an executable script or a C++ tool missing from it fails, and
// so does a script that does not read its command line through scripts/lib/command.sh.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/run/files.h"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VIREN_SOURCE_DIR;

struct Command {
  const char* call;        // as the user calls it, from the source tree's root
  const char* program;     // the file run: a script of the tree, or a C++ tool of the build
  const char* valueOption;  // an option that takes a value, or nullptr
  const char* wrongInput;  // words giving a folder for a file (or a file for a folder)
  const char* wrongSays;   // what the refusal of wrongInput says
};

// Each script answers from the source tree; each C++ tool is the build's program.
const Command kCommands[] = {
    {"./run.sh", "run.sh", "--inf", "--pcidat=/", "--pcidat: / is a folder, not a file"},
    {"./test.sh", "test.sh", nullptr, nullptr, nullptr},
    {"tools/dos-run", "tools/dos-run", "--pcidat", "--inf /", "--inf: / is a folder, not a file"},
    {"tools/make-disk", "tools/make-disk", "--pcidat", "--pcidat=/ x.img", "--pcidat: / is a folder, not a file"},
    {"tools/dosbox-run", "tools/dosbox-run", nullptr, "/etc/hostname", "/etc/hostname is not a folder"},
    {"scripts/full-pcidat", "scripts/full-pcidat", nullptr, nullptr, nullptr},
    {"scripts/setup-machine", "scripts/setup-machine", nullptr, nullptr, nullptr},
    {"bench/pci/run-pci-bench", "bench/pci/run-pci-bench", nullptr, "/etc/hostname", "/etc/hostname is not a folder"},
    {"bench/timer/run-timer-bench", "bench/timer/run-timer-bench", nullptr, "/etc/hostname",
     "/etc/hostname is not a folder"},
    {"bench/robust/run-soak", "bench/robust/run-soak", nullptr, "5 /etc/hostname", "/etc/hostname is not a folder"},
    {"bench/launcher/memory-bench", "bench/launcher/memory-bench", nullptr, "/etc/hostname",
     "/etc/hostname is not a folder"},
    {"bench/testbed/run-memory", "bench/testbed/run-memory", nullptr, "5 /etc/hostname",
     "/etc/hostname is not a folder"},
    {"bench/boot_disk/run-boot-time", "bench/boot_disk/run-boot-time", nullptr, "/etc/hostname",
     "/etc/hostname is not a folder"},
    {"fuzz/run-fuzzers", "fuzz/run-fuzzers", "--build-dir", nullptr, nullptr},
    {"viren-pc", VIREN_PC, "--pci", "--pci /", "--pci: /: is a folder"},
    {"dos-run", DOS_RUN, "--pcidat", "--inf=/", "--inf: / is a folder, not a file"},
    {"pcidat", PCIDAT, "--input", "-o out.dat --input /", "/ is a folder"},
};

// Executables of the tree that are no command of the system: CI's entry (it runs
// ./test.sh and nothing else).
const std::set<std::string> kNotCommands = {".ci/run"};

std::string Name(const Command& c) { return fs::path(c.call).filename().string(); }

struct Answer {
  int status = -1;
  std::string out;
  std::string err;
  bool built = false;  // a trap on PATH was called
};

class CommandContract : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = run::ScratchFolder("viren-commands");
    ASSERT_FALSE(scratch_.empty());
    fs::create_directory(scratch_ / "traps");
    for (const char* trap : {"cmake", "make", "ninja", "apt-get", "sudo", "ctest"}) {
      const fs::path file = scratch_ / "traps" / trap;
      std::ofstream(file) << "#!/bin/sh\necho \"$0 $*\" >>" << test_support::ShellQuoted((scratch_ / "built").string())
                          << "\necho 'trap: called before the answer' >&2\nexit 99\n";
      fs::permissions(file, fs::perms::owner_all);
    }
  }
  void TearDown() override { run::RemoveScratchFolder(scratch_); }

  // The command with `words`, from the scratch folder (a value of its own is not in
  // the source tree), with the traps first on PATH.
  Answer Run(const Command& c, const std::string& words) {
    const std::string program = c.program[0] == '/' ? c.program : (kSource / c.program).string();
    const fs::path err = scratch_ / "stderr";
    fs::remove(scratch_ / "built");
    const test_support::CommandResult result = test_support::RunCommand(
        "cd " + test_support::ShellQuoted(scratch_.string()) + " && PATH=" + test_support::ShellQuoted((scratch_ / "traps").string()) + ":\"$PATH\" " +
        test_support::ShellQuoted(program) + " " + words + " </dev/null 2>" + test_support::ShellQuoted(err.string()));
    Answer answer;
    answer.status = result.status;
    answer.out = result.output;
    answer.err = run::ReadFile(err);
    answer.built = fs::exists(scratch_ / "built");
    return answer;
  }

  fs::path scratch_;
};

// A usage error as the contract words it: nothing on standard output, one line
// naming what was wrong, then where to look, exit status 2, nothing built.
void ExpectUsageError(const Command& c, const std::string& words, const Answer& a, const std::string& says) {
  const std::string what = std::string(c.call) + " " + words;
  EXPECT_EQ(a.status, 2) << what << "\n" << a.err;
  EXPECT_EQ(a.out, "") << what;
  EXPECT_FALSE(a.built) << what << ": built before refusing";
  const std::string lead = Name(c) + ": ";
  const std::string seeLine = lead + "see " + c.call + " --help\n";
  ASSERT_GE(a.err.size(), seeLine.size()) << what << "\n" << a.err;
  EXPECT_EQ(a.err.substr(a.err.size() - seeLine.size()), seeLine) << what << "\n" << a.err;
  const std::string first = a.err.substr(0, a.err.size() - seeLine.size());
  EXPECT_EQ(first.rfind(lead, 0), 0u) << what << "\n" << a.err;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << what << ": one line\n" << a.err;
  EXPECT_NE(first.find(says), std::string::npos) << what << ": should say " << says << "\n" << a.err;
}

TEST_F(CommandContract, EveryCommandAnswersAlike) {
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.call);
    Answer a = Run(c, "--help");
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "");
    EXPECT_FALSE(a.built) << "--help built";
    EXPECT_EQ(a.out.rfind("usage: ", 0), 0u) << a.out.substr(0, 80);
    std::istringstream lines(a.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

    a = Run(c, "--version");
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, Name(c) + " (System VIREN " VIREN_VERSION ")\n");
    EXPECT_EQ(a.err, "");
    EXPECT_FALSE(a.built) << "--version built";

    for (const char* words : {"--help=x", "--version=1"}) {
      const std::string option = std::string(words).substr(0, std::string(words).find('='));
      ExpectUsageError(c, words, Run(c, words), option + " takes no value");
    }
    ExpectUsageError(c, "--no-such-option", Run(c, "--no-such-option"), "unknown option --no-such-option");
    if (c.valueOption) {
      const std::string option = c.valueOption;
      ExpectUsageError(c, option, Run(c, option), option + " needs ");
      ExpectUsageError(c, option + " --help", Run(c, option + " --help"), option + " needs ");
      ExpectUsageError(c, option + " ''", Run(c, option + " ''"), option + " needs ");
      ExpectUsageError(c, option + "=", Run(c, option + "="), option + " needs ");
    }
    if (c.wrongInput) ExpectUsageError(c, c.wrongInput, Run(c, c.wrongInput), c.wrongSays);
  }
}

// A command of the tree that is not in the table fails here, and so does a script
// that reads its command line by itself.
TEST(CommandTable, HoldsEveryCommandOfTheTree) {
  std::set<std::string> table;
  for (const Command& c : kCommands) table.insert(c.call[0] == '.' ? std::string(c.call).substr(2) : c.call);
  // The tree's files, committed or not (but what .gitignore leaves out: the builds).
  const test_support::CommandResult files = test_support::RunCommand(
      "git -C " + test_support::ShellQuoted(kSource.string()) + " ls-files --cached --others --exclude-standard");
  ASSERT_EQ(files.status, 0);
  std::istringstream lines(files.output);
  std::set<std::string> scripts;
  for (std::string path; std::getline(lines, path);) {
    std::error_code error;
    const fs::perms perms = fs::status(kSource / path, error).permissions();
    if (error || !fs::is_regular_file(kSource / path) || (perms & fs::perms::owner_exec) == fs::perms::none) continue;
    if (kNotCommands.count(path)) continue;
    scripts.insert(path);
    EXPECT_TRUE(table.count(path)) << path << " is a command missing from the table";
    const std::string text = run::ReadFile(kSource / path);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n(source|\.) [^\n]*lib/command\.sh)")))
        << path << " does not read its command line through scripts/lib/command.sh";
  }
  // The C++ tools: every executable of tools/.
  for (const fs::directory_entry& folder : fs::directory_iterator(kSource / "tools")) {
    const std::string cmake = run::ReadFile(folder.path() / "CMakeLists.txt");
    std::smatch match;
    for (auto at = cmake.cbegin(); std::regex_search(at, cmake.cend(), match, std::regex(R"(add_executable\(([\w-]+))"));
         at = match.suffix().first) {
      EXPECT_TRUE(table.count(match[1].str())) << "the C++ tool " << match[1] << " is missing from the table";
    }
  }
  for (const std::string& entry : table) {
    if (entry.find('/') != std::string::npos || entry == "run.sh" || entry == "test.sh") {
      EXPECT_TRUE(scripts.count(entry)) << entry << " is in the table but no executable of the tree";
    }
  }
}

}  // namespace
