// The script library's build step and progress line as the scripts use them: a step
// says what it does, keeps the build's output out of sight, on failure shows its end
// and hands on the status; on a terminal its progress line is cut to the width, so
// that it never wraps.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/command.h"

namespace {

// `body` run by bash with the library sourced, as the tool "demo".
test_support::CommandResult WithLibrary(const std::string& body) {
  return test_support::RunCommand("bash -c 'source " VIREN_SOURCE_DIR
                                  "/scripts/lib/command.sh; command_tool tools/demo; " +
                                  body + "' 2>&1");
}

TEST(BuildStep, SaysTheStepAndHidesWhatItPrints) {
  const test_support::CommandResult result =
      WithLibrary("command_step \"making things\" sh -c \"echo noise; echo more >&2\"");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "demo: making things\n");
}

TEST(BuildStep, AFailedStepShowsItsEndAndItsStatus) {
  const test_support::CommandResult result =
      WithLibrary("command_step \"making things\" sh -c \"echo first; echo the reason >&2; exit 3\"");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "demo: making things\nfirst\nthe reason\ndemo: making things failed (above)\n");
}

// The width comes from $COLUMNS where standard error is no terminal: the line is cut
// to one column less, and the rest of the line is cleared.
TEST(BuildStep, AProgressLineFitsTheWidth) {
  for (const char* columns : {"30", "12"}) {
    const test_support::CommandResult result =
        WithLibrary(std::string("COLUMNS=") + columns + " command_progress \"building the host programs\"");
    const std::string expected = std::string("\rdemo: building the host programs").substr(0, 1 + std::stoi(columns) - 1);
    EXPECT_EQ(result.output, expected + "\033[K") << columns;
  }
}

TEST(FullPcidat, HelpAndArguments) {
  test_support::CommandResult result = test_support::RunCommand(VIREN_SOURCE_DIR "/scripts/full-pcidat --help 2>/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.rfind("usage: scripts/full-pcidat\n", 0), 0u) << result.output;
  EXPECT_NE(result.output.find("Exit status:"), std::string::npos);
  result = test_support::RunCommand(VIREN_SOURCE_DIR "/scripts/full-pcidat --bogus 2>&1");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("full-pcidat: unknown option --bogus"), std::string::npos) << result.output;
}

}  // namespace
