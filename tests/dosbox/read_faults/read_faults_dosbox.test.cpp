// Read errors in DOSBox: the harness fails reads of the settings file and of the name
// database of the dos build's START.DLL, at the start of a file and in later blocks.
// START.DLL shows one run-time error report, ends with the error's number, leaves the
// timer in mode 3 and no vector changed; under LAUNCHER.COM that number reaches
// VIRMAIN.DLL as two hexadecimal digits and the last BLINKMOD.DLL still runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_runner.h"
#include "tests/support/launcher_probes/probe_report.h"
#include "tests/support/large_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kEnter = 0x1C0D;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using start_cases::LargeNameDatabase;
using start_cases::LargeSettings;

// START.DLL of the dist folder with the large files on the machine with the
// controller; `target` runs it, directly or through the launcher.
dosbox::DosCase FaultCase(const std::string& target, const std::vector<dosbox::ReadFault>& faults) {
  dosbox::DosCase dosCase;
  dosCase.target = target;
  dosCase.machine = ReadBytes(fs::path(VIREN_MACHINES) / "pci-controller.machine");
  dosCase.files["INF\\TEST.INF"] = LargeSettings();
  dosCase.files["DATA\\PCI.DAT"] = LargeNameDatabase();
  dosCase.failReads = faults;
  dosCase.timeoutSeconds = 60;
  if (target == "START.DLL") {
    dosCase.tail = dosbox::Tail(dosbox::LaunchToken() + " STANDART");
    dosCase.keys = {dosbox::Key(kEnter)};
  } else {
    // The probes stand in for VIRMAIN.DLL and BLINKMOD.DLL; each waits for a key.
    const fs::path probes = fs::path(dosbox::DosBuildDir()) / "launcher-probes";
    dosCase.files["VIRMAIN.DLL"] = ReadBytes(probes / "VIRMAIN.DLL");
    dosCase.files["BLINKMOD.DLL"] = ReadBytes(probes / "BLINKMOD.DLL");
    dosCase.files["BLINKMOD.RC"] = "0\r\n";
    dosCase.keys = {dosbox::Key(kEnter), dosbox::Key(kEnter), dosbox::Key(kEnter)};
  }
  return dosCase;
}

// The rows of a screen that are a run-time error report of `number`.
int ReportRows(const dosbox::Screen& screen, int number) {
  const std::regex report("Runtime error " + std::to_string(number) + " at [0-9A-F]{4}:[0-9A-F]{4}\\. *");
  int rows = 0;
  for (int row = 1; row <= 25; ++row) rows += std::regex_match(screen.Text(1, row, 80), report) ? 1 : 0;
  return rows;
}

std::vector<launcher_e2e::ProbeReport> ProbeReports(const dosbox::DosResult& result) {
  std::vector<launcher_e2e::ProbeReport> reports;
  for (const dosbox::Screen& screen : result.screens) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(screen.Text(1, row, 80));
    if (auto report = launcher_e2e::ParseProbeScreen(rows)) reports.push_back(*report);
  }
  return reports;
}

class ReadFaultsInDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
    if (ReadBytes(fs::path(dosbox::DosBuildDir()) / "launcher-probes" / "VIRMAIN.DLL").empty()) {
      GTEST_SKIP() << "no launcher probes in the dos build";
    }
  }
};

// Without a fault the large files give the English menu with the controller found,
// so the faults below strike files that are otherwise read to their ends.
TEST_F(ReadFaultsInDosbox, TheLargeFilesWorkWithoutAFault) {
  const dosbox::DosResult result = dosbox::RunDosCase(FaultCase("START.DLL", {}));
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.returnCode, 8) << "controller found, Enter gives 8";
  ASSERT_EQ(result.screens.size(), 1u);
  EXPECT_EQ(result.screens[0].Text(14, 8, 10), " 1. Start ") << "English menu";
}

TEST_F(ReadFaultsInDosbox, RunTimeErrorReportExitCodeTimerAndTheLauncherGoingOn) {
  const struct {
    dosbox::ReadFault fault;
    const char* virmainKeyword;  // the error's number as two hexadecimal digits
  } table[] = {
      {{"INF\\test.inf", 0, 30}, "1E"},
      {{"INF\\test.inf", 4096, 5}, "05"},
      {{"DATA\\PCI.DAT", 0, 31}, "1F"},
      {{"DATA\\PCI.DAT", 5 * 4096 + 123, 200}, "C8"},
  };
  std::vector<std::future<dosbox::DosResult>> alone, launched;
  for (const auto& c : table) {
    alone.push_back(std::async(std::launch::async, dosbox::RunDosCase, FaultCase("START.DLL", {c.fault})));
    launched.push_back(std::async(std::launch::async, dosbox::RunDosCase, FaultCase("LAUNCHER.COM", {c.fault})));
  }
  for (size_t i = 0; i < std::size(table); ++i) {
    const auto& c = table[i];
    const int number = c.fault.error;
    SCOPED_TRACE(c.fault.path + " at " + std::to_string(c.fault.offset) + ", error " + std::to_string(number));

    const dosbox::DosResult start = alone[i].get();
    ASSERT_TRUE(start.completed) << start.error;
    EXPECT_EQ(start.ExitCode(), number) << "the run-time error's number is the exit code";
    EXPECT_EQ(start.TerminationType(), 0) << "a normal end";
    EXPECT_EQ(start.keyWaits, 0) << "no menu after a read error";
    EXPECT_EQ(ReportRows(start.finalScreen, number), 1) << "one \"Runtime error N at SSSS:OOOO.\" line";
    EXPECT_EQ(start.finalScreen.TimerMode(), 3) << "mode 3 restored";
    EXPECT_TRUE(start.changedVectors.empty()) << start.changedVectors.size() << " vectors left changed";

    const dosbox::DosResult system = launched[i].get();
    ASSERT_TRUE(system.completed) << system.error;
    EXPECT_EQ(system.returnCode, 0) << "the launcher's exit code and termination type";
    EXPECT_FALSE(system.keysExhausted) << "a child waited for more keys than the probes take";
    const std::vector<launcher_e2e::ChildRun> expected = {
        {"BLINKMOD.DLL", "HIDE"}, {"VIRMAIN.DLL", c.virmainKeyword}, {"BLINKMOD.DLL", "STANDART"}};
    const auto reports = ProbeReports(system);
    ASSERT_EQ(reports.size(), expected.size()) << "the probe children's runs";
    for (size_t run = 0; run < expected.size(); ++run) {
      EXPECT_EQ(reports[run].program, expected[run].program) << "run " << run + 1;
      EXPECT_EQ(reports[run].tail, launcher_e2e::ShownTail(expected[run].keyword)) << "run " << run + 1;
    }
    EXPECT_EQ(system.finalScreen.TimerMode(), 3);
    EXPECT_TRUE(system.changedVectors.empty()) << system.changedVectors.size() << " vectors left changed";
  }
}

}  // namespace
