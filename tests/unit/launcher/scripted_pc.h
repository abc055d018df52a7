// A scripted stand-in for the platform and console calls the launch sequence makes:
// it records every call as a line of text and serves child runs from a script. A link
// seam, not the virtual PC: the point is the order of the DOS and BIOS calls around
// each child (vectors swapped, screen cleared, exec, return code) for children whose
// ends are scripted, which the virtual PC would have to run as real programs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scripted {

// How a child run ends: DOS error of the exec (0: the child ran), and the return
// code DOS reports afterwards when it ran.
struct ChildScript {
  uint16_t execError = 0;
  uint16_t returnCode = 0;
};

// What a child saw when it was started.
struct ChildRun {
  std::string program;
  std::vector<uint8_t> tail;        // the tail as handed to DOS, length byte to 0Dh
  std::map<uint8_t, uint32_t> vectors;  // the child-run vectors at the exec
};

// Fresh state: vector n holds 0xF0000000 + n, no break handlers, every child runs and
// returns 0, nothing recorded.
void Reset();
void ScriptChild(const std::string& program, ChildScript script);

// Everything the code under test did, in order: "exec NAME", "attribute N", "clear",
// "int16 AX=0305 BX=0000", "resize N", "install breaks", "remove breaks".
const std::vector<std::string>& Events();
const std::vector<ChildRun>& Runs();

uint32_t Vector(uint8_t number);
void SetVector(uint8_t number, uint32_t value);

// The values the scripted break handlers put into 1Bh and 23h.
constexpr uint32_t kBreakHandler1B = 0x1234001B;
constexpr uint32_t kBreakHandler23 = 0x12340023;

}  // namespace scripted
