// The DOS line rules done plainly on a std::string, for the tests and fuzz targets
// that check a reader's lines against them.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The lines of a DOS text file: the file ends at its first Ctrl-Z or its physical
// end; a line ends at CR, and one LF right after the CR belongs to that line end;
// a line keeps its first 255 characters.
inline std::vector<std::string> DosLines(const std::string& file) {
  constexpr char kCr = '\r';
  constexpr char kLf = '\n';
  constexpr char kCtrlZ = '\x1A';
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < file.size() && file[at] != kCtrlZ) {
    std::string line;
    while (at < file.size() && file[at] != kCr && file[at] != kCtrlZ) {
      if (line.size() < 255) line += file[at];
      ++at;
    }
    if (at < file.size() && file[at] == kCr) {
      ++at;
      if (at < file.size() && file[at] == kLf) ++at;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace test_support
