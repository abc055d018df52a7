// Fuzz target: ReadSettings over an arbitrary INF\test.inf. The settings must be
// what the key rules give for the file's lines, the timers within 100..999 (or their
// defaults) and the language at most 80 characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/targets/fuzz_support.h"
#include "fuzz/targets/number_text.h"
#include "tests/support/dos_lines.h"
#include "start/settings/settings.h"

namespace {

struct Expected {
  std::string language = "russian";
  int16_t chtimer1 = 300;
  int16_t chtimer2 = 500;
};

// When `key` stands in `line`, the line becomes what follows the key up to the
// first "]", or nothing without a "]".
bool TakeValue(std::string& line, const std::string& key) {
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  line = line.substr(at + key.size());
  size_t close = line.find(']');
  line = close == std::string::npos ? std::string() : line.substr(0, close);
  return true;
}

void AcceptTimer(const std::string& value, int16_t& timer) {
  fuzz::ExpectedNumber number = fuzz::ExpectedConversion(value);
  if (!number.ok) return;
  int16_t v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number.value) & 0xFFFF));
  if (v >= 100 && v <= 999) timer = v;
}

Expected ExpectedSettings(const uint8_t* data, size_t size) {
  Expected settings;
  for (std::string line : test_support::DosLines(std::string(reinterpret_cast<const char*>(data), size))) {
    if (TakeValue(line, "language=[")) settings.language = line.substr(0, 80);
    if (TakeValue(line, "chtimer1=[")) AcceptTimer(line, settings.chtimer1);
    if (TakeValue(line, "chtimer2=[")) AcceptTimer(line, settings.chtimer2);
  }
  return settings;
}

bool TimerValid(int16_t timer, int16_t fallback) { return timer == fallback || (timer >= 100 && timer <= 999); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("INF/test.inf", data, size);
  const Settings settings = ReadSettings();

  fuzz::Check(settings.language.Length() <= 80, "language longer than 80 characters");
  fuzz::Check(TimerValid(settings.chtimer1, 300), "chtimer1 outside 100..999 and not 300");
  fuzz::Check(TimerValid(settings.chtimer2, 500), "chtimer2 outside 100..999 and not 500");
  const Expected expected = ExpectedSettings(data, size);
  fuzz::Check(test_support::Str(settings.language) == expected.language, "language differs from the key rules");
  fuzz::Check(settings.chtimer1 == expected.chtimer1, "chtimer1 differs from the key rules");
  fuzz::Check(settings.chtimer2 == expected.chtimer2, "chtimer2 differs from the key rules");
  return 0;
}
