// Key names and key scripts.
#include "testbed/run/keys.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "platform/host/cp866.h"

namespace run {
namespace {

// Scan codes of the US layout, by unshifted and shifted character.
struct ScanEntry {
  uint8_t scan;
  char plain;
  char shifted;
};
// Both characters of a key share one scan code, so 'a' and 'A' both give 1Eh. Space has no shifted
// form and is listed twice.
constexpr ScanEntry kScanTable[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

uint8_t ScanOf(char c) {
  for (const ScanEntry& entry : kScanTable) {
    if (entry.plain == c || entry.shifted == c) return entry.scan;
  }
  // No scan code: KeyForCharacter then reports the bare character.
  return 0;
}

struct NamedKey {
  const char* name;
  uint16_t key;
};
// Names are in lower case because KeyByName lowers its input before comparing. F1 to F10 are
// absent, as KeyByName computes them. "comma" is here because ParseKeyScript cuts its items at
// that character.
constexpr NamedKey kNamedKeys[] = {
    {"up", 0x4800},     {"down", 0x5000},     {"left", 0x4B00},   {"right", 0x4D00},  {"pgup", 0x4900},
    {"pageup", 0x4900}, {"pgdn", 0x5100},     {"pagedown", 0x5100}, {"home", 0x4700}, {"end", 0x4F00},
    {"ins", 0x5200},    {"insert", 0x5200},   {"del", 0x5300},    {"delete", 0x5300}, {"enter", 0x1C0D},
    {"return", 0x1C0D}, {"esc", 0x011B},      {"escape", 0x011B}, {"tab", 0x0F09},    {"space", 0x3920},
    {"backspace", 0x0E08}, {"bs", 0x0E08},    {"f11", 0x8500},    {"f12", 0x8600},    {"break", kCtrlBreak},
    {"ctrl-break", kCtrlBreak}, {"ctrlbreak", kCtrlBreak}, {"comma", 0x332C},
};

std::string Lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for the negative values that UTF-8
  // bytes have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "Alt-X", "Alt+X", "Ctrl-C": the modifier and the letter or digit after it.
bool SplitModifier(const std::string& lower, const char* modifier, char& key) {
  std::string prefix = modifier;
  // Exactly two characters must follow the modifier, the joiner and the key: "alt-x" is 3 + 2
  // long, while "alt-f1" is refused.
  if (lower.size() != prefix.size() + 2 || lower.compare(0, prefix.size(), prefix) != 0) return false;
  char joiner = lower[prefix.size()];
  if (joiner != '-' && joiner != '+') return false;
  key = lower.back();
  return true;
}

// One UTF-8 character at `text[i]` as a CP866 byte; advances `i`.
bool Cp866FromUtf8(const std::string& text, size_t& i, uint8_t& byte) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    byte = lead;
    ++i;
    return true;
  }
  // The lead byte tells the length of the sequence: D0h, which starts many Cyrillic letters, gives
  // 2. The whole glyph is then looked up in the upper half of CP866. When nothing matches, `i` and
  // `byte` stay as they were.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::string glyph = text.substr(i, length);
  for (int c = 0x80; c < 256; ++c) {
    if (vpc::Cp866Glyph(static_cast<uint8_t>(c)) == glyph) {
      byte = static_cast<uint8_t>(c);
      i += length;
      return true;
    }
  }
  return false;
}

}  // namespace

uint16_t KeyForCharacter(uint8_t c) {
  if (c == '\r') return 0x1C0D;
  if (c == 0x1B) return 0x011B;
  if (c == '\t') return 0x0F09;
  if (c == 0x08) return 0x0E08;
  // Control codes 1 to 26 take the scan code of their letter: 3 becomes 'c', scan code 2Eh, so the
  // key is 2E03h.
  if (c >= 1 && c <= 26) return static_cast<uint16_t>(ScanOf(static_cast<char>('a' + c - 1)) << 8 | c);
  if (c >= 0x80) return c;
  return static_cast<uint16_t>(ScanOf(static_cast<char>(c)) << 8 | c);
}

