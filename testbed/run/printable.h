// Bytes as a failing check or a log shows them: printable ASCII as it is, every other
// byte (CP866 letters, control codes) and the backslash as \xHH.
#pragma once

#include <string>

namespace run {

inline std::string Printable(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      shown += {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
    }
  }
  return shown;
}

}  // namespace run
