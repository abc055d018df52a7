// The companions' check of their command tail: the launch token and one keyword.
#pragma once

#include "runtime/short_string.h"

// Splits the running program's command tail into words at every character of code
// 32 or less. True when there are exactly two words and the first is the launch
// token; `keyword` then holds the second. False leaves `keyword` empty.
bool ReadLaunchKeyword(ShortString& keyword);

// Refusal exit codes: a tail without the launch token, and a keyword the program
// does not know.
constexpr uint8_t kNoLaunchToken = 1;
constexpr uint8_t kUnknownKeyword = 2;
