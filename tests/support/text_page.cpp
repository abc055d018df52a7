// The virtual PC's text page read by column and row.
#include "tests/support/text_page.h"

#include <cstdio>

#include "platform/platform.h"

namespace testpage {

// Characters and attributes are read from the live page through one byte offset, in which a cell
// is its character byte followed by its attribute byte. Column 1 of row 1 is at offset 0 and
// column 80 of row 25 at 3998. The row texts, the dump and the span check are loops over these
// cell reads and keep no state between calls.
static uint16_t Offset(uint8_t column, uint8_t row) {
  return static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2);
}

uint8_t CharacterAt(uint8_t column, uint8_t row) { return platform::ReadTextPage(Offset(column, row)); }

uint8_t AttributeAt(uint8_t column, uint8_t row) {
  return platform::ReadTextPage(static_cast<uint16_t>(Offset(column, row) + 1));
}

std::string RowText(uint8_t row, uint8_t first, uint8_t last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(CharacterAt(static_cast<uint8_t>(column), row));
  }
  return text;
}

std::string Row(uint8_t row) {
  std::string text = RowText(row);
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void DumpScreenToStderr() {
  for (uint8_t row = 1; row <= 25; ++row) {
    const std::string text = Row(row);
    if (!text.empty()) std::fprintf(stderr, "row %u: %s\n", row, text.c_str());
  }
  std::fflush(stderr);
}

std::string CheckSpan(const Span& span) {
  const int width = span.last - span.first + 1;
  const bool repeated = span.text.size() == 1;
  char where[160];
  // Settled before the loop, which then has a text[i] for each column of the span.
  if (!repeated && static_cast<int>(span.text.size()) != width) {
    snprintf(where, sizeof where, "row %u columns %u-%u: expected text is %zu characters, not %d", span.row,
             span.first, span.last, span.text.size(), width);
    return where;
  }
  for (int i = 0; i < width; ++i) {
    const uint8_t column = static_cast<uint8_t>(span.first + i);
    // CP866 letters lie above 7Fh and are negative in a signed char, so both sides are compared as
    // uint8_t.
    const uint8_t want = static_cast<uint8_t>(repeated ? span.text[0] : span.text[i]);
    const uint8_t character = CharacterAt(column, span.row);
    const uint8_t attribute = AttributeAt(column, span.row);
    if (character != want || attribute != span.attribute) {
      snprintf(where, sizeof where, "cell (%u,%u): expected %02Xh/%02Xh, got %02Xh/%02Xh", column, span.row,
               want, span.attribute, character, attribute);
      return where;
    }
  }
  return "";
}

}  // namespace testpage
