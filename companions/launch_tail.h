// The companions' check of their command tail: the launch token and one keyword.
#pragma once

#include "runtime/short_string.h"

// True when the running program's command tail is the launch token and one more word
// (see AcceptLaunchTail); `keyword` then holds that word. False leaves it empty.
bool ReadLaunchKeyword(ShortString& keyword);

// Refusal exit codes: a tail without the launch token, and a keyword the program
// does not know.
constexpr uint8_t kNoLaunchToken = 1;
constexpr uint8_t kUnknownKeyword = 2;
