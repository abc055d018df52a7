// What the reliability suites share: child tails as traces show them.
#pragma once

#include <string>

#include "testbed/run/launch_token.h"

namespace robust {

// A child's tail: the launch token, one blank and `keyword`. Traces show the token
// masked.
inline bool IsLaunchTail(const std::string& tail, const std::string& keyword) {
  const size_t blank = tail.rfind(' ');
  if (blank == std::string::npos || tail.substr(blank + 1) != keyword) return false;
  const std::string first = tail.substr(0, blank);
  return first == run::kTokenMarker || first == run::LaunchToken();
}

}  // namespace robust
