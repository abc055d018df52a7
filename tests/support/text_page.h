// The virtual PC's colour text page as the tests read it: cells, rows and spans,
// columns and rows counted from 1 as the system counts them.
#pragma once

#include <cstdint>
#include <string>

namespace testpage {

uint8_t CharacterAt(uint8_t column, uint8_t row);  // column first
uint8_t AttributeAt(uint8_t column, uint8_t row);

// The characters of `row` from `first` to `last`, as CP866 bytes.
std::string RowText(uint8_t row, uint8_t first = 1, uint8_t last = 80);
// A whole row without its trailing blanks.
std::string Row(uint8_t row);

// Every row that is not blank as "row N: text" on standard error. Installed as an
// exit handler, it shows a death test what the program left on the screen.
void DumpScreenToStderr();

// One span of a row: the columns `first` to `last` hold `text` (or its one
// character repeated) in `attribute`.
struct Span {
  uint8_t row;
  uint8_t first;
  uint8_t last;
  std::string text;  // CP866; one character is repeated over the span
  uint8_t attribute;
};
// Empty when the span matches, else names the first cell that differs.
std::string CheckSpan(const Span& span);

}  // namespace testpage
