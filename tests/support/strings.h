// The run-time's strings and std::string, both ways, and how GoogleTest prints them:
// a failing check shows the text (CP866 bytes above 7Fh as \xHH), not bytes in hex.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "runtime/short_string.h"
#include "testbed/run/printable.h"

namespace test_support {

// A view of `text`'s bytes; `text` must outlive it and hold at most 255 bytes.
inline StringView View(const std::string& text) {
  return StringView(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint8_t>(text.size()));
}

inline std::string Str(StringView text) { return std::string(reinterpret_cast<const char*>(text.Chars()), text.Length()); }

using run::Printable;

}  // namespace test_support

// Found by argument-dependent lookup: the run-time's strings live in the global namespace.
inline void PrintTo(StringView text, std::ostream* out) { *out << '"' << test_support::Printable(test_support::Str(text)) << '"'; }

template <uint8_t Maximum>
void PrintTo(const BoundedString<Maximum>& text, std::ostream* out) {
  PrintTo(StringView(text), out);
}
