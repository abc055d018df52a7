// BLINKMOD.DLL and VIRMAIN.DLL, the stand-ins for the workstation's own programs, on
// every machine: started directly and by CHAIN.COM (tests/support/launcher_probes)
// with the tails the launcher gives them and with tails they must refuse. CHAIN.COM
// shows the return code and the cursor shape each left.
#include <gtest/gtest.h>

#include <iterator>

#include "tests/e2e/launcher/launcher_cases.h"
#include "tests/support/e2e.h"

namespace launcher_e2e {
namespace {

using run::Observation;
using run::RunResult;
using run::Scenario;

Scenario Companion(const char* program, const std::string& tail) {
  Scenario scenario;
  scenario.program = program;
  scenario.tail = tail;
  scenario.keys = "Enter";
  return scenario;
}

std::vector<int64_t> CursorShapes(const RunResult& result) {
  std::vector<int64_t> shapes;
  for (const run::Event& event : result.events) {
    if (event.kind == "cursor-shape") shapes.push_back(event.numbers.at("shape"));
  }
  return shapes;
}

// A CHAIN.TXT line's tail: "<token>" stands for the launch token.
struct ChainRun {
  std::string tail;
  bool accepted;      // return code 0 expected, else a normal end with a non-zero code
  const char* shape;  // the cursor shape left: 0E0F is CHAIN.COM's, unchanged
};

class Companions : public run::OnEveryMachine {
 protected:
  // CHAIN.COM runs `program` with each tail and shows one "run error=... return=...
  // shape=..." line for each on its last page.
  std::vector<std::string> RunChain(const std::string& program, const std::vector<ChainRun>& runs, int keys,
                                    std::vector<run::Page>* pages = nullptr) const {
    Scenario scenario;
    scenario.program = "CHAIN.COM";
    scenario.testPrograms = {"CHAIN.COM"};
    std::string list;
    for (const ChainRun& run : runs) list += program + " " + run.tail + "\r\n";
    scenario.files["CHAIN.TXT"] = list;
    for (int i = 0; i < keys; ++i) scenario.keys += i ? ",Enter" : "Enter";
    const RunResult result = machine().Run(scenario);
    EXPECT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    if (pages) *pages = result.waits;
    std::vector<std::string> reports;
    if (result.waits.empty()) return reports;
    const run::Page& last = result.waits.back();
    EXPECT_EQ(last.Row(1), "chain");
    for (int row = 2; row <= 25; ++row) {
      const std::string text = last.Row(row);
      if (text.rfind("run ", 0) == 0) reports.push_back(text);
    }
    return reports;
  }
};

void ExpectChain(const std::vector<std::string>& reports, const std::vector<ChainRun>& runs) {
  ASSERT_EQ(reports.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1) + ", tail " + run::Shown(runs[i].tail));
    const std::string& report = reports[i];
    EXPECT_EQ(report.substr(0, 14), "run error=0000") << report;
    const std::string returned = report.substr(report.find("return=") + 7, 4);
    if (runs[i].accepted) {
      EXPECT_EQ(returned, "0000");
    } else {
      EXPECT_EQ(returned.substr(0, 2), "00") << "a normal end";
      EXPECT_NE(returned.substr(2), "00") << "a refusal ends with a non-zero code";
    }
    EXPECT_EQ(report.substr(report.find("shape=") + 6), runs[i].shape);
  }
}

TEST_P(Companions, BlinkmodShapesAndRefusals) {
  const std::string cut = LaunchToken().substr(0, 39);
  const std::vector<ChainRun> runs = {
      {"<token> HIDE", true, "2000"},
      {"<token> STANDART", true, "0607"},
      {"\t<token>  HIDE ", true, "2000"},  // blanks and tabs split words, as in START.DLL
      {"", false, "0E0F"},
      {"HIDE", false, "0E0F"},
      {"STANDART", false, "0E0F"},
      {"<token>", false, "0E0F"},
      {"<token>X HIDE", false, "0E0F"},
      {cut + " HIDE", false, "0E0F"},
      {"X<token> HIDE", false, "0E0F"},
      {"<token> HIDE EXTRA", false, "0E0F"},
      {"<token> hide", false, "0E0F"},
      {"<token> BLINK", false, "0E0F"},
  };
  ExpectChain(RunChain("BLINKMOD.DLL", runs, 2), runs);
}

