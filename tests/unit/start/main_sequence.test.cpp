// The start program's main sequence: the launch guard's verdict on command tails,
// with the exit code, the screen it leaves and the keys it takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "start/start_program.h"
#include "testbed/run/files.h"
#include "tests/e2e/start/start_cases.h"
#include "tests/support/strings.h"
#include "tests/support/text_page.h"
#include "tools/viren-pc/keys.h"

namespace {

using testpage::AttributeAt;
using testpage::CharacterAt;
using testpage::RowText;

// The virtual PC's text page, read the way the end-to-end suites read their screens.
struct Page {
  // Takes plain int coordinates, as the shared screen checks are run with a Page object, and
  // narrows both to the byte type that CharacterAt expects.
  uint8_t Char(int column, int row) const { return CharacterAt(Cell(column), Cell(row)); }
  uint8_t Attribute(int column, int row) const { return AttributeAt(Cell(column), Cell(row)); }
  std::string Text(int column, int row, int length) const {
    // RowText is given the last column to read, not a length, hence the minus one: column 3 with
    // length 8 reads columns 3 to 10.
    return RowText(Cell(row), Cell(column), Cell(column + length - 1));
  }
  static uint8_t Cell(int n) { return static_cast<uint8_t>(n); }
};

using test_support::View;

// Goes through the video BIOS, interrupt 10h with AX = 1001h, which takes the border colour in BH.
// Colour 4 therefore travels as EBX = 0400h.
void SetBorder(uint8_t colour) {
  platform::Registers regs = {};
  regs.eax = 0x1001;
  regs.ebx = static_cast<uint32_t>(colour) << 8;
  platform::BiosCall(0x10, regs);
}

// Each case runs in an empty folder of its own: no INF\test.inf, so Russian.
class MainSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    vpc::Reset();
    // A fatal failure here keeps the test body from running outside a scratch folder of its own.
    ASSERT_FALSE(folder_.path().empty());
  }

 private:
  const run::CurrentScratchFolder folder_{"start-main"};
};

TEST_F(MainSequence, GuardDecidesByTheTailAlone) {
  const std::string token = start_cases::LaunchToken();
  std::string wrong = token;
  // Picks a letter that is sure to differ: a token starting with A gets B, one starting with
  // anything else gets A. The length stays right, so only the content can cause the refusal.
  wrong[0] = static_cast<char>(wrong[0] == 'A' ? 'B' : 'A');
  // The end-to-end suites' tails, then more that only the tail decides.
  std::vector<start_cases::GuardTail> cases = start_cases::GuardTails(token);
  cases.insert(cases.end(), {
      {"blanks and tabs, a tab before the keyword", " \t " + token + "\t \tSTANDART \t", true},
      {"carriage return after the keyword", token + " STANDART\r", true},
      {"control character as separator", token + "\x01STANDART", true},
      {"blanks only", "  \t ", false},
      {"token and blank only", token + " ", false},
      {"keyword with one more letter", token + " STANDARTS", false},
      {"third word of one letter", token + " STANDART X", false},
      {"token plus one letter", token + "X STANDART", false},
      {"token less its last character", token.substr(0, token.size() - 1) + " STANDART", false},
      {"token with its first character changed", wrong + " STANDART", false},
      {"words swapped", "STANDART " + token, false},
      {"keyword only", "STANDART", false},
  });
  std::vector<uint16_t> keys;
  std::string error;
  ASSERT_TRUE(viren_pc::ParseKeyScript(start_cases::kGuardKeys, keys, error)) << error;
  for (const start_cases::GuardTail& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys left in the queue, the screen and the border of the previous case would falsify the
    // checks below, so each case starts from a reset machine. The border is set after it to 4, a
    // colour other than the 0 expected on acceptance, so that both "changed to black" and "left
    // alone" can be told apart.
    vpc::Reset();
    SetBorder(4);
    // The whole script is queued before the run, more keys than a refusal takes. What is left
    // afterwards tells how many were consumed: all but one after a refusal, all but
    // kAcceptedKeyWaits after an acceptance.
    vpc::PushKeys(keys.data(), static_cast<int>(keys.size()));

    const uint8_t code = RunMainSequence(View(c.tail));

    start_cases::ExpectGuardScreen(Page{}, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(code, start_cases::kAcceptedCode);
      EXPECT_EQ(vpc::PendingKeys(), static_cast<int>(keys.size()) - start_cases::kAcceptedKeyWaits);
      EXPECT_EQ(vpc::BorderColour(), 0) << "black after the menu";
    } else {
      EXPECT_EQ(code, start_cases::kRefusedCode);
      EXPECT_EQ(vpc::PendingKeys(), static_cast<int>(keys.size()) - 1) << "exactly one key";
      EXPECT_EQ(vpc::BorderColour(), 4) << "the refusal leaves the border alone";
    }
  }
}

TEST_F(MainSequence, RefusalScreenHoldsElevenLinesInWhiteOnBlack) {
  const uint16_t key = 'q';
  vpc::PushKey(key);
  // An empty tail is refused with code 9. The one key pushed above is what the refusal waits for.
  ASSERT_EQ(RunMainSequence(""), 9);

  start_cases::ExpectRefusalScreen(Page{});
  // Starts from values no expected position has, so a query that stored nothing would fail. Eleven
  // lines from row 0, each ended by CR LF, put the cursor at column 0 of row 11.
  uint8_t column = 0xFF, row = 0xFF;
  vpc::CursorPosition(column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 11) << "each line ends with CR LF";
}

}  // namespace
