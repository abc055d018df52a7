// CP866 to UTF-8 for showing the text page on a host: one table of 256 glyphs.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

// The UTF-8 glyph that a text-mode screen shows for `c`: control bytes as their
// code-page glyphs (01h a smiling face, 1Ah an arrow), 00h as a blank.
const std::string& Cp866Glyph(uint8_t c);

// `bytes` of CP866 as UTF-8 glyphs.
std::string Cp866ToUtf8(const uint8_t* bytes, size_t count);

}  // namespace vpc
