// Short strings: a length byte followed by up to 255 characters (CP866 bytes).
//
// `BoundedString<N>` has a declared maximum of N characters: assignment cuts a
// longer text to its first N. `ShortString` is the full 255-character form.
// Positions are 1-based, as in the system's algorithms. Read-only operations take a
// `StringView`, which any short string, or a literal, becomes without copying.
#pragma once

#include <cstddef>
#include <cstdint>

class StringView {
 public:
  constexpr StringView() = default;
  constexpr StringView(const uint8_t* chars, uint8_t length) : chars_(chars), length_(length) {}
  // A literal of at most 255 bytes; texts beyond ASCII come from Cp866 (runtime/cp866.h).
  template <size_t N>
  constexpr StringView(const char (&literal)[N])
      : chars_(reinterpret_cast<const uint8_t*>(literal)), length_(static_cast<uint8_t>(N - 1)) {
    static_assert(N - 1 <= 255, "a short string holds at most 255 characters");
  }

  constexpr uint8_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr const uint8_t* Chars() const { return chars_; }
  // Character at a 1-based position; the caller keeps 1 <= position <= Length().
  constexpr uint8_t At(uint8_t position) const { return chars_[position - 1]; }

 private:
  const uint8_t* chars_ = nullptr;
  uint8_t length_ = 0;
};

// Byte-wise comparison, then by length: negative, zero or positive.
int CompareText(StringView a, StringView b);
inline bool operator==(StringView a, StringView b) { return CompareText(a, b) == 0; }
inline bool operator!=(StringView a, StringView b) { return CompareText(a, b) != 0; }

// First 1-based position of `needle` in `haystack`; 0 when it is absent, empty or
// longer than `haystack`.
uint8_t FindText(StringView needle, StringView haystack);

template <uint8_t Maximum>
class BoundedString {
  static_assert(Maximum >= 1, "a short string holds at least one character");

 public:
  static constexpr uint8_t kMaximum = Maximum;

  constexpr BoundedString() = default;
  BoundedString(const BoundedString& text) { Assign(text); }
  BoundedString(StringView text) { Assign(text); }
  template <uint8_t Other>
  BoundedString(const BoundedString<Other>& text) { Assign(text); }
  template <size_t N>
  BoundedString(const char (&literal)[N]) { Assign(StringView(literal)); }

  BoundedString& operator=(StringView text) { return Assign(text); }
  BoundedString& operator=(const BoundedString& text) { return Assign(text); }
  template <uint8_t Other>
  BoundedString& operator=(const BoundedString<Other>& text) { return Assign(text); }
  template <size_t N>
  BoundedString& operator=(const char (&literal)[N]) { return Assign(StringView(literal)); }

  operator StringView() const { return StringView(chars_, length_); }
  StringView View() const { return *this; }

  uint8_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  const uint8_t* Chars() const { return chars_; }
  uint8_t At(uint8_t position) const { return chars_[position - 1]; }
  void SetAt(uint8_t position, uint8_t c) { chars_[position - 1] = c; }

  void Clear() { length_ = 0; }

  // Copies `text`, cut to the declared maximum. Safe when `text` views this string.
  BoundedString& Assign(StringView text) {
    uint8_t length = text.Length() < Maximum ? text.Length() : Maximum;
    const uint8_t* from = text.Chars();
    if (from != chars_) {
      for (uint16_t i = 0; i < length; ++i) chars_[i] = from[i];
    }
    length_ = length;
    return *this;
  }

  // Appends one character while there is room.
  void Append(uint8_t c) {
    if (length_ < Maximum) chars_[length_++] = c;
  }
  // Appends `count` bytes from `from` while there is room.
  void Append(const uint8_t* from, uint16_t count) {
    const uint16_t room = static_cast<uint16_t>(Maximum - length_);
    if (count > room) count = room;
    __builtin_memcpy(chars_ + length_, from, count);
    length_ = static_cast<uint8_t>(length_ + count);
  }
  // Appends `text` while there is room.
  void Append(StringView text) {
    const uint8_t* from = text.Chars();
    for (uint16_t i = 0; i < text.Length() && length_ < Maximum; ++i) chars_[length_++] = from[i];
  }
  // Puts `text` in front, keeping at most the declared maximum.
  void Prepend(StringView text) {
    BoundedString joined(text);
    joined.Append(View());
    *this = joined;
  }

  // Removes `count` characters from 1-based `position`; a start beyond the end
  // changes nothing and a run past the end stops there.
  void Delete(uint8_t position, uint8_t count) {
    if (position == 0 || position > length_ || count == 0) return;
    uint8_t available = static_cast<uint8_t>(length_ - position + 1);
    if (count > available) count = available;
    for (uint16_t i = position - 1; i + count < length_; ++i) chars_[i] = chars_[i + count];
    length_ = static_cast<uint8_t>(length_ - count);
  }

 private:
  uint8_t length_ = 0;
  uint8_t chars_[Maximum] = {};
};

using ShortString = BoundedString<255>;
static_assert(sizeof(ShortString) == 256, "a short string is a length byte and 255 characters");

// `count` characters from 1-based `position`, stopping at the end of `text`.
ShortString CopyText(StringView text, uint8_t position, uint8_t count);

// `a` followed by `b`, at most 255 characters.
ShortString ConcatText(StringView a, StringView b);
