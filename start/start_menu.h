// The start menu: the title box with its two menu lines, the help box, the key loop.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// H(n): half of n rounded to the nearest whole number, an exact half to the even one.
constexpr uint8_t HalfToEven(uint8_t n) {
  const uint8_t half = n / 2;
  return (n % 2 == 1 && half % 2 == 1) ? static_cast<uint8_t>(half + 1) : half;
}

// The menu's language, from the `language` setting: exactly "russian" or "english",
// upper and lower case distinct; any other text is neither.
enum class MenuLanguage : uint8_t { kRussian, kEnglish, kNeither };
MenuLanguage MenuLanguageOf(StringView language);

// What the menu shows and how it moves.
struct MenuInput {
  MenuLanguage language;
  bool ControllerPresent;         // selections 8 and 9 instead of 1 to 9
  StringView RussianDisplayText;  // identity text 3, for the Russian menu title
  StringView EnglishDisplayText;  // identity text 4, for the English one
};

// Paints the menu, then follows the keyboard until a choice is made and returns
// the menu code (0 to 9).
uint8_t RunStartMenu(const MenuInput& input);
