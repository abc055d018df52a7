// The DOS smoke scenario: SMOKE.COM from the dos build, run in DOSBox under the harness.
#include <gtest/gtest.h>

#include "tests/dosbox/dosbox_runner.h"

namespace {

class DosSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
  }

  static dosbox::DosCase SmokeCase() {
    dosbox::DosCase dosCase;
    dosCase.target = "SMOKE.COM";
    dosCase.testImages = {"SMOKE.COM"};
    return dosCase;
  }
};

// The file's first line at row 3 from column 1, in attribute 1Eh; exit code is the
// line's length * 16 + (key character & 0Fh); every vector as the program found it.
TEST_F(DosSmoke, PaintsTheFileReadsTheKeyAndExitsWithTheirCode) {
  dosbox::DosCase dosCase = SmokeCase();
  dosCase.files["SMOKE.DAT"] = "VIREN\r\nsecond line\r\n";
  dosCase.keys = {dosbox::Key(0x256B)};  // 'k'
  const dosbox::DosResult result = dosbox::RunDosCase(dosCase);
  ASSERT_TRUE(result.completed) << result.error << "\n" << result.log.substr(0, 400);

  EXPECT_EQ(result.TerminationType(), 0);
  EXPECT_EQ(result.ExitCode(), 5 * 16 + 0x0B);
  EXPECT_EQ(result.finalScreen.Text(1, 3, 6), "VIREN ");
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(result.finalScreen.Attribute(column, 3), 0x1E) << column;
  ASSERT_EQ(result.screens.size(), 1u);
  EXPECT_EQ(result.screens[0].Text(1, 3, 5), "VIREN");  // painted before the key wait
  EXPECT_FALSE(result.keysExhausted);
  EXPECT_TRUE(result.changedVectors.empty()) << "vector " << std::hex << int(result.changedVectors[0].number);
  EXPECT_EQ(result.memoryAfter, result.memoryBefore);
}

TEST_F(DosSmoke, WithoutTheFileNothingIsPaintedAndTheKeyAloneMakesTheCode) {
  dosbox::DosCase dosCase = SmokeCase();
  dosCase.keys = {dosbox::Key(0x0433)};  // '3'
  const dosbox::DosResult result = dosbox::RunDosCase(dosCase);
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.ExitCode(), 3);
  EXPECT_EQ(result.finalScreen.Char(1, 3), ' ');
  EXPECT_EQ(result.finalScreen.Attribute(1, 3), 0x07);
}

// Ctrl-Break at the key wait ends the program with 255 and its break handlers are gone.
TEST_F(DosSmoke, CtrlBreakEndsWith255AndLeavesNoVectorChanged) {
  dosbox::DosCase dosCase = SmokeCase();
  dosCase.files["smoke.dat"] = "AB\r\n";
  dosCase.keys = {dosbox::CtrlBreak()};
  const dosbox::DosResult result = dosbox::RunDosCase(dosCase);
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.ExitCode(), 255);
  EXPECT_EQ(result.finalScreen.Text(1, 3, 2), "AB");
  EXPECT_TRUE(result.changedVectors.empty());
}

}  // namespace
