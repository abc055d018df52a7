// The launch guard: does the command line carry the launcher's token and keyword?
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// The `number`-th word (1-based) of `commandLine`, empty when there are fewer words.
// A word is a run of characters above code 32; every character of code 32 or less
// (blank, tab, any control character) separates words. There is no quoting.
StringView CommandWord(StringView commandLine, uint8_t number);

// True when the first word is `launchToken` byte for byte, the second is "STANDART"
// exactly, and there is no third word.
bool LaunchGuardAccepts(StringView commandLine, StringView launchToken);
