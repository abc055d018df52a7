// Helpers for the run-time suites: the run-time's strings and the code segment as
// the error report prints it. The text page is read with tests/support/text_page.h.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "runtime/short_string.h"
#include "tests/support/strings.h"

namespace runtime_test {

using test_support::Str;
using test_support::View;

// "SSSS" for the running program's code segment, as the error report prints it.
inline std::string CodeSegmentText() {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", platform::CodeSegment());
  return text;
}

}  // namespace runtime_test
