// Texts converted to code page 866 by the compiler: the code page's table against
// iconv's, and converted texts against iconv's conversion of the same UTF-8.
#include "runtime/cp866.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/runtime/test_support.h"
#include "tests/support/cp866.h"

namespace {

using runtime_test::Str;

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(Cp866, UpperHalfMatchesIconv) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char32_t c = cp866_detail::kUpperHalf[byte - 0x80];
    EXPECT_EQ(test_support::Cp866(Utf8(c)), std::string(1, static_cast<char>(byte)))
        << "byte " << std::hex << byte << " as U+" << static_cast<uint32_t>(c);
  }
}

TEST(Cp866, TextsMatchIconv) {
  struct Case {
    StringView converted;
    std::string utf8;
  };
  const Case cases[] = {
      {Cp866<"">, ""},
      {Cp866<"Start ">, "Start "},
      {Cp866<"Запуск ">, "Запуск "},
      {Cp866<"System VIREN v.4.0.569 от 9 октября 2004 г.">, "System VIREN v.4.0.569 от 9 октября 2004 г."},
      {Cp866<"АЯаяпрЁё">, "АЯаяпрЁё"},      // both ends of the letter runs
      {Cp866<"░▒▓█┌┐└┘═║№·√■">, "░▒▓█┌┐└┘═║№·√■"},  // three-byte UTF-8 sequences
      {Cp866<"\u00A0">, "\u00A0"},            // no-break space, the last byte
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.converted), test_support::Cp866(c.utf8)) << c.utf8;
}

TEST(Cp866, TakesExactlyItsBytes) {
  static_assert(sizeof Cp866<"Запуск "> == 7);
  static_assert(sizeof Cp866<"Коммуникационный контроллер не обнаружен"> == 40);
}

}  // namespace
