// The keys of terminal input, as the BIOS reports keys (scan code << 8 | character);
// key names and key scripts are the test bed's (testbed/run/keys.h).
#pragma once

#include <cstdint>

#include "testbed/run/keys.h"

namespace viren_pc {

using run::KeyByName;
using run::KeyForCharacter;
using run::KeyName;
using run::kCtrlBreak;
using run::ParseKeyScript;

// One input of the terminal as the terminal library (curses) reports it: a
// character of the locale's encoding, or a function-key code (KEY_UP, KEY_F(1), ...).
struct TerminalInput {
  bool functionKey = false;
  int value = 0;  // the wide character or the key code
};

struct TerminalKey {
  enum Kind { kNone, kKey, kQuit };
  Kind kind = kNone;
  uint16_t key = 0;  // for kKey; kCtrlBreak for Ctrl-Break
};

// The BIOS key of one input: arrows, PageUp/PageDown, Home/End, Ins/Del, F1-F12,
// Esc, Enter, Tab, Backspace, Ctrl + letter (Ctrl-C gives 2E03h), Cyrillic letters
// as CP866. Ctrl-\ is Ctrl-Break, Ctrl-] asks viren-pc to quit. kNone for inputs
// the PC's keyboard has no key for.
TerminalKey KeyOfInput(const TerminalInput& input);

// Terminals send Alt+letter as Esc then the letter: the Alt key of `next`, the
// input that came at once after an Esc, or kNone when `next` is no letter or digit.
TerminalKey AltKeyOf(const TerminalInput& next);

// A character other than ASCII as its CP866 byte (through iconv); false when code
// page 866 has none.
bool Cp866FromWide(wchar_t c, uint8_t& byte);

}  // namespace viren_pc
