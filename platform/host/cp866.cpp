// The CP866 glyph table, built once through iconv; the control glyphs that iconv
// leaves as controls are the text-mode character generator's.
#include "platform/host/cp866.h"

#include <iconv.h>

#include <array>

namespace vpc {
namespace {

// What a text-mode character generator shows for 00h-1Fh and 7Fh.
const char* const kControlGlyphs[32] = {
    " ", "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
const char* const kDeleteGlyph = "\u2302";

std::array<std::string, 256> BuildTable() {
  std::array<std::string, 256> table;
  iconv_t cd = iconv_open("UTF-8", "CP866");
  for (int c = 0; c < 256; ++c) {
    if (c < 32) {
      table[c] = kControlGlyphs[c];
      continue;
    }
    if (c == 0x7F) {
      table[c] = kDeleteGlyph;
      continue;
    }
    char in = static_cast<char>(c);
    char out[8] = {};
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
      table[c].assign(out, sizeof out - outLeft);
    } else {
      table[c] = "?";
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

}  // namespace

const std::string& Cp866Glyph(uint8_t c) {
  static const std::array<std::string, 256> table = BuildTable();
  return table[c];
}

std::string Cp866ToUtf8(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += Cp866Glyph(bytes[i]);
  return text;
}

}  // namespace vpc
