// The launch token this build was configured with (VIREN_LAUNCH_TOKEN), as the tests
// expect it: taken from the build setting, not from the programs. Compared, never
// printed; traces and logs show it as kTokenMarker.
#pragma once

#include <string>

namespace run {

const std::string& LaunchToken();

// How traces, logs and printed test inputs show the exact token; a page shows its
// cells as the marker followed by '*' to the token's 40 cells.
inline const std::string kTokenMarker = "<launch token>";

// The tail the launcher hands its children before the keyword: the token and a blank.
inline std::string LauncherTail(const std::string& keyword) { return LaunchToken() + " " + keyword; }

// `text` with every exact occurrence of the token replaced by kTokenMarker.
std::string MaskToken(std::string text);

}  // namespace run
