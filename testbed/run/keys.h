// Keys as the BIOS reports them (scan code << 8 | character): their names and the
// key scripts of a Scenario, of viren-pc --keys and of dos-run --keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace run {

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

}  // namespace run
