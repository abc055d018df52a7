// Runs a program on a fresh virtual PC from the test process, which stands where
// the DOS prompt would, and reads back the trace.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/launcher_e2e/case_folder.h"
#include "tests/launcher_e2e/launcher_checks.h"

namespace launcher_e2e {

struct VpcOutcome : Outcome {
  std::vector<nlohmann::json> trace;
  std::vector<std::vector<std::string>> screens;  // rows at each key wait
  uint16_t cursorShape = 0;                       // after the program ended
  std::vector<uint8_t> finalPage;                 // the text page then
};

// The tail DOS builds for `text`: length byte, characters, 0Dh.
std::vector<uint8_t> TailOf(const std::string& text);

// Runs `program` in the case folder with `tail` and eight Enter keys queued;
// `prepare` runs on the fresh PC before the exec.
VpcOutcome RunInFolder(const CaseFolder& folder, const char* program, const std::vector<uint8_t>& tail,
                       const std::function<void()>& prepare = {});

}  // namespace launcher_e2e
