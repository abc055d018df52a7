// The pure parts of the terminal view: BIOS colours as terminal colours, and where
// the text page goes on a terminal of a given size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace viren_pc {

constexpr int kColumns = platform::kTextColumns;
constexpr int kRows = platform::kTextRows;
using TextPage = std::array<uint8_t, platform::kTextPageBytes>;

// A BIOS colour 0-7 as a terminal colour 0-7 (curses and ANSI number them alike):
// the BIOS puts blue in bit 0 and red in bit 2, the terminal the other way round.
uint8_t TerminalColour(uint8_t biosColour);

// How a cell's attribute shows: foreground bits 0-3 (bit 3 bright), background bits
// 4-6, bit 7 blink; colours as terminal colours 0-7.
struct CellColours {
  uint8_t foreground;
  uint8_t background;
  bool bright;
  bool blink;
};
CellColours ColoursOf(uint8_t attribute);

// Where the page goes: with its one-cell border frame when the terminal has room for
// it (82 x 27 and up), without it at 80 x 25 and up, not at all below that.
enum class ViewFit { kFramed, kBare, kTooSmall };
struct ViewLayout {
  ViewFit fit;
  int left;  // the terminal column and row (0-based) of the page's top-left cell,
  int top;   // centred on the terminal
};
ViewLayout LayoutFor(int columns, int rows);

// The line shown instead of the page on a terminal too small for it, cut to `columns`.
std::string SizeMessage(int columns, int rows);

// SizeMessage as the terminal shows it: where its short form does not fit one line,
// that form broken at blanks over the rows there are, each line cut to `columns`.
std::vector<std::string> SizeMessageLines(int columns, int rows);

}  // namespace viren_pc