// Tries the fixed names, then F1 to F10, Alt, Ctrl and last a hexadecimal code. `key` is written
// only when the result is true.
bool KeyByName(const std::string& name, uint16_t& key) {
  std::string lower = Lower(name);
  for (const NamedKey& named : kNamedKeys) {
    if (lower == named.name) {
      key = named.key;
      return true;
    }
  }
  // "f11" and "f12" were already found in the table. A lone "f" is too short to match here, so
  // ParseKeyScript can still take it as the letter.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    int number = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return false;
      number = number * 10 + (lower[i] - '0');
    }
    if (number < 1 || number > 10) return false;
    // F1 gives 3B00h and F10 gives 4400h; the character byte is 0.
    key = static_cast<uint16_t>((0x3A + number) << 8);
    return true;
  }
  char letter;
  if (SplitModifier(lower, "alt", letter)) {
    if (letter >= 'a' && letter <= 'z') {
      // Alt keys carry no character, so the low byte is 0: Alt-X is 2D00h.
      key = static_cast<uint16_t>(ScanOf(letter) << 8);
      return true;
    }
    if (letter >= '1' && letter <= '9') {
      // Alt-1 to Alt-9 run from 7800h to 8000h, and Alt-0 follows them at 8100h.
      key = static_cast<uint16_t>((0x78 + letter - '1') << 8);
      return true;
    }
    if (letter == '0') {
      key = 0x8100;
      return true;
    }
    return false;
  }
  if (SplitModifier(lower, "ctrl", letter)) {
    if (letter < 'a' || letter > 'z') return false;
    // Going through KeyForCharacter makes Ctrl-M the same key as Enter, Ctrl-I as Tab and Ctrl-H
    // as Backspace.
    key = KeyForCharacter(static_cast<uint8_t>(letter - 'a' + 1));
    return true;
  }
  if (lower.size() == 6 && lower.compare(0, 2, "0x") == 0) {
    unsigned value;
    if (sscanf(lower.c_str() + 2, "%4x", &value) != 1) return false;
    // sscanf is content with a single digit and would read "0x12zz" as 12h, so each of the four
    // places is checked as well.
    for (size_t i = 2; i < 6; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(lower[i]))) return false;
    }
    key = static_cast<uint16_t>(value);
    return true;
  }
  return false;
}

std::string KeyName(uint16_t key) {
  // Built once, on the first call. Going from names to codes through KeyByName keeps the two
  // directions in agreement.
  static const std::map<uint16_t, std::string> names = [] {
    std::map<uint16_t, std::string> m;
    const char* preferred[] = {"Up", "Down", "Left", "Right", "PageUp", "PageDown", "Home", "End", "Ins",
                               "Del", "Enter", "Esc", "Tab", "Space", "Backspace", "F11", "F12", "Break"};
    for (const char* name : preferred) {
      uint16_t code;
      // The result is not looked at, so every name in `preferred` must be one that KeyByName
      // knows; otherwise `code` has no value.
      KeyByName(name, code);
      m[code] = name;
    }
    for (int f = 1; f <= 10; ++f) m[static_cast<uint16_t>((0x3A + f) << 8)] = "F" + std::to_string(f);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      m[static_cast<uint16_t>(ScanOf(letter) << 8)] = std::string("Alt-") + static_cast<char>(letter - 32);
    }
    // The other Ctrl letters have no entry and come out as codes, such as 0x1E01 for Ctrl-A.
    m[0x2E03] = "Ctrl-C";
    return m;
  }();
  auto found = names.find(key);
  if (found != names.end()) return found->second;
  uint8_t c = static_cast<uint8_t>(key);
  // The scan code must fit the character too: 0231h is shown as '1', but 4F31h has another scan
  // code and is shown as 0x4F31.
  if (c >= 0x21 && c < 0x7F && KeyForCharacter(c) == key) return std::string("'") + static_cast<char>(c) + "'";
  char hex[8];
  snprintf(hex, sizeof hex, "0x%04X", key);
  return hex;
}

// On failure `error` is set and `keys` holds what was parsed before the bad item. On success
// `error` is left alone.
bool ParseKeyScript(const std::string& script, std::vector<uint16_t>& keys, std::string& error) {
  keys.clear();
  size_t start = 0;
  // An empty script is valid and gives no keys. The bound includes the script's size so that a
  // trailing comma is noticed: after "Up," one more round finds an empty item and fails.
  while (start <= script.size() && !script.empty()) {
    // Items are cut before quotes are looked at, so a comma inside quotes also ends the item.
    size_t comma = script.find(',', start);
    if (comma == std::string::npos) comma = script.size();
    std::string item = script.substr(start, comma - start);
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
    if (item.empty()) {
      error = "empty item at position " + std::to_string(start + 1) + " (a comma is 'Comma')";
      return false;
    }
    uint16_t key;
    // Two characters are required so that a lone quote is taken as the character itself further
    // down. A pair of quotes with nothing between them adds no key.
    if (item.size() >= 2 && item.front() == '\'' && item.back() == '\'') {
      std::string text = item.substr(1, item.size() - 2);
      for (size_t i = 0; i < text.size();) {
        uint8_t byte;
        if (!Cp866FromUtf8(text, i, byte)) {
          error = "no CP866 character for '" + item + "'";
          return false;
        }
        keys.push_back(KeyForCharacter(byte));
      }
    } else if (KeyByName(item, key)) {
      keys.push_back(key);
    } else {
      size_t i = 0;
      uint8_t byte;
      // The item must be used up by one character: "ab" converts 'a', but `i` is then 1 and not 2,
      // so it is an unknown key.
      if (!Cp866FromUtf8(item, i, byte) || i != item.size()) {
        error = "unknown key '" + item + "'";
        return false;
      }
      keys.push_back(KeyForCharacter(byte));
    }
    start = comma + 1;
    if (comma == script.size()) break;
  }
  return true;
}

}  // namespace run
