// Parsing the probes' screens and the runs the launch sequence must make.
#include "tests/support/launcher_probes/probe_report.h"

#include <sstream>

namespace launcher_e2e {
namespace {

// Turns a captured text screen into a ProbeReport and supplies the runs and screen attributes a
// launch is checked against. ParseProbeScreen strips each row's padding and offers the row to
// TakeField under one key after another; the remaining functions compute or word the expectations.
// No state is kept between calls.
std::string Trimmed(const std::string& row) {
  size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? "" : row.substr(0, end + 1);
}

// The key must start the row with "=" right behind it; on a mismatch `value` stays untouched, so
// the caller can try the next key.
bool TakeField(const std::string& row, const std::string& key, std::string& value) {
  if (row.compare(0, key.size() + 1, key + "=") != 0) return false;
  value = row.substr(key.size() + 1);
  return true;
}

}  // namespace

std::optional<ProbeReport> ParseProbeScreen(const std::vector<std::string>& rows) {
  ProbeReport report;
  bool isProbe = false;
  for (const std::string& raw : rows) {
    std::string row = Trimmed(raw), value;
    if (TakeField(row, "probe", value)) {
      report.program = value;
      isProbe = true;
    } else if (TakeField(row, "tail", value)) {
      report.tail = value;
    } else if (TakeField(row, "length", value)) {
      std::istringstream in(value);
      std::string cr;
      in >> report.length >> cr;
      report.closingReturn = cr == "cr=1";
    } else if (TakeField(row, "screen", value)) {
      std::istringstream in(value);
      std::string cursor, shape;
      in >> report.screen >> cursor >> shape;
      // rfind from position 0 tests the prefix only; 7 is the length of "cursor=".
      if (cursor.rfind("cursor=", 0) == 0) report.cursor = cursor.substr(7);
      if (shape.rfind("shape=", 0) == 0) report.cursorShape = shape.substr(6);
    } else if (TakeField(row, "vectors", value)) {
      std::istringstream in(value);
      std::string entry;
      while (in >> entry) {
        // An entry such as "21:0070:1234" has 12 characters and is stored under 21h as
        // "0070:1234"; entries of another shape are passed over.
        if (entry.size() == 12 && entry[2] == ':') report.vectors[std::stoi(entry.substr(0, 2), nullptr, 16)] = entry.substr(3);
      }
    }
  }
  // Other rows may have matched by chance, so only a "probe=" row makes this a report.
  if (!isProbe) return std::nullopt;
  return report;
}

std::vector<ChildRun> ExpectedRuns(const char* virmainKeyword, bool blinkmodPresent, bool startPresent) {
  std::vector<ChildRun> runs;
  if (blinkmodPresent) runs.push_back({"BLINKMOD.DLL", "HIDE"});
  if (startPresent) runs.push_back({"START.DLL", "STANDART"});
  if (virmainKeyword != nullptr) runs.push_back({"VIRMAIN.DLL", virmainKeyword});
  if (blinkmodPresent) runs.push_back({"BLINKMOD.DLL", "STANDART"});
  return runs;
}

// The keyword matters only for BLINKMOD.DLL, which runs twice.
std::string ExpectedScreenAtStart(const std::string& program, const std::string& keyword) {
  if (program == "START.DLL" || program == "VIRMAIN.DLL") return "20/0F";
  if (program == "BLINKMOD.DLL" && keyword == "STANDART") return "20/07";
  return "";  // the first BLINKMOD.DLL finds the screen as it was
}

void PrintTo(const ProbeReport& report, std::ostream* out) {
  *out << report.program << " with tail " << report.tail << " (length " << report.length
       << (report.closingReturn ? ", 0Dh" : ", no 0Dh") << "), screen " << report.screen << ", cursor "
       << report.cursor << ", shape " << report.cursorShape << ", " << report.vectors.size() << " vectors";
}

void PrintTo(const ChildRun& run, std::ostream* out) { *out << run.program << " " << run.keyword; }

}  // namespace launcher_e2e
