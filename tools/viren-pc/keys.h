// Keys as the BIOS reports them (scan code << 8 | character): their names, key
// scripts for headless runs, and the keys of terminal input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viren_pc {

// Ctrl-Break is no key code: it runs the BIOS's break handling, then reads as 0000h.
constexpr uint16_t kCtrlBreak = 0xFFFF;

// The key a character types on a US keyboard (e.g. '1' gives 0231h); characters
// of 80h and up (CP866 letters) come with scan code 0.
uint16_t KeyForCharacter(uint8_t c);

// A key by name, case-insensitive: Up Down Left Right PgUp PageUp PgDn PageDown Home
// End Ins Del Enter Esc Tab Space Backspace F1-F12 Alt-A..Alt-Z Alt-0..Alt-9
// Ctrl-A..Ctrl-Z Break (Ctrl-Break) Comma, or a code as 0xHHHH. false if unknown.
bool KeyByName(const std::string& name, uint16_t& key);

// A readable name for tests and traces: "Enter", "Alt-X", "'1'", "0x1234".
std::string KeyName(uint16_t key);

// A key script: items separated by commas, each a key name (above), a single
// character (UTF-8 Cyrillic letters become CP866) or 'text' in single quotes for
// several characters. Blanks around items are ignored. "Up,Up,Enter", "1",
// "'xyz',Enter,Break".
bool ParseKeyScript(const std::string& script, std::vector<uint16_t>& keys, std::string& error);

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
