// BLINKMOD.DLL and VIRMAIN.DLL on the virtual PC, started with the tails the
// launcher gives them and with tails they must refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "tests/launcher_e2e/vpc_run.h"

namespace launcher_e2e {
namespace {

namespace fs = std::filesystem;

// A folder with the real companions from dist/.
struct CompanionFolder : CaseFolder {
  CompanionFolder() : CaseFolder(VIREN_DIST "/launcher", "launcher", VIREN_LAUNCHER_PROBES, {}) {
    for (const char* file : {"BLINKMOD.DLL", "VIRMAIN.DLL"}) {
      fs::copy_file(fs::path(VIREN_DIST) / file, fs::path(Path()) / file, fs::copy_options::overwrite_existing);
    }
  }
};

void SetCursorShape(uint16_t shape) {
  platform::Registers regs{};
  regs.eax = 0x0100;
  regs.ecx = shape;
  platform::BiosCall(0x10, regs);
}

bool Traced(const VpcOutcome& outcome, const std::string& event) {
  for (const auto& line : outcome.trace) {
    if (line.value("ev", "") == event && line.value("depth", 0) == 1) return true;
  }
  return false;
}

constexpr uint16_t kOtherShape = 0x0E0F;

TEST(BlinkmodOnVirtualPc, HideAndStandardShapes) {
  CompanionFolder folder;
  const std::string token = LaunchToken();
  struct Case {
    std::string text;  // the tail's text; the token is spliced in
    uint16_t shape;
  };
  const Case cases[] = {
      {token + " HIDE", 0x2000},
      {token + " STANDART", 0x0607},
      {"\t " + token + "  HIDE \t", 0x2000},  // blanks and tabs split words, as in START.DLL
  };
  for (const Case& c : cases) {
    VpcOutcome outcome = RunInFolder(folder, "BLINKMOD.DLL", TailOf(c.text), [] { SetCursorShape(kOtherShape); });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.cursorShape, c.shape);
  }
}

// Tails without the launch token, or with a keyword it does not know: a non-zero
// exit code and the cursor as it was.
TEST(BlinkmodOnVirtualPc, RefusesChangingNothing) {
  CompanionFolder folder;
  const std::string token = LaunchToken();
  const std::string refused[] = {
      "", "HIDE", "STANDART", token, token + "X HIDE", token.substr(0, 39) + " HIDE", "X" + token + " HIDE",
      token + " HIDE EXTRA", token + " hide", token + " BLINK",
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE("refused tail " + std::to_string(i + 1));
    VpcOutcome outcome = RunInFolder(folder, "BLINKMOD.DLL", TailOf(refused[i]), [] { SetCursorShape(kOtherShape); });
    EXPECT_GT(outcome.exitCode, 0);
    EXPECT_EQ(outcome.cursorShape, kOtherShape);
    EXPECT_FALSE(Traced(outcome, "cursor-shape"));
  }
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

TEST(VirmainOnVirtualPc, ShowsTheMenuCodeAndWaitsForAKey) {
  CompanionFolder folder;
  for (const char* code : {"01", "08", "C8", "FF"}) {
    VpcOutcome outcome = RunInFolder(folder, "VIRMAIN.DLL", TailOf(LaunchToken() + " " + code));
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.screens.size(), 1u) << "one key wait";
    std::string screen = Joined(outcome.screens[0]);
    EXPECT_NE(screen.find(std::string("The main application started with menu code ") + code + "."), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(LaunchToken()), std::string::npos) << "the launch token on the screen";
  }
}

TEST(VirmainOnVirtualPc, RefusesChangingNothing) {
  CompanionFolder folder;
  const std::string token = LaunchToken();
  const std::string refused[] = {
      "", "08", token, token + "X 08", "X" + token + " 08", token + " 8", token + " 080", token + " 0d", token + " 0G",
      token + " 08 08",
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE("refused tail " + std::to_string(i + 1));
    std::vector<uint8_t> blankPage;
    VpcOutcome outcome = RunInFolder(folder, "VIRMAIN.DLL", TailOf(refused[i]), [&] {
      for (uint16_t offset = 0; offset < platform::kTextPageBytes; ++offset) blankPage.push_back(platform::ReadTextPage(offset));
    });
    EXPECT_GT(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.screens.empty()) << "waited for a key";
    EXPECT_TRUE(outcome.finalPage == blankPage) << "the screen changed";
  }
}

}  // namespace
}  // namespace launcher_e2e
