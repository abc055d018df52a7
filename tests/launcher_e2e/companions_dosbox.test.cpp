// BLINKMOD.DLL and VIRMAIN.DLL of the dos build in DOSBox: CHAIN.COM starts them with
// the tails the launcher gives them and with tails they must refuse, and shows the
// return code and cursor shape each left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/dosbox/dosbox_runner.h"

namespace launcher_e2e {
namespace {

namespace fs = std::filesystem;

// Runs BLINKMOD.DLL and VIRMAIN.DLL in DOSBox through CHAIN.COM, with one DOSBox run for each list
// of tails. RunChain writes the list to CHAIN.TXT and reads the report rows back from the last
// screen kept. ExpectChain then pairs reports with runs by position, so both must be in the same
// order. A probe image that cannot be opened reads as an empty string, which SetUp turns into a
// skip.
std::string ReadProbeImage(const std::string& name) {
  std::ifstream in(fs::path(dosbox::DosBuildDir()) / "launcher-probes" / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Trimmed(std::string row) {
  size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? "" : row.substr(0, end + 1);
}

struct ChainRun {
  std::string tail;      // CHAIN.TXT's form: "<token>" for the launch token
  bool accepted;         // return code 0 expected, else a non-zero exit code
  const char* shape;     // the cursor shape left: 0E0F is CHAIN.COM's, unchanged
};

struct ChainOutcome {
  std::vector<std::string> reports;   // "run error=... return=... shape=..."
  std::vector<dosbox::Screen> screens;
};

ChainOutcome RunChain(const std::string& program, const std::vector<ChainRun>& runs, int keys) {
  dosbox::DosCase dosCase;
  dosCase.target = "CHAIN.COM";
  dosCase.files["CHAIN.COM"] = ReadProbeImage("CHAIN.COM");
  std::string list;
  // The "<token>" placeholder is written as it stands, so the real token never enters this suite's
  // strings or messages.
  for (const ChainRun& run : runs) list += program + " " + run.tail + "\r\n";
  dosCase.files["CHAIN.TXT"] = list;
  for (int i = 0; i < keys; ++i) dosCase.keys.push_back(dosbox::Key(0x1C0D));
  dosbox::DosResult result = dosbox::RunDosCase(dosCase);
  EXPECT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.returnCode, 0);
  ChainOutcome outcome;
  outcome.screens = result.screens;
  // back() needs at least one screen. Returning without reports still fails the case, at the size
  // check in ExpectChain.
  if (result.screens.empty()) return outcome;
  const dosbox::Screen& last = result.screens.back();
  EXPECT_EQ(Trimmed(last.Text(1, 1, 80)), "chain");
  // Row 1 holds the heading, which leaves 24 rows: a longer list of runs could not be reported in
  // full.
  for (int row = 2; row <= 25; ++row) {
    std::string text = Trimmed(last.Text(1, row, 80));
    if (text.rfind("run ", 0) == 0) outcome.reports.push_back(text);
  }
  return outcome;
}

void ExpectChain(const ChainOutcome& outcome, const std::vector<ChainRun>& runs) {
  // Stops this function before a missing report would be indexed below.
  ASSERT_EQ(outcome.reports.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("tail " + runs[i].tail);
    const std::string& report = outcome.reports[i];
    EXPECT_EQ(report.substr(0, 14), "run error=0000") << report;
    std::string returned = report.substr(report.find("return=") + 7, 4);
    if (runs[i].accepted) {
      EXPECT_EQ(returned, "0000");
    } else {
      // DOS gives the termination type in the high byte and the exit code in the low one. "0001"
      // passes as a refusal, "0000" fails as an acceptance, and "0300" fails both checks.
      EXPECT_EQ(returned.substr(0, 2), "00") << "a normal end";
      EXPECT_NE(returned.substr(2), "00") << "a refusal ends with a non-zero code";
    }
    EXPECT_EQ(report.substr(report.find("shape=") + 6), runs[i].shape);
  }
}

class CompanionsInDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (ReadProbeImage("CHAIN.COM").empty()) GTEST_SKIP() << "no CHAIN.COM in the dos build";
  }
};

TEST_F(CompanionsInDosbox, BlinkmodShapesAndRefusals) {
  // Refused tails follow accepted ones, so their 0E0F also needs CHAIN.COM's shape to be back
  // before each run.
  const std::vector<ChainRun> runs = {
      {"<token> HIDE", true, "2000"},
      {"<token> STANDART", true, "0607"},
      {"\t<token>  HIDE ", true, "2000"},
      {"", false, "0E0F"},
      {"HIDE", false, "0E0F"},
      {"<token>X HIDE", false, "0E0F"},
      {"<token> HIDE EXTRA", false, "0E0F"},
      {"<token> hide", false, "0E0F"},
  };
  ExpectChain(RunChain("BLINKMOD.DLL", runs, 2), runs);
}

TEST_F(CompanionsInDosbox, VirmainShowsTheMenuCodeOrRefuses) {
  // VIRMAIN.DLL must leave the cursor shape alone even when it accepts the tail, hence 0E0F in
  // each row.
  const std::vector<ChainRun> runs = {
      {"<token> 08", true, "0E0F"},
      {"08", false, "0E0F"},
      {"<token> 8", false, "0E0F"},
      {"<token> 0d", false, "0E0F"},
      {"<token>", false, "0E0F"},
  };
  ChainOutcome outcome = RunChain("VIRMAIN.DLL", runs, 3);
  ExpectChain(outcome, runs);
  // VIRMAIN.DLL waited once, with its screen, then CHAIN.COM.
  ASSERT_EQ(outcome.screens.size(), 2u);
  bool shown = false;
  for (int row = 1; row <= 25; ++row) {
    // Each row is searched by itself, so the sentence must stand whole on one row, at whatever
    // column.
    shown |= outcome.screens[0].Text(1, row, 80).find("The main application started with menu code 08.") !=
             std::string::npos;
  }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace launcher_e2e
