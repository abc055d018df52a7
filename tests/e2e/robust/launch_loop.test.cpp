// A hundred launcher runs in one DOS session, on every machine that keeps DOS
// memory: LOOP.COM (tests/support/probes) runs LAUNCHER.COM again and again, START.DLL taking turns between the test stand-in and
// the real start program, and shows the vectors and the free memory it found before
// the first run and after the last.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/launcher_probes/probe_report.h"
#include "tests/support/e2e.h"

namespace {

constexpr int kRuns = 100;

std::vector<std::string> Rows(const run::Page& page) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(page.Text(1, row, 80));
  return rows;
}

// "key=HHHH" of a report line, as a number; -1 when the key is not there.
long Field(const std::string& line, const std::string& key) {
  size_t at = line.find(key + "=");
  if (at == std::string::npos) return -1;
  return std::stol(line.substr(at + key.size() + 1, 4), nullptr, 16);
}

class LaunchLoop : public run::OnEveryMachine {};

// LOOP.COM snapshots the vectors and the free memory of its DOS session.
TEST_P(LaunchLoop, AHundredRunsLeaveVectorsAndFreeMemoryAsTheyWere) {
  VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kFreeMemory);
  run::Scenario scenario;
  scenario.program = "LOOP.COM";
  scenario.testPrograms = {"LOOP.COM", "VIRMAIN.DLL"};
  scenario.files["LOOP.TXT"] = std::to_string(kRuns) + "\r\nSPROBE.DLL\r\nSREAL.DLL\r\n";
  // The stand-in START.DLL of the probes and the real one; the stand-in for
  // VIRMAIN.DLL shows its tail; the real BLINKMOD.DLL waits for nothing.
  scenario.programCopies = {{"SPROBE.DLL", "START.DLL"}, {"SREAL.DLL", "dist/START.DLL"}};
  scenario.files["START.RC"] = "2\r\n";
  scenario.pciDescription = run::PciDescriptionFile("no-controller.pci");
  // Each run waits twice: the stand-in's key or the menu's Enter (menu code 1 without
  // the controller), then VIRMAIN.DLL's key.
  for (int i = 0; i < 2 * kRuns; ++i) scenario.keys += i ? ",Enter" : "Enter";
  scenario.keptPages = 4;
  scenario.timeoutSeconds = 280;

  const run::RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.execError, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.termination, 0);
  EXPECT_FALSE(result.forced);
  EXPECT_FALSE(result.keysExhausted);
  EXPECT_EQ(result.keyWaits, 2 * kRuns) << "every run took its two keys";

  // The first two runs: the stand-in (ending with 2), then the real start program.
  ASSERT_EQ(result.waits.size(), 4u);
  auto first = launcher_e2e::ParseProbeScreen(Rows(result.waits[0]));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->program, "START.DLL");
  auto main1 = launcher_e2e::ParseProbeScreen(Rows(result.waits[1]));
  ASSERT_TRUE(main1.has_value());
  EXPECT_EQ(main1->program, "VIRMAIN.DLL");
  EXPECT_EQ(main1->tail, launcher_e2e::ShownTail("02"));
  EXPECT_FALSE(launcher_e2e::ParseProbeScreen(Rows(result.waits[2])).has_value());
  EXPECT_EQ(result.waits[2].Text(1, 1, 3), "\xB0\xB0\xB0") << "the real start menu";
  auto main2 = launcher_e2e::ParseProbeScreen(Rows(result.waits[3]));
  ASSERT_TRUE(main2.has_value());
  EXPECT_EQ(main2->tail, launcher_e2e::ShownTail("01"));

  // Every real START.DLL run turned the border blue for its menu and black at its end.
  std::vector<int> borders;
  for (int i = 0; i < kRuns / 2; ++i) borders.insert(borders.end(), {1, 0});
  EXPECT_EQ(result.borders, borders);

  const std::string summary = result.finalPage.Text(1, 1, 80);
  const std::string memory = result.finalPage.Text(1, 2, 80);
  const std::string vectors = result.finalPage.Text(1, 3, 80);
  ASSERT_EQ(summary.substr(0, 5), "loop ") << "LOOP.COM's report is missing";
  EXPECT_EQ(Field(summary, "runs"), kRuns);
  EXPECT_EQ(Field(summary, "exec-errors"), 0);
  EXPECT_EQ(Field(summary, "copy-errors"), 0);
  EXPECT_EQ(Field(summary, "nonzero"), 0) << "the launcher's exit code is 0";
  const long before = Field(memory, "before");
  const long after = Field(memory, "after");
  const long changed = Field(vectors, "changed");
  std::string changes;
  for (int row = 4; row <= 15; ++row) changes += result.finalPage.Text(1, row, 30) + "\n";
  EXPECT_EQ(changed, 0) << changes;
  EXPECT_EQ(after, before) << "free memory at the prompt, in paragraphs";
  EXPECT_GT(before, 0);
  EXPECT_TRUE(result.changedVectors.empty()) << "vectors LOOP.COM left changed, as the harness saw them";

  std::cout << "launcher runs in one " << machine().Name() << " session: " << kRuns << "\n"
            << "vectors changed (of 255; 22h, the terminate address, left out): " << changed << "\n"
            << "largest free block before: " << before * 16 << " bytes (" << before << " paragraphs), after: "
            << after * 16 << " bytes (" << after << " paragraphs)\n";
  RecordProperty("vectors_changed", static_cast<int>(changed));
  RecordProperty("free_bytes_before", static_cast<int>(before * 16));
  RecordProperty("free_bytes_after", static_cast<int>(after * 16));
}

VIREN_ON_EVERY_MACHINE(LaunchLoop);

}  // namespace
