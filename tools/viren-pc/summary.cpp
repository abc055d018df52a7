// The summary of a run.
#include "tools/viren-pc/summary.h"

#include <cstring>

#include "platform/platform.h"
#include "testbed/run/printable.h"

namespace viren_pc {
namespace {

// Puts the end of a run into words. RunSummary writes a line for each listed program, indented by
// its depth, with the tail from ShownTail and the ending from Outcome, then accounts for runs not
// listed and for the key script. Outcome also searches the page the program left, through
// RowStartingWith, which the two run-time error functions share.
constexpr int kColumns = platform::kTextColumns;
constexpr int kRows = platform::kTextRows;

const char* DosErrorName(int error) {
  switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 5: return "access denied";
    case 8: return "insufficient memory";
    case 11: return "invalid format";
    default: return "DOS error";
  }
}

std::string Plural(int count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The first row of `page` that starts with `prefix`, without its trailing blanks.
std::string RowStartingWith(const std::vector<uint8_t>& page, const std::string& prefix) {
  // A page shorter than a full screen, such as an empty one, holds no report.
  if (page.size() < platform::kTextPageBytes) return {};
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int column = 0; column < kColumns; ++column) text += static_cast<char>(page[platform::CellOffset(column, row)]);
    if (text.compare(0, prefix.size(), prefix) != 0) continue;
    // The length 2 is given because the set contains a zero byte, which would otherwise end it;
    // zero cells are trimmed like blanks.
    size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
    return text.substr(0, end + 1);
  }
  return {};
}

}  // namespace

std::string RuntimeErrorReport(const std::vector<uint8_t>& page, uint8_t code) {
  // The " at " after the number keeps code 2 from matching a report of error 200.
  return RowStartingWith(page, "Runtime error " + std::to_string(code) + " at ");
}

std::string AnyRuntimeErrorReport(const std::vector<uint8_t>& page) { return RowStartingWith(page, "Runtime error "); }

std::string ShownTail(const std::string& tail) { return run::Printable(tail); }

std::string Outcome(const vpc::ProgramRun& run) {
  // The order matters: an exit code is read only for a run that ended, was started and was not
  // killed by a signal.
  if (!run.ended) return "did not end";
  if (run.execError) return "not started (DOS error " + std::to_string(run.execError) + ", " + DosErrorName(run.execError) + ")";
  if (run.signal) return "killed by signal " + std::to_string(run.signal) + " (" + strsignal(run.signal) + ")";
  // The low byte is the exit code and the high byte the termination type: 0x0308 reads "exit code
  // 8 (termination type 3)".
  const uint8_t code = static_cast<uint8_t>(run.returnCode);
  const uint8_t type = static_cast<uint8_t>(run.returnCode >> 8);
  std::string text = "exit code " + std::to_string(code);
  if (type) text += " (termination type " + std::to_string(type) + ")";
  // A program that ends without a page of its own leaves its last words on the
  // page: its run-time error report, or the line saying it had too little memory.
  std::string report = RuntimeErrorReport(run.endPage, code);
  if (report.empty()) report = RowStartingWith(run.endPage, "Not enough memory for ");
  if (!report.empty()) text += ": " + report;
  return text;
}

std::string RunSummary(const std::vector<vpc::ProgramRun>& runs, int started, const KeyScriptState& keys,
                       const std::string& tool) {
  const std::string lead = tool + ": ";
  std::string out;
  for (const vpc::ProgramRun& run : runs) {
    std::string line = lead + std::string(2 * run.depth, ' ') + run.file;
    if (!run.tail.empty()) line += " \"" + ShownTail(run.tail) + "\"";
    // Pads to 56 characters so that the outcomes line up; a longer line just pushes its own to the
    // right.
    if (line.size() < 56) line.append(56 - line.size(), ' ');
    out += line + " " + Outcome(run) + "\n";
  }
  // With 12 started and 10 listed this adds "... and 2 more runs".
  if (started > static_cast<int>(runs.size())) {
    out += lead + "... and " + Plural(started - static_cast<int>(runs.size()), "more run") + "\n";
  }
  if (keys.interactive) return out;
  std::string line = lead + "key script: " + Plural(keys.keys, "key");
  if (keys.unread) line += ", " + std::to_string(keys.unread) + " left unread";
  // Zero means that no wait number is known; only then does the exhausted flag decide between the
  // other two endings.
  if (keys.exhaustedWait) {
    line += "; ran out at key wait " + std::to_string(keys.exhaustedWait);
    if (!keys.exhaustedProgram.empty()) line += " (" + keys.exhaustedProgram + ")";
  } else if (keys.exhausted) {
    line += "; ran out (the key wait after it was served Ctrl-Break)";
  } else {
    line += "; did not run out";
  }
  return out + line + "\n";
}

}  // namespace viren_pc
