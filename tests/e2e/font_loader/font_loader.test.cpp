// FONT866.COM, the code page 866 font loader, on every machine: every one of them has
// a VGA, so it loads the font, prints its one line and ends with 0, whatever the
// command line, and leaves no vector changed (it stays resident nowhere).
#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace {

using run::RunResult;
using run::Scenario;

class FontLoader : public run::OnEveryMachine {};

TEST_P(FontLoader, LoadsTheFontOnAVgaAndEndsWithZero) {
  Scenario scenario;
  scenario.program = "FONT866.COM";
  scenario.tail = " /anything";
  const RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.finalPage.AllText().find("FONT866: code page 866 font loaded."), std::string::npos)
      << result.finalPage.AllText();
  EXPECT_TRUE(result.changedVectors.empty());
}

VIREN_ON_EVERY_MACHINE(FontLoader);

}  // namespace
