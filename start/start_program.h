// The start program's main sequence: launch guard, then the refusal or the accepted path.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// Runs the main sequence on `commandLine` and returns the program's exit code:
// 9 after the refusal screen and its key, otherwise the start menu's code.
uint8_t RunMainSequence(StringView commandLine);
