// The build's launch token from its hexadecimal form, baked in at configure time.
#include "testbed/run/launch_token.h"

#ifndef VIREN_LAUNCH_TOKEN_HEX
#error "VIREN_LAUNCH_TOKEN_HEX must hold the build's launch token in hexadecimal"
#endif

namespace run {

const std::string& LaunchToken() {
  static const std::string token = [] {
    const std::string hex = VIREN_LAUNCH_TOKEN_HEX;
    std::string bytes;
    // Each pair of digits makes one byte. The work is done once, on the first call, and later
    // calls return the same string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  }();
  return token;
}

std::string MaskToken(std::string text) {
  const std::string& token = LaunchToken();
  // The search resumes behind the inserted marker, so replaced text is not scanned again.
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + kTokenMarker.size())) {
    text.replace(at, token.size(), kTokenMarker);
  }
  return text;
}

}  // namespace run
