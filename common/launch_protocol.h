// The launch protocol between the launcher and its children: every child's command
// tail is the launch token, one blank and a keyword (or, for VIRMAIN.DLL, the menu
// code as two hexadecimal digits); START.DLL answers with its exit code. Both sides
// of it live here: the launcher builds the tail, a child splits it into words and
// accepts it.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// BLINKMOD.DLL's keywords: "HIDE" on the first run, "STANDART" on the last.
// "STANDART" is also the one keyword START.DLL accepts.
inline constexpr char kHideKeyword[] = "HIDE";
inline constexpr char kStandartKeyword[] = "STANDART";

// START.DLL's exit code for a start its launch guard refused; the launcher takes it
// as 0 and starts nothing more.
inline constexpr uint8_t kRefusedStart = 9;

// A command tail as DOS takes it at PSP:80h: a length byte, the characters, then 0Dh.
struct CommandTail {
  uint8_t bytes[128];
};

// The launch token, one blank, the keyword: no blank before the token, nothing after
// the keyword. A text longer than DOS's 126 characters is cut there.
void BuildCommandTail(StringView launchToken, StringView keyword, CommandTail& tail);

// The running program's command tail as a text: at most the 127 characters PSP:80h
// holds after its length byte, whatever the length byte says.
StringView ProgramCommandLine();

// The `number`-th word (1-based) of `commandLine`, empty when there are fewer words.
// A word is a run of characters above code 32; every character of code 32 or less
// (blank, tab, any control character) separates words. There is no quoting.
StringView CommandWord(StringView commandLine, uint8_t number);

// True when `commandLine` is `launchToken` and one more word, with any separators
// before, between and after them; `keyword` is then that word, otherwise empty.
bool AcceptLaunchTail(StringView commandLine, StringView launchToken, StringView& keyword);
