// The run case's writer (the format: model/run_case/run_case.h): a Scenario as the
// case text every machine reads.
#pragma once

#include <filesystem>
#include <string>

#include "testbed/run/run.h"

namespace run {

// The case text for `scenario` (PCI image named `pciImage` when the scenario has a
// PCI description). Empty with `error` set when the case format cannot carry the
// scenario.
std::string RunCaseText(const Scenario& scenario, const std::string& pciImage, std::string& error);

// A run case's files: the case text and, where the case serves the PCI BIOS, the
// PCI image it names.
struct RunCaseFiles {
  std::string caseText;
  std::string pciImage;  // bytes; empty without
};
constexpr char kPciImageName[] = "PCI.BIN";

// The run case for `scenario`; with `servePci` its PCI description is carried as a
// PCI image (a scenario without one: no PCI BIOS at all). False with `error` set when
// the case format cannot carry the scenario.
bool MakeRunCase(const Scenario& scenario, bool servePci, RunCaseFiles& files, std::string& error);
// Writes the case as `caseName` and its PCI image into `folder`.
void WriteRunCase(const RunCaseFiles& files, const std::filesystem::path& folder, const std::string& caseName);

}  // namespace run
