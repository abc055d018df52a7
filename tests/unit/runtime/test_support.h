// Helpers for the run-time suites: text page rows, and an
// exit handler that prints the screen to stderr so death tests can match it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "runtime/short_string.h"
#include "tests/support/strings.h"

namespace runtime_test {

// Characters of row `row` (1-based) with trailing blanks removed.
inline std::string RowText(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text += static_cast<char>(platform::ReadTextPage(static_cast<uint16_t>(((row - 1) * 80 + column) * 2)));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline uint8_t AttributeAt(int column, int row) {
  return platform::ReadTextPage(static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2 + 1));
}

// Prints every non-blank row as "row N: text" to stderr. Installed as an exit
// handler, it shows a death test what the program left on the screen.
inline void DumpScreenToStderr() {
  for (int row = 1; row <= 25; ++row) {
    std::string text = RowText(row);
    if (!text.empty()) std::fprintf(stderr, "row %d: %s\n", row, text.c_str());
  }
  std::fflush(stderr);
}

using test_support::Str;
using test_support::View;

// "SSSS" for the running program's code segment, as the error report prints it.
inline std::string CodeSegmentText() {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", platform::CodeSegment());
  return text;
}

}  // namespace runtime_test
