// Command-line values that viren-pc and dos-run read alike.
#include "tools/viren-pc/options.h"

#include <cctype>
#include <cstdlib>

#include "common/identity.h"

namespace viren_pc {

// Turns option texts into values. ParseReadFault takes its numbers through ParseNumber, which
// wants a leading digit because strtoul alone would accept blanks and signs. TailOf has
// UnescapeTail resolve the escapes first and then puts the launch token in place of its words.
bool ParseNumber(const std::string& text, unsigned long& value) {
  if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  value = strtoul(text.c_str(), &end, 0);
  return end && *end == 0;
}

std::string UnescapeTail(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      // Steps over the second backslash, so "\\x41" gives the text \x41 and not the letter A.
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               isxdigit(static_cast<unsigned char>(text[i + 2])) && isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string TailOf(const std::string& text) {
  const ShortString token = SystemIdentityText(1);
  const std::string tokenText(reinterpret_cast<const char*>(token.Chars()), token.Length());
  std::string tail = UnescapeTail(text);
  // Goes on searching behind the inserted token, so the token's own text is never replaced.
  for (size_t at = tail.find(kLaunchTokenWords); at != std::string::npos;
       at = tail.find(kLaunchTokenWords, at + tokenText.size())) {
    tail.replace(at, kLaunchTokenWords.size(), tokenText);
  }
  return tail;
}

bool ParseReadFault(const std::string& text, ReadFaultOption& fault) {
  const size_t first = text.find(':');
  if (first == std::string::npos || first == 0) return false;
  const size_t second = text.find(':', first + 1);
  unsigned long offset = 0;
  // Stands when the text has no second colon: "A.DAT:0x10" means offset 16, error 30.
  unsigned long error = 30;
  // Without a second colon the count is huge, and substr takes the rest of the text.
  if (!ParseNumber(text.substr(first + 1, second - first - 1), offset) || offset > 0xFFFFFFFFul) return false;
  if (second != std::string::npos && (!ParseNumber(text.substr(second + 1), error) || error > 0xFFFF)) return false;
  fault.path = text.substr(0, first);
  fault.offset = static_cast<uint32_t>(offset);
  fault.error = static_cast<uint16_t>(error);
  return true;
}

}  // namespace viren_pc
