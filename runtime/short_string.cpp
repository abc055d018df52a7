// Short string operations that are not inline: comparison, search, substring, join.
#include "runtime/short_string.h"

int CompareText(StringView a, StringView b) {
  uint8_t common = a.Length() < b.Length() ? a.Length() : b.Length();
  for (uint8_t i = 1; i <= common; ++i) {
    if (a.At(i) != b.At(i)) return a.At(i) < b.At(i) ? -1 : 1;
  }
  if (a.Length() == b.Length()) return 0;
  return a.Length() < b.Length() ? -1 : 1;
}

uint8_t FindText(StringView needle, StringView haystack) {
  if (needle.Empty() || needle.Length() > haystack.Length()) return 0;
  // Last start at which the whole needle still fits.
  uint8_t lastStart = static_cast<uint8_t>(haystack.Length() - needle.Length() + 1);
  for (uint8_t start = 1; start <= lastStart; ++start) {
    uint8_t matched = 0;
    while (matched < needle.Length() && haystack.At(start + matched) == needle.At(matched + 1)) ++matched;
    if (matched == needle.Length()) return start;
    if (start == 255) break;  // keeps the 8-bit counter from wrapping
  }
  return 0;
}

ShortString CopyText(StringView text, uint8_t position, uint8_t count) {
  ShortString result;
  if (position == 0 || position > text.Length()) return result;
  uint8_t available = static_cast<uint8_t>(text.Length() - position + 1);
  if (count > available) count = available;
  result = StringView(text.Chars() + (position - 1), count);
  return result;
}

ShortString ConcatText(StringView a, StringView b) {
  ShortString result(a);
  result.Append(b);
  return result;
}
