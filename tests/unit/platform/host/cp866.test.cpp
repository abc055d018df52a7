// The CP866 glyph table of the terminal view and the trace.
#include "platform/host/cp866.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp866, GlyphsFollowTheCodePage) {
  struct Case {
    uint8_t byte;
    const char* glyph;
  };
  const Case cases[] = {
      {0x41, "A"},      {0x80, "А"}, {0x8F, "П"}, {0x9F, "Я"}, {0xA0, "а"}, {0xAF, "п"},
      {0xE0, "р"},      {0xEF, "я"}, {0xF0, "Ё"}, {0xF1, "ё"}, {0xFC, "№"}, {0xB0, "░"},
      {0xB3, "│"},      {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xDA, "┌"}, {0xF8, "°"},
      {0xFF, "\u00A0"},  // no-break space
      // Control bytes show as the text-mode glyphs, 00h as a blank.
      {0x00, " "},      {0x01, "☺"}, {0x03, "♥"}, {0x10, "►"}, {0x1A, "→"}, {0x1F, "▼"},
      {0x7F, "⌂"},
  };
  for (const Case& c : cases) EXPECT_EQ(vpc::Cp866Glyph(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp866, EveryByteHasOneVisibleGlyph) {
  for (int c = 0; c < 256; ++c) {
    const std::string& glyph = vpc::Cp866Glyph(static_cast<uint8_t>(c));
    ASSERT_FALSE(glyph.empty()) << c;
    if (c != '?') {
      EXPECT_NE(glyph, "?") << c;  // iconv's stand-in for a byte it could not convert
    }
    EXPECT_GE(static_cast<unsigned char>(glyph[0]), 0x20u) << c;  // never a terminal control
  }
  const uint8_t text[] = {0x8C, 0xA5, 0xAD, 0xEE, 0x20, 0x31};
  EXPECT_EQ(vpc::Cp866ToUtf8(text, sizeof text), "Меню 1");
}

}  // namespace
