// Short string operations that are not inline: comparison, search, substring, join.
#include "runtime/short_string.h"

// Compares and searches the viewed bytes in place, while substring and join copy into a
// ShortString returned by value, which no longer depends on the source text.
int CompareText(StringView a, StringView b) {
  uint8_t common = a.Length() < b.Length() ? a.Length() : b.Length();
  const uint8_t* x = a.Chars();
  const uint8_t* y = b.Chars();
  for (uint16_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  if (a.Length() == b.Length()) return 0;
  return a.Length() < b.Length() ? -1 : 1;
}

uint8_t FindText(StringView needle, StringView haystack) {
  // Without these tests an empty needle would match at 1, and a longer one would wrap lastStart
  // around.
  if (needle.Empty() || needle.Length() > haystack.Length()) return 0;
  const uint8_t* text = haystack.Chars();
  const uint8_t* wanted = needle.Chars();
  // 0-based starts up to the last one at which the whole needle still fits.
  uint16_t lastStart = static_cast<uint16_t>(haystack.Length() - needle.Length());
  for (uint16_t start = 0; start <= lastStart; ++start) {
    uint16_t matched = 0;
    while (matched < needle.Length() && text[start + matched] == wanted[matched]) ++matched;
    if (matched == needle.Length()) return static_cast<uint8_t>(start + 1);
  }
  return 0;
}

ShortString CopyText(StringView text, uint8_t position, uint8_t count) {
  ShortString result;
  if (position == 0 || position > text.Length()) return result;
  // At least 1 after the check above: 5 characters from position 4 leave 2, so a count of 9
  // becomes 2.
  uint8_t available = static_cast<uint8_t>(text.Length() - position + 1);
  if (count > available) count = available;
  result = StringView(text.Chars() + (position - 1), count);
  return result;
}

ShortString ConcatText(StringView a, StringView b) {
  ShortString result(a);
  // Append stops at 255: with 200 characters in a and 100 in b, the first 55 of b are kept.
  result.Append(b);
  return result;
}
