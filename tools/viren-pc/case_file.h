// viren-pc --case FILE: a run case (model/run_case/run_case.h) read into the settings
// viren-pc's options give, so that one piece of code sets up the run either way. The
// case's screens and mask are the DOS harness's bounds: the virtual PC keeps every
// screen, and masks the launch token it knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/viren-pc/options.h"

namespace viren_pc {

struct CaseSettings {
  std::string program;
  std::vector<uint16_t> keys;
  std::string tail;  // without length byte and 0Dh
  std::vector<ReadFaultOption> failReads;
  std::vector<uint8_t> pciImage;  // empty: no PCI BIOS
  int videoMode = -1;
  int timerMode = -1;
  long freeMemory = -1;  // bytes
};

// Reads the case file `path` (its PCI image named relative to the case file's
// folder); false with `error` set when it cannot be read or used.
bool ReadCaseFile(const std::string& path, CaseSettings& settings, std::string& error);

}  // namespace viren_pc
