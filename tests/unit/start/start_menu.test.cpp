// The start menu: its painted cells in Russian, English and any other language, and
// its key loop with and without the controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/identity.h"
#include "platform/host/virtual_pc.h"
#include "start/start_menu.h"
#include "tests/support/cp866.h"
#include "tests/support/text_page.h"

namespace {

using testpage::CheckSpan;
using test_support::Cp866;
using testpage::Span;

// CP866 bytes, to be repeated over a span through One().
constexpr char kShade = '\xB0';
constexpr char kBlock = '\xDB';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';

// The menu's input as the main sequence makes it: the language setting `lang`
// parsed, and the display texts.
MenuInput menuInput;

// Comes before each RunWithKeys. It sets every field the tests use, since menuInput is shared and
// would otherwise carry the last test's language or controller over. The reset also drops keys
// left in the queue, which the key scripts depend on. The length is narrowed to one byte, so lang
// may have at most 255 characters.
void PrepareMenu(const char* lang, bool controller) {
  vpc::Reset();
  menuInput.language = MenuLanguageOf(StringView(reinterpret_cast<const uint8_t*>(lang), static_cast<uint8_t>(strlen(lang))));
  menuInput.ControllerPresent = controller;
  menuInput.RussianDisplayText = SystemIdentityView(Identity::kRussianDisplayText);
  menuInput.EnglishDisplayText = SystemIdentityView(Identity::kEnglishDisplayText);
}

// Queues the whole script before the menu starts, so nothing is typed while it runs. The script
// needs a key that ends the menu, such as Enter or Esc. The painted screen can still be read after
// the return.
uint8_t RunWithKeys(const std::vector<uint16_t>& keys) {
  vpc::PushKeys(keys.data(), static_cast<int>(keys.size()));
  return RunStartMenu(menuInput);
}

void ExpectSpans(const std::vector<Span>& spans) {
  // CheckSpan returns an empty string for a match, so a failure prints the first cell that
  // differs. The check is not fatal, and the remaining spans are still compared.
  for (const Span& span : spans) EXPECT_EQ(CheckSpan(span), "");
}

// Makes the one-character text that CheckSpan repeats from the first to the last column of a span.
std::string One(char c) { return std::string(1, c); }

// The help box, its shadow and the background around it: the same in every language.
std::vector<Span> HelpBoxSpans() {
  // Each entry is row, first column, last column, text, attribute, with columns 1-based and
  // inclusive. The high digit of an attribute is the background and the low digit the foreground.
  // The box covers columns 4 to 77, and its shadow lies two columns to the right and one row down:
  // row 13 has none, and row 24 has nothing else. A shadow cell keeps the background's shade
  // character and only changes from 0x17 to 0x01.
  std::vector<Span> spans = {
      {13, 1, 3, One(kShade), 0x17},
      {13, 4, 4, One(kBlock), 0x07},
      {13, 5, 5, "\xDA", 0x71},
      {13, 6, 11, One(kHorizontal), 0x71},
      {13, 12, 68, Cp866("[ Краткое справочное руководство по работе с программой ]"), 0x71},
      {13, 69, 75, One(kHorizontal), 0x71},
      {13, 76, 76, "\xBF", 0x71},
      {13, 77, 77, One(kBlock), 0x07},
      {13, 78, 80, One(kShade), 0x17},
      {23, 1, 3, One(kShade), 0x17},
      {23, 4, 4, One(kBlock), 0x07},
      {23, 5, 5, "\xC0", 0x71},
      {23, 6, 75, One(kHorizontal), 0x71},
      {23, 76, 76, "\xD9", 0x71},
      {23, 77, 77, One(kBlock), 0x07},
      {23, 78, 79, One(kShade), 0x01},
      {23, 80, 80, One(kShade), 0x17},
      {24, 1, 5, One(kShade), 0x17},
      {24, 6, 79, One(kShade), 0x01},
      {24, 80, 80, One(kShade), 0x17},
      {25, 1, 80, One(kShade), 0x17},
  };
  const char* help[] = {
      "Клавиши для передвижения по пунктам меню: влево, вправо, вверх, вниз",
      "Клавиша подтверждения или запуска: Enter",
      "Клавиша отмены операции или возврат: Esc",
      "Контекстная помощь: F1",
      "Вход в главное меню программы: F10",
      "Выход из программы: Alt-X",
      "Продолжение работы: пробел",
      "Клавиши для пролистывания: PageUp, PageDown",
      "Дополнительные клавиши: 1, 2",
  };
  // Rows 14 to 22 take the nine texts in order: row 14 is help[0] and row 22 is help[8]. A text
  // added or removed must move this range and the bottom rows above.
  for (uint8_t row = 14; row <= 22; ++row) {
    // Converted before it is measured: in CP866 one byte is one cell, while the Cyrillic letters
    // in the source may take more than one.
    const std::string text = Cp866(help[row - 14]);
    // Last column of the text, inclusive. The longest line has 68 characters and ends at 7 + 68 -
    // 1 = 74, which leaves just column 75 for the fill after it; a longer text would turn that
    // fill span around.
    const uint8_t end = static_cast<uint8_t>(7 + text.size() - 1);
    spans.push_back({row, 1, 3, One(kShade), 0x17});
    spans.push_back({row, 4, 4, One(kBlock), 0x07});
    spans.push_back({row, 5, 5, One(kVertical), 0x71});
    spans.push_back({row, 6, 6, One(kBlock), 0x07});
    spans.push_back({row, 7, end, text, 0x70});
    spans.push_back({row, static_cast<uint8_t>(end + 1), 75, One(kBlock), 0x07});
    spans.push_back({row, 76, 76, One(kVertical), 0x71});
    spans.push_back({row, 77, 77, One(kBlock), 0x07});
    spans.push_back({row, 78, 79, One(kShade), 0x01});
    spans.push_back({row, 80, 80, One(kShade), 0x17});
  }
  // Rows 7 to 11 are left out because the title box and its shadow lie there, and their columns
  // change with the language.
  for (uint8_t row = 1; row <= 6; ++row) spans.push_back({row, 1, 80, One(kShade), 0x17});
  spans.push_back({12, 1, 80, One(kShade), 0x17});
  return spans;
}

// The title box of a menu whose lines span columns x0 to x0 + L + 3.
struct TitleBox {
  // Two columns outside the menu lines on each side: lines from 12 to 67 give a box from 10 to 69.
  uint8_t left;        // box from left to right, rows 7 to 10
  uint8_t right;
  // Both edges are the box's moved right by 2, so a box from 10 to 69 has its shadow from 12 to
  // 71.
  uint8_t shadowLeft;  // shadow columns, rows 8 to 11
  uint8_t shadowRight;
  // First column of the headline, which replaces part of the top line. 38 characters from column
  // 21 end at 58.
  uint8_t headlineColumn;
  std::string headline;
};

// Builds the expected cells of the box, its shadow and the background beside them from the six
// fields. The inner cells of rows 8 and 9 are not included, because the menu lines fill them;
// MenuLineSpans covers those.
std::vector<Span> TitleBoxSpans(const TitleBox& box) {
  // The frame lines run one column inside the box, and the outermost columns stay solid blocks: a
  // box from 10 to 69 has its frame at 11 and 68.
  const uint8_t frameLeft = static_cast<uint8_t>(box.left + 1);
  const uint8_t frameRight = static_cast<uint8_t>(box.right - 1);
  const uint8_t headlineEnd = static_cast<uint8_t>(box.headlineColumn + box.headline.size() - 1);
  std::vector<Span> spans = {
      {7, 1, static_cast<uint8_t>(box.left - 1), One(kShade), 0x17},
      {7, box.left, box.left, One(kBlock), 0x03},
      {7, frameLeft, frameLeft, "\xDA", 0x31},
      {7, static_cast<uint8_t>(frameLeft + 1), static_cast<uint8_t>(box.headlineColumn - 1), One(kHorizontal), 0x31},
      {7, box.headlineColumn, headlineEnd, box.headline, 0x31},
      {7, static_cast<uint8_t>(headlineEnd + 1), static_cast<uint8_t>(frameRight - 1), One(kHorizontal), 0x31},
      {7, frameRight, frameRight, "\xBF", 0x31},
      {7, box.right, box.right, One(kBlock), 0x03},
      {7, static_cast<uint8_t>(box.right + 1), 80, One(kShade), 0x17},
      {10, box.left, box.left, One(kBlock), 0x03},
      {10, frameLeft, frameLeft, "\xC0", 0x31},
      {10, static_cast<uint8_t>(frameLeft + 1), static_cast<uint8_t>(frameRight - 1), One(kHorizontal), 0x31},
      {10, frameRight, frameRight, "\xD9", 0x31},
      {10, box.right, box.right, One(kBlock), 0x03},
      {11, 1, static_cast<uint8_t>(box.shadowLeft - 1), One(kShade), 0x17},
      {11, box.shadowLeft, box.shadowRight, One(kShade), 0x01},
      {11, static_cast<uint8_t>(box.shadowRight + 1), 80, One(kShade), 0x17},
  };
  // The shadow at the right side starts at row 8, one below the box's top. For the Russian box it
  // takes columns 70 and 71, and the background goes on from 72.
  for (uint8_t row = 8; row <= 10; ++row) {
    spans.push_back({row, static_cast<uint8_t>(box.right + 1), box.shadowRight, One(kShade), 0x01});
    spans.push_back({row, static_cast<uint8_t>(box.shadowRight + 1), 80, One(kShade), 0x17});
  }
  // Just the two menu rows have side lines; row 10 is the bottom line, listed above with its
  // corners.
  for (uint8_t row = 8; row <= 9; ++row) {
    spans.push_back({row, 1, static_cast<uint8_t>(box.left - 1), One(kShade), 0x17});
    spans.push_back({row, box.left, box.left, One(kBlock), 0x03});
    spans.push_back({row, frameLeft, frameLeft, One(kVertical), 0x31});
    spans.push_back({row, frameRight, frameRight, One(kVertical), 0x31});
    spans.push_back({row, box.right, box.right, One(kBlock), 0x03});
  }
  return spans;
}

// Line 1 selected (selection 1 or 8), line 2 not, on a cyan box.
std::vector<Span> MenuLineSpans(uint8_t x0, const std::string& title, const std::string& exitText) {
  // The title starts at x0 + 4, after the four characters of " 1. ", so it ends at x0 + 4 + L - 1.
  // With x0 = 12 and L = 52 that is column 67.
  const uint8_t last = static_cast<uint8_t>(x0 + title.size() + 3);
  // The exit text is shorter than the title, so blanks follow it up to the same last column. In
  // Russian its 18 characters end at 33, and the blanks run from 34 to 67.
  const uint8_t exitEnd = static_cast<uint8_t>(x0 + 4 + exitText.size() - 1);
  return {
      {8, x0, static_cast<uint8_t>(x0 + 3), " 1. ", 0x04},
      {8, static_cast<uint8_t>(x0 + 4), last, title, 0x02},
      {9, x0, static_cast<uint8_t>(x0 + 3), " 2. ", 0x34},
      {9, static_cast<uint8_t>(x0 + 4), exitEnd, exitText, 0x30},
      {9, static_cast<uint8_t>(exitEnd + 1), last, " ", 0x30},
  };
}

TEST(StartMenuScreen, Russian) {
  PrepareMenu("russian", false);
  // Fatal, because comparing cells makes little sense if the menu did not end as expected.
  ASSERT_EQ(RunWithKeys({vpc::keys::kEsc}), 0);

  const std::string title = Cp866("Запуск System VIREN v.4.0.569 от 9 октября 2004 г. ") + "\x10";
  // The columns in the next calls are written for this length, which counts the closing \x10: 12 +
  // 52 + 3 = 67 is the last line column, and the box ends two further on.
  ASSERT_EQ(title.size(), 52u);
  ExpectSpans(TitleBoxSpans({10, 69, 12, 71, 21, Cp866("[ Осуществляется запуск System VIREN ]")}));
  ExpectSpans(MenuLineSpans(12, title, Cp866("Выход из программы")));
  ExpectSpans(HelpBoxSpans());
  // Start values that cannot pass for the expected 0, so a call that left them alone would fail
  // the checks. This position counts from 0, while spans count from 1.
  uint8_t column = 0xFF, row = 0xFF;
  vpc::CursorPosition(column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0) << "the cursor stays at the top-left";
}

TEST(StartMenuScreen, EnglishWithTheHelpBoxInRussian) {
  PrepareMenu("english", false);
  ASSERT_EQ(RunWithKeys({vpc::keys::kEsc}), 0);

  const std::string title = "Start System VIREN v.4.0.569 from Okt 9, 2004. \x10";
  // Four characters shorter than the Russian title, so the lines start two columns further right:
  // 14 to 65 in a box from 12 to 67.
  ASSERT_EQ(title.size(), 48u);
  ExpectSpans(TitleBoxSpans({12, 67, 14, 69, 22, "[ Start System VIREN is carried out ]"}));
  ExpectSpans(MenuLineSpans(14, title, "Exit from the program"));
  ExpectSpans(HelpBoxSpans());
}

TEST(StartMenuScreen, OtherLanguagesKeepTheEmptyBoxWithANeutralHeadline) {
  // Letter case counts: "Russian" and "ENGLISH" are neither language.
  for (const char* lang : {"deutsch", "Russian", "ENGLISH", ""}) {
    SCOPED_TRACE(lang);
    PrepareMenu(lang, false);
    ASSERT_EQ(RunWithKeys({vpc::keys::kEnter}), 1) << "the key loop is the same";

    // A box for lines of length 0: x0 is 38 and the last column 41, which puts the frame at 37 and
    // 42 and the box at 36 and 43. The 16 characters of the headline run from 32 to 47, wider than
    // the box, so they cover its top corners and the background resumes at 48.
    const std::vector<Span> box = {
        {7, 1, 31, One(kShade), 0x17},
        {7, 32, 47, "[ System VIREN ]", 0x31},
        {7, 48, 80, One(kShade), 0x17},
        {10, 36, 36, One(kBlock), 0x03},
        {10, 37, 37, "\xC0", 0x31},
        {10, 38, 41, One(kHorizontal), 0x31},
        {10, 42, 42, "\xD9", 0x31},
        {10, 43, 43, One(kBlock), 0x03},
        {10, 44, 45, One(kShade), 0x01},
        {11, 37, 37, One(kShade), 0x17},
        {11, 38, 45, One(kShade), 0x01},
        {11, 46, 46, One(kShade), 0x17},
    };
    ExpectSpans(box);
    for (uint8_t row = 8; row <= 9; ++row) {
      // No menu lines: the box body stays a solid fill between its side lines.
      ExpectSpans({{row, 35, 35, One(kShade), 0x17},
                   {row, 36, 36, One(kBlock), 0x03},
                   {row, 37, 37, One(kVertical), 0x31},
                   {row, 38, 41, One(kBlock), 0x03},
                   {row, 42, 42, One(kVertical), 0x31},
                   {row, 43, 43, One(kBlock), 0x03},
                   {row, 44, 45, One(kShade), 0x01},
                   {row, 46, 46, One(kShade), 0x17}});
    }
    ExpectSpans(HelpBoxSpans());
  }
}

TEST(StartMenuHalf, RoundsAnExactHalfToTheEvenNeighbour) {
  // Odd numbers are the interesting ones, as their half lies between two integers: 37 gives 18.5
  // and goes down to 18, 59 gives 29.5 and goes up to 30. The positions expected above agree with
  // this rule: 40 - H(37) = 22 is the English headline's column, and plain rounding up would give
  // 21.
  const struct {
    uint8_t n;
    uint8_t half;
  } cases[] = {{56, 28}, {52, 26}, {37, 18}, {57, 28}, {59, 30}, {4, 2}, {5, 2}, {7, 4}, {0, 0}, {1, 0}, {3, 2}};
  // The cast to int makes the message show a number; a uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(HalfToEven(c.n), c.half) << "H(" << int(c.n) << ")";
}

// A key script and the menu code it ends with; one extra Esc after the script shows
// that the loop stopped at the right key.
struct KeyScript {
  // Shown in the failure trace. Where it ends in a number, that is the expected selection or code.
  const char* name;
  bool controller;
  std::vector<uint16_t> keys;
  uint8_t code;
};

// Goes through uint8_t so that a character above 0x7F is not sign-extended into the high byte. A
// plain character thus has a high byte of zero, unlike a special key such as kAltF.
uint16_t Char(char c) { return static_cast<uint8_t>(c); }

TEST(StartMenuKeys, ScriptsGiveTheirMenuCodes) {
  using namespace vpc::keys;
  const uint16_t kAltF = 0x2100;
  // Without the controller the selection starts at 1. Up goes 1, 9, 8, 7 and so on down to 1; Down
  // goes from 1 to 8, then 9, then 1, but from 3 to 4. With the controller it starts at 8 and
  // moves between 8 and 9. Enter returns the selection, except that 9 gives 0, while key 2 and
  // Alt-M return 2, or 9 with the controller. The letters H and P act as Up and Down; their codes
  // 0x48 and 0x50 are also the scan codes of those arrow keys.
  const KeyScript scripts[] = {
      {"first Enter", false, {kEnter}, 1},
      {"key 1", false, {Char('1')}, 1},
      {"key 2", false, {Char('2')}, 2},
      {"Esc", false, {kEsc}, 0},
      {"Alt-X", false, {kAltX}, 0},
      {"Up Up Enter", false, {kUp, kUp, kEnter}, 8},
      {"Up Up Up Enter", false, {kUp, kUp, kUp, kEnter}, 7},
      {"Up Enter: line 2 as 9", false, {kUp, kEnter}, 0},
      {"Up x8 Enter: 2", false, {kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kEnter}, 2},
      {"Up x9 Enter: back at 1", false, {kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kEnter}, 1},
      {"Down Enter", false, {kDown, kEnter}, 8},
      {"Down Down Enter", false, {kDown, kDown, kEnter}, 0},
      {"Down x3 Enter", false, {kDown, kDown, kDown, kEnter}, 1},
      {"Up x7 Down Enter: 3 to 4", false, {kUp, kUp, kUp, kUp, kUp, kUp, kUp, kDown, kEnter}, 4},
      {"H H Enter", false, {Char('H'), Char('H'), kEnter}, 8},
      {"P Enter", false, {Char('P'), kEnter}, 8},
      {"minus", false, {Char('-')}, 0},
      {"Alt-N", false, {kAltN}, 1},
      {"Alt-M", false, {kAltM}, 2},
      {"other keys do nothing", false, {kLeft, kRight, kF1, kF10, kPageUp, Char(' '), Char('x'), kAltF, kEnter}, 1},
      {"key 2 after moving", false, {kUp, kUp, Char('2')}, 2},
      {"controller: first Enter", true, {kEnter}, 8},
      {"controller: key 1", true, {Char('1')}, 8},
      {"controller: key 2", true, {Char('2')}, 9},
      {"controller: Down Enter", true, {kDown, kEnter}, 0},
      {"controller: Up Enter", true, {kUp, kEnter}, 0},
      {"controller: Down Down Enter", true, {kDown, kDown, kEnter}, 8},
      {"controller: Up Up Enter", true, {kUp, kUp, kEnter}, 8},
      {"controller: Alt-N", true, {kAltN}, 8},
      {"controller: Alt-M", true, {kAltM}, 9},
      {"controller: Esc", true, {kEsc}, 0},
      {"controller: Alt-X", true, {kAltX}, 0},
  };
  for (const KeyScript& script : scripts) {
    SCOPED_TRACE(script.name);
    PrepareMenu("russian", script.controller);
    std::vector<uint16_t> keys = script.keys;
    keys.push_back(kEsc);
    EXPECT_EQ(RunWithKeys(keys), script.code);
    // Just the extra Esc may remain. This matters most for scripts such as "Up Enter" that expect
    // 0: a menu that ignored Enter and ended on the Esc would also return 0, but leave no key
    // behind.
    EXPECT_EQ(vpc::PendingKeys(), 1);
  }
}

// Which menu line shows as selected after a script that ends with Esc: the lines
// are not painted again when the menu ends.
TEST(StartMenuKeys, SelectedLineFollowsTheSelection) {
  using namespace vpc::keys;
  const struct {
    const char* name;
    bool controller;
    std::vector<uint16_t> keys;
    bool line1Selected;
    bool line2Selected;
  } cases[] = {
      {"start without controller", false, {kEsc}, true, false},
      {"Up: 9", false, {kUp, kEsc}, false, true},
      {"Up Up: 8", false, {kUp, kUp, kEsc}, true, false},
      {"Up Up Up: 7", false, {kUp, kUp, kUp, kEsc}, false, false},
      {"Down Down Down: 1", false, {kDown, kDown, kDown, kEsc}, true, false},
      {"start with controller", true, {kEsc}, true, false},
      {"controller Down: 9", true, {kDown, kEsc}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrepareMenu("russian", c.controller);
    RunWithKeys(c.keys);
    // First line column of the Russian menu, which PrepareMenu selects here.
    const uint8_t x0 = 12;
    EXPECT_EQ(testpage::AttributeAt(x0, 8), c.line1Selected ? 0x04 : 0x34);
    EXPECT_EQ(testpage::AttributeAt(x0 + 4, 8), c.line1Selected ? 0x02 : 0x30);
    EXPECT_EQ(testpage::AttributeAt(x0 + 55, 8), c.line1Selected ? 0x02 : 0x30);
    EXPECT_EQ(testpage::AttributeAt(x0, 9), c.line2Selected ? 0x04 : 0x34);
    EXPECT_EQ(testpage::AttributeAt(x0 + 4, 9), c.line2Selected ? 0x02 : 0x30);
    EXPECT_EQ(testpage::AttributeAt(x0 + 55, 9), c.line2Selected ? 0x02 : 0x30);
  }
}

}  // namespace
