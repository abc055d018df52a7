// The start menu: the title box with its two menu lines, the help box, the key loop.
#pragma once

#include <cstdint>

// H(n): half of n rounded to the nearest whole number, an exact half to the even one.
constexpr uint8_t HalfToEven(uint8_t n) {
  const uint8_t half = n / 2;
  return (n % 2 == 1 && half % 2 == 1) ? static_cast<uint8_t>(half + 1) : half;
}

// Paints the menu in the `language` setting, then follows the keyboard until a
// choice is made and returns the menu code (0 to 9). Reads ControllerPresent and
// the display texts of the start program's state.
uint8_t RunStartMenu();

// Paints the two menu lines, the one of `selection` (1 or 8: line 1; 2 or 9: line 2)
// on black, the other on `background`.
void DrawMenuLines(uint8_t selection, uint8_t background);
