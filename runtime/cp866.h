// Texts in code page 866, written in the source as UTF-8 and converted while the
// program is compiled:
//     constexpr StringView kRussianStart = Cp866<"Запуск ">;
// A character that code page 866 lacks, or a broken UTF-8 sequence, stops the
// compilation at that text. The result holds exactly the CP866 bytes, with no
// terminating zero, so a converted text takes no more room than its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/short_string.h"

// A UTF-8 string literal as a template argument.
template <size_t N>
struct Utf8Literal {
  char chars[N];
  consteval Utf8Literal(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
};

// `Length` CP866 bytes; it reads as a StringView.
template <size_t Length>
struct Cp866Text {
  static_assert(Length <= 255, "a short string holds at most 255 characters");
  uint8_t bytes[Length > 0 ? Length : 1];
  constexpr operator StringView() const { return StringView(bytes, Length); }
};

namespace cp866_detail {

// The characters of bytes 80h to FFh; bytes 00h to 7Fh are ASCII.
inline constexpr char32_t kUpperHalf[128] = {
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',  // 80h
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',  // 90h
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',  // A0h
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',  // B0h
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',  // C0h
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',  // D0h
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',  // E0h
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',  // F0h
};

// Never defined and not constexpr: a text that reaches one of them cannot be
// converted, and the compiler names the function in its error.
void CharacterNotInCodePage866();
void BrokenUtf8Sequence();

struct Decoded {
  char32_t character;
  size_t bytes;
};

// The character whose UTF-8 sequence starts at `text[at]`.
constexpr Decoded DecodeUtf8(const char* text, size_t at) {
  const uint8_t lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  size_t bytes = 0;
  char32_t character = 0;
  if ((lead & 0xE0) == 0xC0) {
    bytes = 2, character = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    bytes = 3, character = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    bytes = 4, character = lead & 0x07;
  } else {
    BrokenUtf8Sequence();
  }
  // The literal's terminating zero is no continuation byte, so a cut sequence stops here.
  for (size_t i = 1; i < bytes; ++i) {
    const uint8_t next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) BrokenUtf8Sequence();
    character = character << 6 | (next & 0x3F);
  }
  return {character, bytes};
}

constexpr uint8_t Cp866Byte(char32_t character) {
  if (character < 0x80) return static_cast<uint8_t>(character);
  for (size_t i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == character) return static_cast<uint8_t>(0x80 + i);
  }
  CharacterNotInCodePage866();
  return 0;
}

template <size_t N>
constexpr size_t CharacterCount(const Utf8Literal<N>& text) {
  size_t count = 0;
  for (size_t at = 0; at < N - 1; at += DecodeUtf8(text.chars, at).bytes) ++count;
  return count;
}

template <size_t Length, size_t N>
consteval Cp866Text<Length> Convert(const Utf8Literal<N>& text) {
  Cp866Text<Length> result{};
  size_t at = 0;
  for (size_t i = 0; i < Length; ++i) {
    const Decoded next = DecodeUtf8(text.chars, at);
    result.bytes[i] = Cp866Byte(next.character);
    at += next.bytes;
  }
  return result;
}

}  // namespace cp866_detail

// The CP866 bytes of the UTF-8 text `kText`, made by the compiler.
template <Utf8Literal kText>
inline constexpr Cp866Text<cp866_detail::CharacterCount(kText)> Cp866 =
    cp866_detail::Convert<cp866_detail::CharacterCount(kText)>(kText);
