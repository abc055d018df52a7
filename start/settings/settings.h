// The settings of the start program, read from the settings file INF\test.inf.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

struct Settings {
  BoundedString<80> language;  // the start menu's language, "russian" by default
  int16_t chtimer1;            // 100..999, 300 by default
  int16_t chtimer2;            // 100..999, 500 by default
};

// The defaults, with INF\test.inf applied line by line. A file that does not open
// leaves the defaults, silently; a read or close error after the open ends the
// program with the run-time error report.
Settings ReadSettings();
