// The keys of terminal input.
#include "tools/viren-pc/keys.h"

#include <curses.h>
#include <iconv.h>

#include <cctype>

namespace viren_pc {
namespace {

TerminalKey Key(uint16_t key) { return {TerminalKey::kKey, key}; }

// Function keys of the terminal library and the BIOS keys they stand for.
struct FunctionKey {
  // The code curses reports, compared with TerminalInput::value when functionKey is set.
  int code;
  uint16_t key;
};
// F11 and F12 are listed here because their scan codes, 85h and 86h, do not continue the run of F1
// to F10 that KeyOfInput computes.
const FunctionKey kFunctionKeys[] = {
    {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},   {KEY_PPAGE, 0x4900},
    {KEY_NPAGE, 0x5100}, {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},   {KEY_IC, 0x5200},      {KEY_DC, 0x5300},
    {KEY_ENTER, 0x1C0D}, {KEY_BACKSPACE, 0x0E08}, {KEY_F(11), 0x8500}, {KEY_F(12), 0x8600},
};

}  // namespace

TerminalKey KeyOfInput(const TerminalInput& input) {
  const int c = input.value;
  if (input.functionKey) {
    // F1 to F10 have consecutive scan codes from 3Bh and no character: F1 gives 3B00h, F10 gives
    // (3Bh + 9) << 8 = 4400h.
    if (c >= KEY_F(1) && c <= KEY_F(10)) return Key(static_cast<uint16_t>((0x3B + c - KEY_F(1)) << 8));
    for (const FunctionKey& function : kFunctionKeys) {
      if (function.code == c) return Key(function.key);
    }
    return {};
  }
  // These codes are taken out before KeyForCharacter sees them. Ctrl-J and Ctrl-M therefore arrive
  // as Enter and Ctrl-H as Backspace, since a terminal sends the same codes for both.
  switch (c) {
    case '\r':
    case '\n':
      return Key(0x1C0D);
    case 0x7F:
    case 0x08:
      return Key(0x0E08);
    case 0x1C:
      return Key(kCtrlBreak);
    case 0x1D:
      return {TerminalKey::kQuit, 0};
    default:
      break;
  }
  if (c >= 0 && c < 0x80) return Key(KeyForCharacter(static_cast<uint8_t>(c)));
  uint8_t byte;
  if (Cp866FromWide(static_cast<wchar_t>(c), byte)) return Key(KeyForCharacter(byte));
  return {};
}

TerminalKey AltKeyOf(const TerminalInput& next) {
  if (next.functionKey || next.value >= 0x80) return {};
  uint16_t key;
  // Builds a key name such as "alt-x", ended by a zero, so that Alt keys come from the same
  // KeyByName table as the names in key scripts.
  const char name[] = {'a', 'l', 't', '-', static_cast<char>(next.value), 0};
  if (!std::isalnum(next.value) || !KeyByName(name, key)) return {};
  return Key(key);
}

bool Cp866FromWide(wchar_t c, uint8_t& byte) {
  if (c < 0x80) return false;
  // Opened at the first call and kept for the life of the process; a failed open is kept too, and
  // each later call then returns false.
  static const iconv_t convert = iconv_open("CP866", "WCHAR_T");
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = reinterpret_cast<char*>(&c);
  size_t inLeft = sizeof c;
  char out[4];
  char* outPtr = out;
  size_t outLeft = sizeof out;
  // The descriptor is shared by all calls, so its state is reset before each conversion.
  iconv(convert, nullptr, nullptr, nullptr, nullptr);
  if (iconv(convert, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outPtr - out != 1) return false;
  byte = static_cast<uint8_t>(out[0]);
  return byte >= 0x80;
}

}  // namespace viren_pc
