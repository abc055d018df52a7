// The run case's writer (the format: model/run_case/run_case.h): a Scenario as the
// case text every machine reads.
#pragma once

#include <string>

#include "testbed/run/run.h"

namespace run {

// The case text for `scenario` (PCI image named `pciImage` when the scenario has a
// PCI description). Empty with `error` set when the case format cannot carry the
// scenario.
std::string RunCaseText(const Scenario& scenario, const std::string& pciImage, std::string& error);

}  // namespace run
