// scripts/build-step and scripts/full-pcidat as the user's scripts use them: a step
// says what it does, keeps the build's output out of sight, and on failure shows its
// end and hands on the status; full-pcidat answers --help and refuses arguments.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/command.h"

namespace {

// A script of scripts/, quoted for sh.
std::string Script(const char* name) { return test_support::ShellQuoted(VIREN_SOURCE_DIR "/scripts/" + std::string(name)); }

TEST(BuildStep, SaysTheStepAndHidesWhatItPrints) {
  const test_support::CommandResult result =
      test_support::RunCommand(Script("build-step") + " demo 'making things' sh -c 'echo noise; echo more >&2' 2>&1");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "demo: making things\n");
}

TEST(BuildStep, AFailedStepShowsItsEndAndItsStatus) {
  const test_support::CommandResult result = test_support::RunCommand(
      Script("build-step") + " demo 'making things' sh -c 'echo first; echo the reason >&2; exit 3' 2>&1");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "demo: making things\nfirst\nthe reason\ndemo: making things failed (above)\n");
}

TEST(FullPcidat, HelpAndArguments) {
  test_support::CommandResult result = test_support::RunCommand(Script("full-pcidat") + " --help 2>/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.rfind("usage: scripts/full-pcidat\n", 0), 0u) << result.output;
  EXPECT_NE(result.output.find("Exit status:"), std::string::npos);
  result = test_support::RunCommand(Script("full-pcidat") + " --bogus 2>&1");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("full-pcidat: unknown argument '--bogus'"), std::string::npos) << result.output;
}

}  // namespace
