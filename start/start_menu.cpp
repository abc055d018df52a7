// The start menu: painting order, menu lines and key loop.
#include "start/start_menu.h"

#include "runtime/console.h"
#include "runtime/cp866.h"
#include "runtime/short_string.h"
#include "start/screen/screen.h"

namespace {

// Attribute bytes: background * 16 + foreground.
constexpr uint8_t kGreyOnBlue = 0x17;
constexpr uint8_t kBlueOnBlack = 0x01;
constexpr uint8_t kBlueOnCyan = 0x31;
constexpr uint8_t kBlueOnGrey = 0x71;
constexpr uint8_t kBlackOnGrey = 0x70;
constexpr uint8_t kRedOnBlack = 0x04;
constexpr uint8_t kGreenOnBlack = 0x02;

constexpr uint8_t kSingleFrame = 1;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightGrey = 7;

constexpr StringView kShade = Cp866<"░">;  // light shade, the background pattern
constexpr uint8_t kTitleArrow = 0x10;   // right-pointing triangle

constexpr StringView kRussianStart = Cp866<"Запуск ">;
constexpr char kEnglishStart[] = "Start ";
constexpr StringView kRussianExit = Cp866<"Выход из программы">;
constexpr char kEnglishExit[] = "Exit from the program";

constexpr StringView kRussianHeadline = Cp866<"[ Осуществляется запуск System VIREN ]">;
constexpr char kEnglishHeadline[] = "[ Start System VIREN is carried out ]";
// Any other language has no menu lines; the box is headed by the system's name,
// which reads the same in every language.
constexpr char kNeutralHeadline[] = "[ System VIREN ]";

constexpr StringView kHelpHeadline = Cp866<"[ Краткое справочное руководство по работе с программой ]">;

// The help lines, rows 14 to 22, in Russian whatever the language.
constexpr uint8_t kFirstHelpRow = 14;
constexpr StringView kHelpLines[] = {
    Cp866<"Клавиши для передвижения по пунктам меню: влево, вправо, вверх, вниз">,
    Cp866<"Клавиша подтверждения или запуска: Enter">,
    Cp866<"Клавиша отмены операции или возврат: Esc">,
    Cp866<"Контекстная помощь: F1">,
    Cp866<"Вход в главное меню программы: F10">,
    Cp866<"Выход из программы: Alt-X">,
    Cp866<"Продолжение работы: пробел">,
    Cp866<"Клавиши для пролистывания: PageUp, PageDown">,
    Cp866<"Дополнительные клавиши: 1, 2">,
};

// Key codes: a character, or the scan code of an extended key; the two share one space.
constexpr uint8_t kKeyUp = 72;
constexpr uint8_t kKeyDown = 80;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyOne = 49;
constexpr uint8_t kKeyTwo = 50;
constexpr uint8_t kKeyEsc = 27;
constexpr uint8_t kKeyAltX = 45;

// The menu's state while it runs.
struct StartMenu {
  const MenuInput& input;
  ShortString menuTitle;
  uint8_t titleColumn;  // x0: the column of the menu lines
  uint8_t menuSelection;
};

ShortString MenuTitle(const MenuInput& input) {
  ShortString title;
  if (input.language == MenuLanguage::kRussian) {
    title = kRussianStart;
    title.Append(input.RussianDisplayText);
  } else if (input.language == MenuLanguage::kEnglish) {
    title = kEnglishStart;
    title.Append(input.EnglishDisplayText);
  } else {
    return title;
  }
  title.Append(' ');
  title.Append(kTitleArrow);
  return title;
}

// Calls `paint`(column) for each column from `first` to `last`, counted in 8 bits:
// none when first > last.
template <typename Paint>
void ForEachColumn(uint8_t first, uint8_t last, Paint paint) {
  if (first > last) return;
  for (uint8_t column = first;; ++column) {
    paint(column);
    if (column == last) break;
  }
}

// Shade cells column by column, each column from row `top` down to row `bottom`.
void FillShade(uint8_t left, uint8_t right, uint8_t top, uint8_t bottom, uint8_t attribute) {
  ForEachColumn(left, right, [&](uint8_t column) {
    for (uint8_t row = top; row <= bottom; ++row) WriteTextAt(column, row, attribute, kShade);
  });
}

void WriteHeadline(uint8_t row, uint8_t attribute, StringView text) {
  WriteTextAt(static_cast<uint8_t>(40 - HalfToEven(text.Length())), row, attribute, text);
}

StringView TitleHeadline(MenuLanguage language) {
  if (language == MenuLanguage::kRussian) return kRussianHeadline;
  if (language == MenuLanguage::kEnglish) return kEnglishHeadline;
  return kNeutralHeadline;
}

uint8_t MovedUp(uint8_t selection, bool ControllerPresent) {
  --selection;
  if (!ControllerPresent) {
    if (selection == 0) selection = 9;
  } else if (selection < 8) {
    selection = 9;
  }
  return selection;
}

uint8_t MovedDown(uint8_t selection, bool ControllerPresent) {
  ++selection;
  if (selection == 2) selection = 8;
  if (selection > 9) selection = ControllerPresent ? 8 : 1;
  return selection;
}

uint8_t ReadKeyCode() {
  uint8_t key = console::ReadKey();
  if (key == 0) key = console::ReadKey();  // an extended key: its scan code follows
  return key;
}

// Paints the two menu lines, the one of `selection` (1 or 8: line 1; 2 or 9: line 2)
// on black, the other on `background`.
void DrawMenuLines(const StartMenu& menu, uint8_t selection, uint8_t background) {
  uint8_t selectedLine = selection;
  if (selection == 8) selectedLine = 1;
  if (selection == 9) selectedLine = 2;

  uint8_t numberAttribute[3];
  uint8_t textAttribute[3];
  for (uint8_t line = 1; line <= 2; ++line) {
    if (line == selectedLine) {
      numberAttribute[line] = kRedOnBlack;
      textAttribute[line] = kGreenOnBlack;
    } else {
      numberAttribute[line] = static_cast<uint8_t>(background * 16 + 4);
      textAttribute[line] = static_cast<uint8_t>(background * 16);
    }
  }

  StringView exitText;
  if (menu.input.language == MenuLanguage::kRussian) {
    exitText = kRussianExit;
  } else if (menu.input.language == MenuLanguage::kEnglish) {
    exitText = kEnglishExit;
  } else {
    return;
  }
  const uint8_t x0 = menu.titleColumn;
  WriteTextAt(x0, 8, numberAttribute[1], " 1. ");
  WriteTextAt(static_cast<uint8_t>(x0 + 4), 8, textAttribute[1], menu.menuTitle);
  ForEachColumn(x0, static_cast<uint8_t>(x0 + menu.menuTitle.Length() + 3),
                [&](uint8_t column) { WriteTextAt(column, 9, textAttribute[2], " "); });
  WriteTextAt(x0, 9, numberAttribute[2], " 2. ");
  WriteTextAt(static_cast<uint8_t>(x0 + 4), 9, textAttribute[2], exitText);
}

uint8_t RunKeyLoop(StartMenu& menu) {
  const bool ControllerPresent = menu.input.ControllerPresent;
  uint8_t& selection = menu.menuSelection;
  for (;;) {
    const uint8_t keyCode = ReadKeyCode();
    switch (keyCode) {
      case kKeyUp:
        selection = MovedUp(selection, ControllerPresent);
        DrawMenuLines(menu, selection, kCyan);
        break;
      case kKeyDown:
        selection = MovedDown(selection, ControllerPresent);
        DrawMenuLines(menu, selection, kCyan);
        break;
      case kKeyEnter:
        return (selection >= 1 && selection <= 8) ? selection : 0;
      case kKeyOne:
        selection = ControllerPresent ? 8 : 1;
        return selection;
      case kKeyTwo:
        selection = ControllerPresent ? 9 : 2;
        return selection;
      case kKeyEsc:
      case kKeyAltX:
        return 0;
      default:
        break;
    }
  }
}

}  // namespace

