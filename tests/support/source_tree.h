// The repository's own scripts and data, for the suites that run or read them: the
// source tree as the suite's build names it (VIREN_SOURCE_DIR).
#pragma once

#include <string>

#ifndef VIREN_SOURCE_DIR
#error "VIREN_SOURCE_DIR must name the source tree"
#endif

namespace test_support {

// `relative` (such as "tools/make-disk") in the source tree.
inline std::string SourcePath(const std::string& relative) { return std::string(VIREN_SOURCE_DIR) + "/" + relative; }

}  // namespace test_support
