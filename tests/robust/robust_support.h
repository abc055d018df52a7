// Helpers the reliability suites share: the launch token (compared, never printed),
// child tails as the traces show them, menu codes as two hexadecimal digits, files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/identity.h"
#include "machine/page_mask.h"

namespace robust {

inline std::string Token() {
  ShortString token = SystemIdentityText(1);
  return std::string(reinterpret_cast<const char*>(token.Chars()), token.Length());
}

// A child's tail: the launch token, one blank and `keyword`. Traces show the token
// masked.
inline bool IsLaunchTail(const std::string& tail, const std::string& keyword) {
  const size_t blank = tail.rfind(' ');
  if (blank == std::string::npos || tail.substr(blank + 1) != keyword) return false;
  const std::string first = tail.substr(0, blank);
  return first == machine::kSecretMarker || first == Token();
}

// Two upper-case hexadecimal digits, value div 16 then value mod 16.
inline std::string HexByte(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%X%X", value / 16 % 16, value % 16);
  return text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace robust
