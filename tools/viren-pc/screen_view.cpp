// The pure parts of the terminal view.
#include "tools/viren-pc/screen_view.h"

#include <algorithm>

namespace viren_pc {

// Maps the PC's colours and its text page onto a terminal, from the arguments alone. ColoursOf
// splits an attribute byte and passes both colours through TerminalColour, which keeps bit 1 and
// swaps bits 0 and 2, so that blue goes from 1 to 4. LayoutFor decides whether and where the page
// fits, and SizeMessageLines words the refusal, starting from SizeMessage.
uint8_t TerminalColour(uint8_t biosColour) {
  return static_cast<uint8_t>((biosColour & 2) | (biosColour & 1) << 2 | (biosColour & 4) >> 2);
}

CellColours ColoursOf(uint8_t attribute) {
  return {TerminalColour(attribute & 7), TerminalColour((attribute >> 4) & 7), (attribute & 0x08) != 0,
          (attribute & 0x80) != 0};
}

ViewLayout LayoutFor(int columns, int rows) {
  // Two spare cells each way leave left and top at 1 or more, so the frame has room: 100x30 gives
  // 10 and 2.
  if (columns >= kColumns + 2 && rows >= kRows + 2) {
    return {ViewFit::kFramed, (columns - kColumns) / 2, (rows - kRows) / 2};
  }
  if (columns >= kColumns && rows >= kRows) return {ViewFit::kBare, (columns - kColumns) / 2, (rows - kRows) / 2};
  return {ViewFit::kTooSmall, 0, 0};
}

std::string SizeMessage(int columns, int rows) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  std::string text = "the page needs 80x25 (82x27 with its border); this terminal is " + size;
  const std::string keys = "; keys are ignored until it is";
  if (static_cast<int>((text + keys).size()) <= columns) text += keys;
  if (static_cast<int>(text.size()) > columns) text = "needs 80x25, is " + size;
  if (columns < 0) columns = 0;
  if (static_cast<int>(text.size()) > columns) text.resize(static_cast<size_t>(columns));
  return text;
}

std::vector<std::string> SizeMessageLines(int columns, int rows) {
  const std::string line = SizeMessage(columns, rows);
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string whole = "needs 80x25, is " + size;
  if (line.size() >= whole.size() || rows <= 1) return {line};
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < whole.size() && static_cast<int>(lines.size()) < rows) {
    // At least one character a line, so the loop moves on even at zero columns. Ten columns and
    // five rows give "needs", "80x25, is" and "10x5".
    size_t end = start + static_cast<size_t>(std::max(columns, 1));
    if (end < whole.size()) {
      const size_t blank = whole.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    lines.push_back(whole.substr(start, std::min(end, whole.size()) - start));
    start = whole.find_first_not_of(' ', end);
  }
  return lines;
}

}  // namespace viren_pc
