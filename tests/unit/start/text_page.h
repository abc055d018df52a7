// Test helpers for the start program: reading cells of the virtual PC's text page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/cp866.h"

namespace testpage {

uint8_t CharacterAt(uint8_t column, uint8_t row);  // 1-based, column first
uint8_t AttributeAt(uint8_t column, uint8_t row);

// The characters of `row` from `first` to `last`, as CP866 bytes.
std::string RowText(uint8_t row, uint8_t first = 1, uint8_t last = 80);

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
