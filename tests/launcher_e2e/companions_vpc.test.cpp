// BLINKMOD.DLL and VIRMAIN.DLL on the virtual PC under viren-pc, started with the
// tails the launcher gives them and with tails they must refuse.
#include <gtest/gtest.h>

#include "tests/launcher_e2e/launcher_case.h"
#include "tests/launcher_e2e/launcher_checks.h"
#include "tests/vpc/vpc_runner.h"

namespace launcher_e2e {
namespace {

// Starts one companion program directly on the virtual PC, with one tail and a single Enter, and
// judges it by what the run recorded. An accepted tail must give exit status 0 and the expected
// cursor shape or screen. A refused one must give a positive status and leave no sign of a change:
// no cursor event for BLINKMOD.DLL, no key wait and an untouched page for VIRMAIN.DLL. Each tail
// gets a run of its own.
vpc_runner::Result RunCompanion(const char* program, const std::string& tail) {
  vpc_runner::Scenario scenario;
  scenario.program = program;
  scenario.tail = tail;
  scenario.keys = "Enter";
  vpc_runner::Result result = vpc_runner::Run(scenario);
  EXPECT_FALSE(result.timedOut);
  return result;
}

std::vector<int64_t> CursorShapes(const vpc_runner::Result& result) {
  std::vector<int64_t> shapes;
  for (const vpc_runner::Event& event : result.events) {
    if (event.kind == "cursor-shape") shapes.push_back(event.numbers.at("shape"));
  }
  return shapes;
}

TEST(BlinkmodOnVirtualPc, HideAndStandardShapes) {
  const std::string token = LaunchToken();
  struct Case {
    std::string tail;
    int64_t shape;
  };
  const Case cases[] = {
      {token + " HIDE", 0x2000},
      {token + " STANDART", 0x0607},
      {"\t " + token + "  HIDE \t", 0x2000},  // blanks and tabs split words, as in START.DLL
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The case is named by number because its tail holds the launch token, which must not be
    // printed.
    SCOPED_TRACE("case " + std::to_string(i + 1));
    vpc_runner::Result result = RunCompanion("BLINKMOD.DLL", cases[i].tail);
    EXPECT_EQ(result.exitStatus, 0);
    // Comparing whole vectors also demands exactly one change: setting the right shape twice would
    // fail.
    EXPECT_EQ(CursorShapes(result), std::vector<int64_t>{cases[i].shape});
  }
}

// Tails without the launch token, or with a keyword it does not know: a non-zero
// exit code and no change to the cursor.
TEST(BlinkmodOnVirtualPc, RefusesChangingNothing) {
  const std::string token = LaunchToken();
  // Near misses of the token count too: one character added at either end, or the last of its 40
  // cut off by substr(0, 39).
  const std::string refused[] = {
      "", "HIDE", "STANDART", token, token + "X HIDE", token.substr(0, 39) + " HIDE", "X" + token + " HIDE",
      token + " HIDE EXTRA", token + " hide", token + " BLINK",
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE("refused tail " + std::to_string(i + 1));
    vpc_runner::Result result = RunCompanion("BLINKMOD.DLL", refused[i]);
    EXPECT_GT(result.exitStatus, 0);
    EXPECT_TRUE(CursorShapes(result).empty());
  }
}

TEST(VirmainOnVirtualPc, ShowsTheMenuCodeAndWaitsForAKey) {
  // C8 and FF are 200 and 255, so codes above 127 are covered as well.
  for (const char* code : {"01", "08", "C8", "FF"}) {
    SCOPED_TRACE(code);
    vpc_runner::Result result = RunCompanion("VIRMAIN.DLL", LaunchToken() + " " + code);
    EXPECT_EQ(result.exitStatus, 0);
    // One screen is kept for each key wait, and screens[0] below needs it to exist.
    ASSERT_EQ(result.screens.size(), 1u) << "one key wait";
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += result.screens[0].Row(row) + "\n";
    EXPECT_NE(screen.find(std::string("The main application started with menu code ") + code + "."), std::string::npos)
        << screen;
    ExpectNoTokenOnScreen(screen, "the main application's screen");
  }
}

TEST(VirmainOnVirtualPc, RefusesChangingNothing) {
  const std::string token = LaunchToken();
  // The code must be exactly two uppercase hexadecimal digits: "8" is too short, "080" too long,
  // "0d" lowercase and "0G" no number.
  const std::string refused[] = {
      "", "08", token, token + "X 08", "X" + token + " 08", token + " 8", token + " 080", token + " 0d", token + " 0G",
      token + " 08 08",
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE("refused tail " + std::to_string(i + 1));
    vpc_runner::Result result = RunCompanion("VIRMAIN.DLL", refused[i]);
    EXPECT_GT(result.exitStatus, 0);
    EXPECT_TRUE(result.screens.empty()) << "waited for a key";
    // The page as the PC powered on: blanks in light grey.
    bool blank = true;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // The attribute is compared as well, since a blank in another colour is also a change. One
        // differing cell among the 2000 leaves the flag false for good.
        blank &= result.finalScreen.Char(column, row) == 0x20 && result.finalScreen.Attribute(column, row) == 0x07;
      }
    }
    EXPECT_TRUE(blank) << "the screen changed";
  }
}

}  // namespace
}  // namespace launcher_e2e
