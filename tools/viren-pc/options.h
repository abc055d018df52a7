// Command-line values that viren-pc and dos-run read alike.
#pragma once

#include <cstdint>
#include <string>

namespace viren_pc {

// A whole number, decimal or 0x-prefixed hexadecimal, with nothing after it.
bool ParseNumber(const std::string& text, unsigned long& value);

// A command tail as given on a command line: \xHH stands for any byte, \\ for a
// backslash; everything else is itself.
std::string UnescapeTail(const std::string& text);

// The words a command line writes for this build's launch token, which no document
// gives; traces and summaries show the token as the same words.
inline const std::string kLaunchTokenWords = "<launch token>";

// A --tail: UnescapeTail, with kLaunchTokenWords standing for the build's token.
std::string TailOf(const std::string& text);

// --fail-read PATH:OFFSET[:ERROR]: reads of PATH past OFFSET bytes fail with DOS
// error ERROR (30, read fault, when not given). DOS paths hold no colon.
struct ReadFaultOption {
  std::string path;
  uint32_t offset = 0;
  uint16_t error = 30;
};
bool ParseReadFault(const std::string& text, ReadFaultOption& fault);

}  // namespace viren_pc
