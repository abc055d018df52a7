// tools/dos-run as a user runs it: the DOS build in headless DOSBox with a key script
// and a PCI description, the page as text and PNG, the program's exit code as its own,
// a machine that is not there refused, and no temporary folder left however it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testbed/run/files.h"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

using run::ReadFile;

class DosRunTest : public testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
    scratch_ = run::ScratchFolder("viren-dos-run-test");
    ASSERT_FALSE(scratch_.empty());
    fs::create_directories(scratch_ / "tmp");
  }
  void TearDown() override { run::RemoveScratchFolder(scratch_); }

  // Starts dos-run with `arguments`, its temporary folders under scratch/tmp.
  pid_t Start(const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
      const std::string out = (scratch_ / "out").string(), err = (scratch_ / "err").string();
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
      std::vector<char*> argv = {const_cast<char*>(DOS_RUN)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(DOS_RUN, argv.data());
      _exit(127);
    }
    return pid;
  }
  // The exit status, or 128 + the signal that ended it.
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Run(const std::vector<std::string>& arguments) { return Wait(Start(arguments)); }
  void ExpectMenuCode08On(const std::string& machine, const std::string& shown);
  std::string Out() { return ReadFile(scratch_ / "out"); }
  std::string Err() { return ReadFile(scratch_ / "err"); }
  bool TemporaryFoldersGone() { return fs::is_empty(scratch_ / "tmp"); }

  fs::path scratch_;
};

TEST_F(DosRunTest, TheMenuAsTextAndPictureAndTheExitCode) {
  const fs::path png = scratch_ / "menu.png";
  ASSERT_EQ(Run({"--lang", "english", "--keys", "Esc", "--wait", "1", "--screenshot", png.string()}), 0) << Err();
  // Row 8 of the English menu; the launcher's exit code is 0.
  std::istringstream rows(Out());
  std::string row;
  for (int i = 0; i < 8; ++i) std::getline(rows, row);
  EXPECT_NE(row.find("│ 1. Start System VIREN v.4.0.569 from Okt 9, 2004. ►│"), std::string::npos) << Out();
  EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The summary, as viren-pc's: each program the harness saw with its tail, the
  // launch token masked, and how it ended; the key script. Esc in the menu is 0: no
  // VIRMAIN.DLL.
  EXPECT_NE(Err().find("dos-run: LAUNCHER.COM                                    exit code 0\n"
                       "dos-run:   BLINKMOD.DLL \"<launch token> HIDE\"            exit code 0\n"
                       "dos-run:   START.DLL \"<launch token> STANDART\"           exit code 0\n"
                       "dos-run:   BLINKMOD.DLL \"<launch token> STANDART\"        exit code 0\n"
                       "dos-run: key script: 1 key; did not run out\n"),
            std::string::npos)
      << Err();
  EXPECT_NE(Err().find("dos-run: on DOSBox, 1 key wait\n"), std::string::npos) << Err();
  EXPECT_TRUE(TemporaryFoldersGone());
}

TEST_F(DosRunTest, TheProgramsExitCodeIsDosRuns) {
  // START.DLL without the launch token refuses with 9, after one key of three.
  EXPECT_EQ(Run({"--keys", "Enter,Esc,Enter", "START.DLL"}), 9) << Err();
  EXPECT_NE(Out().find("The non-authorized start of the system program has been made."), std::string::npos) << Out();
  EXPECT_NE(Err().find("dos-run: key script: 3 keys, 2 left unread; did not run out\n"), std::string::npos) << Err();
  // A read fault in the settings file: START.DLL ends with run-time error 30, which
  // the launcher hands to VIRMAIN.DLL (its page is the first key wait); the
  // launcher itself ends with 0.
  EXPECT_EQ(Run({"--keys", "Enter", "--fail-read", "INF\\test.inf:0:30", "--wait", "1"}), 0) << Err();
  EXPECT_NE(Out().find("The main application started with menu code 1E."), std::string::npos) << Out();
  // The summary names START.DLL's end with its report, though the launcher cleared
  // the page before VIRMAIN.DLL's key wait.
  EXPECT_NE(Err().find("dos-run:   START.DLL \"<launch token> STANDART\"           exit code 30: Runtime error 30 at "),
            std::string::npos)
      << Err();
  EXPECT_NE(Err().find("dos-run:   VIRMAIN.DLL \"<launch token> 1E\"               exit code 0\n"), std::string::npos)
      << Err();
  // The menu's Enter, then VIRMAIN.DLL's key wait finds the script used up.
  EXPECT_EQ(Run({"--keys", "Enter", "--pci", "none"}), 0) << Err();
  EXPECT_NE(Err().find("dos-run:   VIRMAIN.DLL \"<launch token> 01\"               exit code 255\n"),
            std::string::npos)
      << Err();
  EXPECT_NE(Err().find("dos-run: key script: 1 key; ran out at key wait 2 (VIRMAIN.DLL)\n"), std::string::npos)
      << Err();
  EXPECT_TRUE(TemporaryFoldersGone());
}

