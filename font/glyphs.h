// The CP866 8 x 16 font the loader hands to the VGA: 256 characters of 16 rows, a
// byte a row, bit 7 the leftmost pixel. Generated at build time from the console
// font of Debian's console-data (font/CMakeLists.txt).
#pragma once

#include <cstdint>

constexpr uint16_t kGlyphCount = 256;
constexpr uint8_t kGlyphHeight = 16;
constexpr uint16_t kGlyphBytes = kGlyphCount * kGlyphHeight;

extern const uint8_t kCp866Glyphs[kGlyphBytes];
