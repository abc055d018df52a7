// The settings file reader: keys "language=[", "chtimer1=[" and "chtimer2=[" with a
// value up to the first "]".
#include "start/settings/settings.h"

#include "runtime/number.h"
#include "runtime/text_file.h"

namespace {

constexpr const char kSettingsPath[] = "INF\\test.inf";

// If `key` is in `line`, the line becomes the key's value: what follows the key up
// to the first "]", or nothing when no "]" follows. Every key is 10 characters.
bool TakeValue(ShortString& line, StringView key) {
  uint8_t position = FindText(key, line);
  if (position == 0) return false;
  // Deleting keeps the count within 8 bits: a key ending at character 255 leaves
  // an empty line.
  line.Delete(1, static_cast<uint8_t>(position - 1 + key.Length()));
  uint8_t close = FindText("]", line);
  if (close == 0) {
    line.Clear();
  } else {
    line.Delete(close, 255);
  }
  return true;
}

// A timer takes the value's low 16 bits, as a signed number, when they lie in
// 100..999; otherwise it keeps what it had.
void AcceptTimer(StringView value, int16_t& timer) {
  NumberConversion number = ConvertNumber(value);
  if (!number.ok) return;
  int16_t v = static_cast<int16_t>(static_cast<uint16_t>(number.value & 0xFFFF));
  if (v >= 100 && v <= 999) timer = v;
}

}  // namespace

Settings ReadSettings() {
  Settings settings;
  settings.chtimer1 = 300;
  settings.chtimer2 = 500;
  settings.language = "russian";

  TextFile file;
  if (!file.Open(kSettingsPath)) return settings;
  // One line at a time; a key found replaces the line by its value, so the keys
  // after it are looked for in that value.
  ShortString line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    if (TakeValue(line, "language=[")) settings.language = line;
    if (TakeValue(line, "chtimer1=[")) AcceptTimer(line, settings.chtimer1);
    if (TakeValue(line, "chtimer2=[")) AcceptTimer(line, settings.chtimer2);
  }
  file.Close();
  return settings;
}
