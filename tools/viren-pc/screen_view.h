// Drawing the text page on an ANSI terminal: BIOS colours to terminal colours, and
// a frame writer that redraws only the rows that changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace viren_pc {

// A BIOS colour 0-7 as an ANSI colour 0-7: the BIOS puts blue in bit 0 and red in
// bit 2, ANSI the other way round.
uint8_t AnsiColour(uint8_t biosColour);

// The SGR sequence that selects `attribute` (foreground bits 0-3 with bit 3 bright,
// background bits 4-6, bit 7 blink), from a reset.
std::string AnsiAttribute(uint8_t attribute);

constexpr int kColumns = 80;
constexpr int kRows = 25;
using TextPage = std::array<uint8_t, kColumns * kRows * 2>;

// What is on the terminal, and the escape text that brings it up to a new page.
// The page sits in a one-cell frame drawn in the border colour.
class ScreenView {
 public:
  // The output that makes the terminal show `page` with `border`, the cursor at
  // `column`,`row` (hidden when `cursorVisible` is false). Empty when nothing changed.
  std::string Frame(const TextPage& page, uint8_t border, uint8_t column, uint8_t row, bool cursorVisible);
  // Forget what is on the terminal, so that the next frame draws everything.
  void Invalidate() { drawn_ = false; }

 private:
  TextPage shown_{};
  uint8_t border_ = 0;
  uint8_t column_ = 0;
  uint8_t row_ = 0;
  bool cursorVisible_ = false;
  bool drawn_ = false;
};

}  // namespace viren_pc
