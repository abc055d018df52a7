// DOS path rules over the host file system: `\` separates components, and each
// component is matched case-insensitively against the directory's entries.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

enum class DosPathKind { kFile, kDirectory };

struct DosPathResult {
  uint16_t error;        // 0, or the DOS error an open of the path gives
  std::string hostPath;  // when error is 0: the host path, relative to `base`'s form
};

// Resolves `dosPath` relative to the host directory `base` ("." for the current
// one). The last component must be a file: a missing one gives 2, a directory 5;
// a missing or non-directory component on the way gives 3. An empty path gives 2,
// and a drive or root prefix (the PC has no other drive) gives 3.
DosPathResult ResolveDosPath(const std::string& base, const char* dosPath);

// DOS's case rule for names: ASCII letters match either case, all other bytes
// match only themselves.
bool DosNamesEqual(const std::string& a, const std::string& b);

}  // namespace vpc
