// The run-time's strings and std::string, both ways, and how GoogleTest prints them:
// a failing check shows the text (CP866 bytes above 7Fh as \xHH), not bytes in hex.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "runtime/short_string.h"

namespace test_support {

// A view of `text`'s bytes; `text` must outlive it and hold at most 255 bytes.
inline StringView View(const std::string& text) {
  return StringView(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint8_t>(text.size()));
}

inline std::string Str(StringView text) { return std::string(reinterpret_cast<const char*>(text.Chars()), text.Length()); }

// Printable ASCII as it is, every other byte as \xHH.
inline std::string Printable(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      shown += {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
    }
  }
  return shown;
}

}  // namespace test_support

// Found by argument-dependent lookup: the run-time's strings live in the global namespace.
inline void PrintTo(StringView text, std::ostream* out) { *out << '"' << test_support::Printable(test_support::Str(text)) << '"'; }

template <uint8_t Maximum>
void PrintTo(const BoundedString<Maximum>& text, std::ostream* out) {
  PrintTo(StringView(text), out);
}
