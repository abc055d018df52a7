// The start program's main sequence: the launch guard's verdict on command tails,
// with the exit code, the screen it leaves and the keys it takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/identity.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "start/start_program.h"
#include "text_page.h"

namespace {

using testpage::AttributeAt;
using testpage::CharacterAt;
using testpage::Cp866;
using testpage::RowText;

// Taken from the program's own identity text, so the cases follow it when it changes.
std::string Token() {
  ShortString token = SystemIdentityText(1);
  return std::string(reinterpret_cast<const char*>(token.Chars()), token.Length());
}

// The length is cut to 8 bits, so a tail must stay below 256 characters; 256 would become 0.
StringView View(const std::string& text) {
  return StringView(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint8_t>(text.size()));
}

// Video function 1001h takes the border colour in BH, hence the shift: colour 4 gives EBX 0x0400.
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
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/start-main-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // The old directory must be read before chdir, as TearDown returns to it.
    ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
    ASSERT_EQ(chdir(folder), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_), 0);
    // rmdir removes only an empty folder, so a test that creates files here has to delete them
    // itself.
    rmdir(folder_.c_str());
  }

 private:
  std::string folder_;
  char previous_[4096] = {};
};

// `accepted` selects which of the two sets of expectations the loop checks; `name` labels a
// failure.
struct TailCase {
  const char* name;
  std::string tail;
  bool accepted;
};

TEST_F(MainSequence, GuardDecidesByTheTailAlone) {
  const std::string token = Token();
  std::string longer = token + "X";
  std::string wrong = token;
  // The replacement has to differ from the original, so a leading A becomes B and anything else
  // becomes A. The length stays the same, which leaves the content as the only reason for refusal.
  wrong[0] = static_cast<char>(wrong[0] == 'A' ? 'B' : 'A');
  const TailCase cases[] = {
      {"launcher's tail", token + " STANDART", true},
      {"blanks and tabs around and between", " \t " + token + "\t \tSTANDART \t", true},
      {"carriage return after the keyword", token + " STANDART\r", true},
      {"control character as separator", token + "\x01STANDART", true},
      {"empty", "", false},
      {"blanks only", "  \t ", false},
      {"token only", token, false},
      {"token and blank only", token + " ", false},
      {"lower-case keyword", token + " standart", false},
      {"keyword with one more letter", token + " STANDARTS", false},
      {"third word", token + " STANDART X", false},
      {"token plus one character", longer + " STANDART", false},
      {"token less its last character", token.substr(0, token.size() - 1) + " STANDART", false},
      {"wrong token", wrong + " STANDART", false},
      {"words swapped", "STANDART " + token, false},
      {"keyword only", "STANDART", false},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case leaves one or three keys unread; without a reset they would spoil the next case's
    // key count.
    vpc::Reset();
    // A colour other than black, so that the menu setting the border to 0 can be told from a
    // refusal that leaves it at 4.
    SetBorder(4);
    // H H (code 72, as Up) then Enter picks 8 in the menu; the refusal takes any one key.
    const uint16_t keys[] = {0x2348, 0x2348, vpc::keys::kEnter, vpc::keys::kEsc};
    vpc::PushKeys(keys, 4);

    const uint8_t code = RunMainSequence(View(c.tail));

    if (c.accepted) {
      EXPECT_EQ(code, 8);
      // The menu takes three of the four keys, H, H and Enter, so Esc remains.
      EXPECT_EQ(vpc::PendingKeys(), 1);
      EXPECT_EQ(vpc::BorderColour(), 0) << "black after the menu";
      EXPECT_EQ(CharacterAt(1, 1), 0xB0) << "menu background";
      EXPECT_EQ(AttributeAt(1, 1), 0x17);
    } else {
      EXPECT_EQ(code, 9);
      EXPECT_EQ(vpc::PendingKeys(), 3) << "exactly one key";
      EXPECT_EQ(vpc::BorderColour(), 4) << "the refusal leaves the border alone";
      // The first ten cells are enough to recognise the refusal here; the next test compares the
      // whole screen.
      EXPECT_EQ(RowText(1, 1, 10), Cp866("Был произв"));
      EXPECT_EQ(AttributeAt(1, 1), 0x0F);
    }
  }
}

TEST_F(MainSequence, RefusalScreenHoldsElevenLinesInWhiteOnBlack) {
  const uint16_t key = 'q';
  // With a single key queued, the sequence has to finish on an ordinary letter, without Enter or
  // Esc.
  vpc::PushKey(key);
  ASSERT_EQ(RunMainSequence(""), 9);

  const std::string name = "System VIREN v.4.0.569 9-Okt-2004";
  // Eleven entries are given and the other fourteen stay empty, so rows 12 to 25 are expected to
  // be blank but still carry attribute 0x0F.
  const std::string lines[25] = {
      Cp866("Был произведен несанкционированный запуск системной программы."),
      Cp866("Использовать ее может только система ") + name,
      "",
      "The non-authorized start of the system program has been made.",
      "Use her system " + name + " can only",
      "",
      "Es war das unbefugte Starten des Systemprogramms erzeugt.",
      "Sie ausnutzen es kann nur das " + name,
      "",
      "On produisait le demarrage non sanctionne du programme systemique.",
      "La utiliser peut seulement le systeme " + name,
  };
  const std::string token = Token();
  for (uint8_t row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string& line = lines[row - 1];
    // Padding by size works because CP866 uses one byte per character, so bytes equal columns. A
    // line must not exceed 80, or the unsigned subtraction would wrap.
    std::string expected = line + std::string(80 - line.size(), ' ');
    EXPECT_EQ(RowText(row), expected);
    for (uint8_t column = 1; column <= 80; ++column) {
      // Stops the test at the first wrong cell instead of reporting up to 2000 of them.
      ASSERT_EQ(AttributeAt(column, row), 0x0F) << "column " << int(column);
    }
    EXPECT_EQ(RowText(row).find(token), std::string::npos) << "the token is never shown";
  }
  // Both start at a value outside the 80 by 25 page, so a position that was never filled in cannot
  // pass.
  uint8_t column = 0xFF, row = 0xFF;
  vpc::CursorPosition(column, row);
  EXPECT_EQ(column, 0);
  // The cursor counts from 0 while RowText counts from 1: row 11 is the twelfth line, just below
  // the text.
  EXPECT_EQ(row, 11) << "each line ends with CR LF";
}

}  // namespace
