// The launch guard: splits the command line into words and checks the three rules.
#include "start/launch_guard.h"

#include "common/launch_protocol.h"

namespace {

constexpr bool IsSeparator(uint8_t c) { return c <= 32; }

}  // namespace

StringView CommandWord(StringView commandLine, uint8_t number) {
  // 16-bit positions: a 255-character line must not wrap the counter.
  const uint16_t length = commandLine.Length();
  const uint8_t* chars = commandLine.Chars();
  uint16_t next = 0;  // 0-based index of the first character not yet looked at
  for (uint8_t word = 1; word != 0; ++word) {
    while (next < length && IsSeparator(chars[next])) ++next;
    if (next == length) break;
    const uint16_t first = next;
    while (next < length && !IsSeparator(chars[next])) ++next;
    if (word == number) return StringView(chars + first, static_cast<uint8_t>(next - first));
  }
  return StringView();
}

bool LaunchGuardAccepts(StringView commandLine, StringView launchToken) {
  // The tests run in this order; the first that fails refuses the start.
  if (CommandWord(commandLine, 1) != launchToken) return false;
  if (CommandWord(commandLine, 2) != kStandartKeyword) return false;
  return CommandWord(commandLine, 3).Empty();
}
