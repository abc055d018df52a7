// The launch protocol: building a child's command tail, and splitting and accepting
// the one a program was started with.
#include "common/launch_protocol.h"

#include "platform/platform.h"

namespace {

// Largest tail text DOS passes: 126 characters, so that length byte, text and 0Dh
// fit the 128 bytes at PSP:80h.
constexpr uint8_t kMaximumTailText = 126;
// What a program may find after PSP:80h's length byte, whoever wrote the tail.
constexpr uint8_t kPspTailCapacity = 127;

constexpr bool IsSeparator(uint8_t c) { return c <= 32; }

}  // namespace

void BuildCommandTail(StringView launchToken, StringView keyword, CommandTail& tail) {
  uint8_t length = 0;
  for (uint8_t part = 0; part < 3; ++part) {
    const StringView text = part == 0 ? launchToken : part == 1 ? StringView(" ") : keyword;
    for (uint8_t i = 1; i <= text.Length() && length < kMaximumTailText; ++i) tail.bytes[++length] = text.At(i);
  }
  tail.bytes[0] = length;
  tail.bytes[length + 1] = 0x0D;
}

StringView ProgramCommandLine() {
  const uint8_t* tail = platform::DosCommandTail();
  const uint8_t length = tail[0] < kPspTailCapacity ? tail[0] : kPspTailCapacity;
  return StringView(tail + 1, length);
}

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

bool AcceptLaunchTail(StringView commandLine, StringView launchToken, StringView& keyword) {
  keyword = StringView();
  if (CommandWord(commandLine, 1) != launchToken || !CommandWord(commandLine, 3).Empty()) return false;
  keyword = CommandWord(commandLine, 2);
  return !keyword.Empty();
}
