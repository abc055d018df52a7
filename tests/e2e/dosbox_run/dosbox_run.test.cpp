// tools/dosbox-run in the real DOSBox, headless (SDL_VIDEODRIVER=dummy), with
// CODEPAGE.COM started in place of LAUNCHER.COM (VIREN_DOSBOX_COMMAND): a run of ours
// has code page 866 active, leaves its HOME as it found it (empty) and prints nothing,
// the sound library's complaints included. The same probe in DOSBox without our
// configuration reports DOSBox's own 437, so the probe tells the two apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testbed/machines/dos_harness_machine.h"
#include "testbed/machines/dosbox.h"
#include "testbed/run/files.h"
#include "tests/support/command.h"
#include "tests/support/source_tree.h"

namespace {

namespace fs = std::filesystem;
using run::ReadFile;

class DosboxRunInDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = run::MissingDosBox(); !missing.empty()) GTEST_SKIP() << missing;
    folder_ = run::ScratchFolder("dosbox-run-e2e");
    ASSERT_FALSE(folder_.empty());
    for (const char* sub : {"dist", "out", "home"}) fs::create_directories(folder_ / sub);
    const fs::path build = run::DosHarnessMachine::DosBuild();
    fs::copy_file(build / "dist/LAUNCHER.COM", folder_ / "dist/LAUNCHER.COM");
    fs::copy_file(build / "dostest/CODEPAGE.COM", folder_ / "dist/CODEPAGE.COM");
    // DOSBox's MOUNT gives the probe a drive that outlives the run's copy of C:.
    run::WriteFile(folder_ / "dist/RUN.BAT", "mount d \"" + (folder_ / "out").string() +
                                                 "\"\r\nCODEPAGE.COM D:\\CP.TXT\r\nexit\r\n");
  }
  void TearDown() override {
    if (!folder_.empty()) run::RemoveScratchFolder(folder_);
  }

  // Runs `command` with HOME the empty home/, headless, with a time limit; its status.
  int Run(const std::string& command) {
    const std::string line = "cd '" + folder_.string() + "' && HOME='" + (folder_ / "home").string() +
                             "' SDL_VIDEODRIVER=dummy timeout -k 5 60 " + command + " </dev/null >stdout.txt 2>stderr.txt";
    return test_support::RunCommand(line).status;
  }

  fs::path folder_;
};

TEST_F(DosboxRunInDosbox, ARunOfOursHasCodePage866AndLeavesHomeAndTerminalAlone) {
  const int status = Run("env VIREN_DOSBOX_COMMAND=RUN.BAT " + test_support::ShellQuoted(test_support::SourcePath("tools/dosbox-run")) + " dist");
  EXPECT_EQ(status, 0) << ReadFile(folder_ / "stderr.txt");
  const std::string answer = ReadFile(folder_ / "out/CP.TXT");
  EXPECT_EQ(answer.rfind("active 866 ", 0), 0u) << "DOS answered: " << answer;
  EXPECT_EQ(ReadFile(folder_ / "stderr.txt"), "");
  EXPECT_EQ(ReadFile(folder_ / "stdout.txt"), "");
  for (const auto& entry : fs::recursive_directory_iterator(folder_ / "home")) {
    ADD_FAILURE() << "the run wrote " << entry.path();
  }
}

TEST_F(DosboxRunInDosbox, WithoutOurConfigurationTheProbeReportsDosboxsOwnCodePage) {
  run::WriteFile(folder_ / "plain.conf", "[autoexec]\nmount c \"" + (folder_ / "dist").string() + "\"\nc:\nRUN.BAT\n");
  const int status = Run("env SDL_AUDIODRIVER=dummy dosbox -conf plain.conf -noconsole");
  EXPECT_EQ(status, 0) << ReadFile(folder_ / "stdout.txt") << ReadFile(folder_ / "stderr.txt");
  const std::string answer = ReadFile(folder_ / "out/CP.TXT");
  EXPECT_EQ(answer.rfind("active 437 ", 0), 0u) << "DOS answered: " << answer;
}

}  // namespace
