// The terminal escape decoder of viren-pc: terminal inputs as BIOS keys.
#include "tools/viren-pc/keys.h"

#include <gtest/gtest.h>

#include <curses.h>

namespace {

using viren_pc::TerminalInput;
using viren_pc::TerminalKey;

// A key's name, "quit" for the stop key, "none" for no key.
std::string Named(const TerminalKey& key) {
  if (key.kind == TerminalKey::kKey) return viren_pc::KeyName(key.key);
  return key.kind == TerminalKey::kQuit ? "quit" : "none";
}

TerminalInput Char(int c) { return {false, c}; }
TerminalInput Function(int code) { return {true, code}; }

TEST(TerminalKeys, InputsBecomeBiosKeys) {
  struct Case {
    TerminalInput input;
    const char* key;
  };
  const Case cases[] = {
      {Function(KEY_UP), "Up"},       {Function(KEY_DOWN), "Down"},     {Function(KEY_LEFT), "Left"},
      {Function(KEY_RIGHT), "Right"}, {Function(KEY_PPAGE), "PageUp"},  {Function(KEY_NPAGE), "PageDown"},
      {Function(KEY_HOME), "Home"},   {Function(KEY_END), "End"},       {Function(KEY_IC), "Ins"},
      {Function(KEY_DC), "Del"},      {Function(KEY_F(1)), "F1"},       {Function(KEY_F(10)), "F10"},
      {Function(KEY_F(11)), "F11"},   {Function(KEY_F(12)), "F12"},     {Function(KEY_ENTER), "Enter"},
      {Function(KEY_BACKSPACE), "Backspace"}, {Function(KEY_F(13)), "none"}, {Function(KEY_MOUSE), "none"},
      {Char('\r'), "Enter"},          {Char('\n'), "Enter"},            {Char('\t'), "Tab"},
      {Char(0x7F), "Backspace"},      {Char(0x1B), "Esc"},              {Char(0x03), "Ctrl-C"},
      {Char(0x1C), "Break"},          {Char(0x1D), "quit"},             {Char(' '), "Space"},
      {Char('1'), "'1'"},             {Char('H'), "'H'"},               {Char('-'), "'-'"},
      {Char(0x4E2D), "none"},         // a CJK character: no CP866 byte
  };
  for (const Case& c : cases) EXPECT_EQ(Named(viren_pc::KeyOfInput(c.input)), c.key) << c.key;
}

TEST(TerminalKeys, KeyCodesOfCharacters) {
  // 1 h P, then Cyrillic П я ё as CP866 8Fh, EFh, F1h with scan code 0.
  const struct {
    int input;
    uint16_t key;
  } cases[] = {{'1', 0x0231}, {'h', 0x2368}, {'P', 0x1950}, {0x041F, 0x008F}, {0x044F, 0x00EF}, {0x0451, 0x00F1}};
  for (const auto& c : cases) {
    TerminalKey got = viren_pc::KeyOfInput(Char(c.input));
    EXPECT_EQ(got.kind, TerminalKey::kKey) << c.input;
    EXPECT_EQ(got.key, c.key) << viren_pc::KeyName(c.key);
  }
}

TEST(TerminalKeys, EscThenALetterIsAlt) {
  EXPECT_EQ(Named(viren_pc::AltKeyOf(Char('x'))), "Alt-X");
  EXPECT_EQ(Named(viren_pc::AltKeyOf(Char('N'))), "Alt-N");
  EXPECT_EQ(viren_pc::KeyOfInput(Char('m')).key, 0x326D);
  EXPECT_EQ(viren_pc::AltKeyOf(Char('m')).key, 0x3200);
  EXPECT_EQ(viren_pc::AltKeyOf(Char('1')).key, 0x7800);
  // Esc Esc, Esc then an arrow or a symbol: two keys, no Alt.
  for (TerminalInput next : {Char(0x1B), Function(KEY_UP), Char('['), Char(0x0416)}) {
    EXPECT_EQ(viren_pc::AltKeyOf(next).kind, TerminalKey::kNone) << next.value;
  }
}

}  // namespace