// The same installation and keys on FreeDOS, in QEMU and in Bochs: the default PCI
// description's controller is found there too, so Enter gives menu code 08.
void DosRunTest::ExpectMenuCode08On(const std::string& machine, const std::string& shown) {
  const int status = Run({"--machine", machine, "--keys", "Enter,Enter", "--wait", "2"});
  if (status == 125 && Err().find("cannot run here") != std::string::npos) GTEST_SKIP() << Err();
  EXPECT_EQ(status, 0) << Err();
  EXPECT_NE(Out().find("The main application started with menu code 08."), std::string::npos) << Out();
  EXPECT_NE(Err().find("dos-run: LAUNCHER.COM                                    exit code 0\n"
                       "dos-run:   BLINKMOD.DLL \"<launch token> HIDE\"            exit code 0\n"
                       "dos-run:   START.DLL \"<launch token> STANDART\"           exit code 8\n"
                       "dos-run:   VIRMAIN.DLL \"<launch token> 08\"               exit code 0\n"
                       "dos-run:   BLINKMOD.DLL \"<launch token> STANDART\"        exit code 0\n"),
            std::string::npos)
      << Err();
  EXPECT_NE(Err().find("dos-run: on " + shown + ", 2 key waits"), std::string::npos) << Err();
  EXPECT_TRUE(TemporaryFoldersGone());
}

TEST_F(DosRunTest, RunsOnFreeDos) { ExpectMenuCode08On("freedos", "FreeDOS"); }

TEST_F(DosRunTest, RunsOnBochs) { ExpectMenuCode08On("bochs", "Bochs"); }

// Each refused before any machine starts: the reason named, exit status 2.
TEST_F(DosRunTest, AMachineThatIsNotThereAndBadInputAreRefused) {
  std::ofstream(scratch_ / "foo.pci") << "foo\n";
  const std::string faultOf = "--fail-read=INF\\test.inf:";
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Case cases[] = {
      {{"--machine", "pdp11"}, "dos-run: --machine pdp11: no such DOS machine in this build (there is: bochs, dosbox, freedos)"},
      {{"--keys", "Up,,Enter"}, "dos-run: --keys: empty item"},
      {{"--pci", (scratch_ / "none.pci").string()}, "none.pci: cannot be read (No such file or directory)"},
      {{"--pci=" + (scratch_ / "foo.pci").string()}, "dos-run: --pci: " + (scratch_ / "foo.pci").string() + ": line 1: unknown statement 'foo'"},
      {{"--pci", "/bin/true"}, "dos-run: --pci: /bin/true: line 1: byte 7Fh is not text"},
      {{"--pci", "/tmp"}, "dos-run: --pci: /tmp: is a folder, not a PCI description"},
      {{"--lang", "french"}, "dos-run: --lang: english or russian, not 'french'"},
      {{"--inf", "/tmp"}, "dos-run: --inf: /tmp is a folder, not a file"},
      {{"--pcidat=/no/such.dat"}, "dos-run: --pcidat: cannot read /no/such.dat (No such file or directory)"},
      {{"--fail-read", "NOFILE.TXT:1"}, "dos-run: --fail-read: no file NOFILE.TXT in the installation"},
      {{faultOf + "1", faultOf + "2", faultOf + "3", faultOf + "4", faultOf + "5"},
       "dos-run: the harness serves at most four read faults"},
      {{"--screenshot", "/tmp"}, "dos-run: --screenshot: /tmp is a folder, not a file"},
      {{"--text", "/no/such/page.txt"}, "dos-run: --text: no folder /no/such"},
      {{"--bogus"}, "dos-run: unknown option --bogus"},
      {{"--pcidat", "x", "--pcidat", "y"}, "dos-run: --pcidat given twice: give it once"},
      {{"--keys", "--tail"}, "dos-run: --keys needs SCRIPT, not the option --tail"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.arguments), 2) << c.says << ": " << Err();
    EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
    EXPECT_EQ(Err().find("exit code"), std::string::npos) << "ran: " << Err();
  }
  EXPECT_EQ(Run({"--keys", "Esc", "--wait", "3"}), 125) << Err();
  EXPECT_NE(Err().find("dos-run: --wait 3: the run had 1 key wait"), std::string::npos) << Err();
  EXPECT_TRUE(TemporaryFoldersGone());
}

// tools/dos-run answers --help from the help text itself: no build first (a cmake
// that fails stands first on PATH).
TEST_F(DosRunTest, TheWrapperAnswersHelpWithoutABuild) {
  fs::create_directories(scratch_ / "bin");
  std::ofstream(scratch_ / "bin" / "cmake") << "#!/bin/sh\necho built >&2\nexit 1\n";
  fs::permissions(scratch_ / "bin" / "cmake", fs::perms::owner_all);
  const std::string command = "PATH=" + test_support::ShellQuoted((scratch_ / "bin").string()) + ":\"$PATH\" " +
                              test_support::ShellQuoted(VIREN_SOURCE_DIR "/tools/dos-run") + " --help >" +
                              test_support::ShellQuoted((scratch_ / "out").string()) + " 2>" +
                              test_support::ShellQuoted((scratch_ / "err").string());
  const int status = system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
  EXPECT_EQ(Out().rfind("usage: tools/dos-run [OPTION]... [PROGRAM]", 0), 0u) << Out();
  EXPECT_NE(Out().find("Exit status:"), std::string::npos);
  EXPECT_EQ(Err(), "");
}

TEST_F(DosRunTest, ASignalMidRunLeavesNoFolderAndNoDosBox) {
  const pid_t pid = Start({"--keys", "Esc"});
  // Wait until DOSBox runs in dos-run's folder, then stop dos-run.
  auto dosboxRunning = [&] {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
      std::error_code unreadable;
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", unreadable);
      if (!unreadable && cwd.string().rfind((scratch_ / "tmp").string(), 0) == 0) return true;
    }
    return false;
  };
  for (int i = 0; i < 6000 && !dosboxRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(dosboxRunning()) << "DOSBox never started";
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM);
  EXPECT_FALSE(dosboxRunning());
  EXPECT_TRUE(TemporaryFoldersGone());
}

}  // namespace
