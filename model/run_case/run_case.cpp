// The run case's reader: the case text cut into lines and words in place, each line
// one statement.
#include "model/run_case/run_case.h"

namespace run_case {

namespace {

constexpr int kMaxWords = 130;  // "tail" and 129 bytes

uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0xFF;
}

bool ParseHex(const char* word, uint32_t& value) {
  value = 0;
  int digits = 0;
  for (; *word != 0; ++word, ++digits) {
    const uint8_t v = HexValue(*word);
    if (v == 0xFF || digits == 8) return false;
    value = value << 4 | v;
  }
  return digits > 0;
}

bool Same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

bool Copy(const char* word, char* into, int most) {
  int n = 0;
  for (; word[n] != 0; ++n) {
    if (n == most) return false;
    into[n] = word[n];
  }
  into[n] = 0;
  return n > 0;
}

// One statement: its keyword, the words after it and their values as numbers.
struct Statement {
  const char* keyword;
  const char* words[kMaxWords - 1];
  uint32_t numbers[kMaxWords - 1];
  int count;     // words after the keyword
  bool numeric;  // every word after the keyword a hexadecimal number
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Cuts the line at `at` into `statement`'s words; `at` moves past the line. False
// when the line has too many words; an empty line leaves the keyword null.
bool CutLine(char* text, uint16_t length, uint16_t& at, Statement& statement) {
  const char* words[kMaxWords];
  int count = 0;
  while (at < length && !IsLineEnd(text[at])) {
    while (at < length && IsBlank(text[at])) text[at++] = 0;
    if (at >= length || IsLineEnd(text[at])) break;
    if (text[at] == '#') {
      while (at < length && !IsLineEnd(text[at])) text[at++] = 0;
      break;
    }
    if (count == kMaxWords) return false;
    words[count++] = &text[at];
    while (at < length && !IsBlank(text[at]) && !IsLineEnd(text[at])) ++at;
  }
  while (at < length && IsLineEnd(text[at])) text[at++] = 0;
  statement.keyword = count > 0 ? words[0] : nullptr;
  statement.count = count > 0 ? count - 1 : 0;
  statement.numeric = true;
  for (int i = 0; i < statement.count; ++i) {
    statement.words[i] = words[i + 1];
    if (!ParseHex(words[i + 1], statement.numbers[i])) statement.numeric = false;
  }
  return true;
}

// A statement of bytes (tail, mask): 1 to `most` of them into `into`.
bool Bytes(const Statement& s, uint8_t* into, int most) {
  if (!s.numeric || s.count < 1 || s.count > most) return false;
  for (int i = 0; i < s.count; ++i) {
    if (s.numbers[i] > 0xFF) return false;
    into[i] = static_cast<uint8_t>(s.numbers[i]);
  }
  return true;
}

// A statement of one number up to `most`.
bool Number(const Statement& s, uint32_t most) { return s.numeric && s.count == 1 && s.numbers[0] <= most; }

bool AddKey(Case& into, uint16_t key, bool isBreak) {
  if (into.keyCount == kMaxKeys) return false;
  into.keys[into.keyCount++] = {key, isBreak};
  return true;
}

bool AddReadFault(const Statement& s, Case& into) {
  uint32_t offset = 0;
  uint32_t error = 0;
  if (s.count < 2 || s.count > 3 || into.readFaultCount == kMaxReadFaults) return false;
  if (!ParseHex(s.words[1], offset)) return false;
  if (s.count == 3 && (!ParseHex(s.words[2], error) || error > 0xFFFF)) return false;
  ReadFault& fault = into.readFaults[into.readFaultCount];
  if (!Copy(s.words[0], fault.path, kMaxReadFaultPath)) return false;
  fault.offset = offset;
  fault.error = error == 0 ? kDefaultReadFaultError : static_cast<uint16_t>(error);
  ++into.readFaultCount;
  return true;
}

// Applies one statement; returns what is wrong with it, or null.
const char* Apply(const Statement& s, Case& into) {
  const char* keyword = s.keyword;
  if (Same(keyword, "target")) {
    if (s.count != 1 || !Copy(s.words[0], into.target, kMaxFileName)) return "bad target";
  } else if (Same(keyword, "pci")) {
    if (s.count != 1 || !Copy(s.words[0], into.pciImage, kMaxFileName)) return "bad pci";
  } else if (Same(keyword, "tail")) {
    if (!Bytes(s, into.tail, sizeof into.tail)) return "bad tail";
  } else if (Same(keyword, "mask")) {
    if (!Bytes(s, into.mask, kMaxMaskBytes)) return "bad mask";
    into.maskLength = s.count;
  } else if (Same(keyword, "key")) {
    if (!Number(s, 0xFFFF)) return "bad key";
    if (!AddKey(into, static_cast<uint16_t>(s.numbers[0]), false)) return "too many keys";
  } else if (Same(keyword, "break")) {
    if (s.count != 0) return "bad break";
    if (!AddKey(into, 0, true)) return "too many keys";
  } else if (Same(keyword, "failread")) {
    if (!AddReadFault(s, into)) return "bad failread";
  } else if (Same(keyword, "videomode")) {
    if (!Number(s, 0xFF)) return "bad videomode";
    into.videoModeGiven = true;
    into.videoMode = static_cast<uint8_t>(s.numbers[0]);
  } else if (Same(keyword, "timermode")) {
    if (!Number(s, kMaxTimerMode)) return "bad timermode";
    into.timerModeGiven = true;
    into.timerMode = static_cast<uint8_t>(s.numbers[0]);
  } else if (Same(keyword, "hole")) {
    if (!Number(s, kMaxHoleParagraphs)) return "bad hole";
    into.holeGiven = true;
    into.holeParagraphs = static_cast<uint16_t>(s.numbers[0]);
  } else if (Same(keyword, "screens")) {
    if (!Number(s, kMaxScreens)) return "bad screens";
    into.screens = static_cast<int>(s.numbers[0]);
  } else {
    return "unknown statement";
  }
  return nullptr;
}

}  // namespace

const char* ParseCase(char* text, uint16_t length, Case& into) {
  into.screens = kDefaultScreens;
  Statement statement;
  for (uint16_t at = 0; at < length;) {
    if (!CutLine(text, length, at, statement)) return "too many words on a line";
    if (statement.keyword == nullptr) continue;
    if (const char* problem = Apply(statement, into)) return problem;
  }
  if (into.target[0] == 0) return "no target";
  return nullptr;
}

}  // namespace run_case