TEST_P(Companions, VirmainShowsTheMenuCodeOrRefuses) {
  const std::vector<ChainRun> runs = {
      {"<token> 08", true, "0E0F"},  {"", false, "0E0F"},         {"08", false, "0E0F"},
      {"<token>", false, "0E0F"},    {"<token>X 08", false, "0E0F"}, {"X<token> 08", false, "0E0F"},
      {"<token> 8", false, "0E0F"},  {"<token> 080", false, "0E0F"}, {"<token> 0d", false, "0E0F"},
      {"<token> 0G", false, "0E0F"}, {"<token> 08 08", false, "0E0F"},
  };
  std::vector<run::Page> pages;
  ExpectChain(RunChain("VIRMAIN.DLL", runs, 3, &pages), runs);
  // VIRMAIN.DLL waited once, with its screen, then CHAIN.COM.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].AllText().find("The main application started with menu code 08."), std::string::npos);
}

// Started directly: BLINKMOD.DLL sets the shape once, or refuses and sets none.
TEST_P(Companions, BlinkmodStartedDirectly) {
  const std::string token = LaunchToken();
  const struct {
    std::string tail;
    int64_t shape;  // 0: refused
  } table[] = {
      {token + " HIDE", 0x2000}, {token + " STANDART", 0x0607}, {"\t " + token + "  HIDE \t", 0x2000},
      {"", 0},                   {token + "X HIDE", 0},         {token + " hide", 0},
  };
  auto scenarioOf = [](const auto& c) { return Companion("BLINKMOD.DLL", c.tail); };
  run::RunTable(machine(), table, scenarioOf, [&](const auto& c, const RunResult& result) {
    if (c.shape) {
      EXPECT_EQ(result.exitCode, 0);
    } else {
      EXPECT_GT(result.exitCode, 0);
    }
    if (machine().CannotObserve(Observation::kTraceEvents).empty()) {
      const std::vector<int64_t> expected = c.shape ? std::vector<int64_t>{c.shape} : std::vector<int64_t>{};
      EXPECT_EQ(CursorShapes(result), expected);
    }
  });
}

TEST_P(Companions, VirmainShowsTheMenuCodeAndWaitsForAKey) {
  const std::vector<std::string> codes = {"01", "08", "C8", "FF"};
  auto scenarioOf = [](const std::string& code) { return Companion("VIRMAIN.DLL", LaunchToken() + " " + code); };
  run::RunTable(machine(), codes, scenarioOf, [](const std::string& code, const RunResult& result) {
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.waits.size(), 1u) << "one key wait";
    const std::string screen = result.waits[0].AllText();
    EXPECT_NE(screen.find("The main application started with menu code " + code + "."), std::string::npos)
        << run::Shown(screen);
    ExpectNoTokenOnScreen(screen, "the main application's screen");
  });
}

// A refused tail: a non-zero exit code, no key wait, and the page as the machine had
// it before the program ran (the page of a run of a program that writes nothing).
TEST_P(Companions, VirmainRefusesChangingNothing) {
  const std::string token = LaunchToken();
  const std::vector<std::string> refused = {
      "", "08", token, token + "X 08", "X" + token + " 08", token + " 8", token + " 080", token + " 0d", token + " 0G",
      token + " 08 08",
  };
  std::vector<Scenario> scenarios;
  for (const std::string& tail : refused) scenarios.push_back(Companion("VIRMAIN.DLL", tail));
  // BLINKMOD.DLL refusing its empty tail writes nothing either: the page every run starts with.
  scenarios.push_back(Companion("BLINKMOD.DLL", ""));
  const std::vector<RunResult> results = machine().RunAll(scenarios);
  const run::Page& untouched = results.back().finalPage;
  for (size_t i = 0; i + 1 < results.size(); ++i) {
    SCOPED_TRACE("refused tail " + std::to_string(i + 1));
    VIREN_ASSERT_RAN(results[i]);
    EXPECT_GT(results[i].exitCode, 0);
    EXPECT_TRUE(results[i].waits.empty()) << "waited for a key";
    EXPECT_TRUE(results[i].finalPage.cells == untouched.cells) << "the screen changed";
    EXPECT_EQ(results[i].finalPage.AllText().find("main application"), std::string::npos);
  }
}

VIREN_ON_EVERY_MACHINE(Companions);

}  // namespace
}  // namespace launcher_e2e
