// A program run on the virtual PC, from the test process.
#include "tests/launcher_e2e/vpc_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"

namespace launcher_e2e {

using nlohmann::json;

// Executes a DOS program inside the test process and turns the trace it leaves into an outcome.
// TailOf builds the command tail that RunInFolder hands to DosExec. A run changes the process's
// working directory and the one virtual PC behind the vpc functions, so two runs cannot overlap in
// a process. The PC is reset and the old directory restored before the trace is parsed.
std::vector<uint8_t> TailOf(const std::string& text) {
  std::vector<uint8_t> tail{static_cast<uint8_t>(text.size())};
  tail.insert(tail.end(), text.begin(), text.end());
  tail.push_back(0x0D);
  return tail;
}

VpcOutcome RunInFolder(const CaseFolder& folder, const char* program, const std::vector<uint8_t>& tail,
                       const std::function<void()>& prepare) {
  std::string trace = folder.Path() + "/trace.jsonl";
  unlink(trace.c_str());  // the PC appends to its trace file
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(folder.Path().c_str()), 0);
  vpc::Reset();
  if (prepare) prepare();
  vpc::SetTracePath(trace.c_str());
  for (int i = 0; i < 8; ++i) vpc::PushKey(vpc::keys::kEnter);
  platform::DosError error = platform::DosExec(program, tail.data());
  VpcOutcome outcome;
  // A DOS return code is a byte, so -1 can only mean that the exec itself failed.
  outcome.exitCode = error == platform::kDosOk ? platform::DosChildReturnCode() : -1;
  outcome.cursorShape = vpc::CursorShape();
  for (uint16_t offset = 0; offset < platform::kTextPageBytes; ++offset) outcome.finalPage.push_back(platform::ReadTextPage(offset));
  vpc::Reset();
  EXPECT_EQ(chdir(here), 0);

  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // Parses without exceptions: a line that is not whole JSON is passed over and the rest still
    // count.
    json event = json::parse(line, nullptr, false);
    if (event.is_discarded()) continue;
    outcome.trace.push_back(event);
    if (event.value("ev", "") == "keywait") {
      std::vector<std::string> rows = event.at("text").get<std::vector<std::string>>();
      outcome.screens.push_back(rows);
      // A screen that is no probe report adds no entry here, so `reports` and `screens` need not
      // match by index.
      if (auto report = ParseProbeScreen(rows)) outcome.reports.push_back(*report);
    }
  }
  return outcome;
}

}  // namespace launcher_e2e