MenuLanguage MenuLanguageOf(StringView language) {
  if (language == "russian") return MenuLanguage::kRussian;
  if (language == "english") return MenuLanguage::kEnglish;
  return MenuLanguage::kNeither;
}

uint8_t RunStartMenu(const MenuInput& input) {
  // Black background for the console, its foreground kept, then a clear screen.
  console::SetBackground(0);
  console::ClearScreen();
  StartMenu menu = {input, MenuTitle(input), 0, 0};
  const uint8_t length = menu.menuTitle.Length();

  FillShade(1, 80, 1, 25, kGreyOnBlue);
  menu.menuSelection = input.ControllerPresent ? 8 : 1;
  menu.titleColumn = static_cast<uint8_t>(40 - HalfToEven(static_cast<uint8_t>(length + 4)));
  const uint8_t x0 = menu.titleColumn;

  // Title box: its shadow two columns right and one row down, then the box.
  FillShade(x0, static_cast<uint8_t>(x0 + length + 7), 8, 11, kBlueOnBlack);
  DrawBox(kSingleFrame, static_cast<uint8_t>(x0 - 2), 7, static_cast<uint8_t>(x0 + length + 5), 10,
          kBlue, kCyan);
  WriteHeadline(7, kBlueOnCyan, TitleHeadline(input.language));

  // Help box, always in Russian.
  FillShade(6, 79, 14, 24, kBlueOnBlack);
  DrawBox(kSingleFrame, 4, 13, 77, 23, kBlue, kLightGrey);
  WriteHeadline(13, kBlueOnGrey, kHelpHeadline);
  uint8_t row = kFirstHelpRow;
  for (StringView line : kHelpLines) WriteTextAt(7, row++, kBlackOnGrey, line);

  DrawMenuLines(menu, menu.menuSelection, kCyan);
  return RunKeyLoop(menu);
}
