// The run vocabulary's helpers and how GoogleTest prints it.
#include "testbed/run/run.h"

#include <cctype>
#include <fstream>
#include <ostream>

#include "testbed/run/files.h"
#include "testbed/run/launch_token.h"
#include "testbed/run/printable.h"

#ifndef VIREN_PCI_DESCRIPTIONS
#error "VIREN_PCI_DESCRIPTIONS must name testbed/pci_descriptions"
#endif

namespace run {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast keeps toupper defined for bytes of 80h and up.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string Page::Text(int column, int row, int length) const {
  std::string text;
  // Stops at the right edge rather than running on into the next row: 10 characters from column 78
  // give 3. The row is not checked and must be 1 to 25.
  for (int i = 0; i < length && column + i <= 80; ++i) text += static_cast<char>(Char(column + i, row));
  return text;
}

std::string Page::Row(int row) const {
  std::string text = Text(1, row, 80);
  // Only spaces are trimmed. A row of nothing but spaces has no last character to find and becomes
  // empty.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string Page::AllText() const {
  std::string text;
  // Blank rows still give their line end, so a line's place in the text is its row number.
  for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
  return text;
}

std::vector<Child> RunResult::ChildrenRunning(const std::string& program) const {
  std::vector<Child> found;
  for (const Child& child : children) {
    if (SameName(child.program, program)) found.push_back(child);
  }
  return found;
}

int NeedInFile(const std::string& path) {
  std::ifstream in(path);
  int bytes = -1;
  // A failed extraction can store 0 in `bytes`, so the stream's state decides and not the number.
  return in >> bytes ? bytes : -1;
}

std::string PciDescriptionFile(const std::string& name) {
  // A file that cannot be read gives an empty string, just as an empty file does.
  return ReadFile(std::string(VIREN_PCI_DESCRIPTIONS) + "/" + name);
}

// Masking comes first: Printable rewrites backslashes and unprintable bytes, and a token
// containing any would no longer be found.
std::string Shown(const std::string& bytes) { return Printable(MaskToken(bytes)); }

void PrintTo(const ReadFault& fault, std::ostream* out) {
  *out << fault.path << " fails after " << fault.offset << " bytes with error " << fault.error;
}

void PrintTo(const FailingSector& sector, std::ostream* out) {
  *out << "the sector of byte " << sector.offset << " of " << sector.path << " fails every read";
}

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.program << " tail \"" << Shown(s.tail) << "\" keys \"" << s.keys << "\"";
  // No description and an empty one are different scenarios: the first prints as no PCI BIOS, the
  // second as a description of 0 bytes.
  if (!s.pciDescription) {
    *out << ", no PCI BIOS";
  } else {
    *out << ", PCI description of " << s.pciDescription->size() << " bytes";
  }
  // Only the sizes are printed, since file contents may be long or binary.
  for (const auto& [path, bytes] : s.files) *out << ", file " << path << " (" << bytes.size() << " bytes)";
  for (const std::string& path : s.removed) *out << ", without " << path;
  for (const std::string& program : s.testPrograms) *out << ", test program " << program;
  for (const ReadFault& fault : s.failReads) {
    *out << ", ";
    PrintTo(fault, out);
  }
  for (const FailingSector& sector : s.failingSectors) {
    *out << ", ";
    PrintTo(sector, out);
  }
  if (s.freeMemory) *out << ", in " << *s.freeMemory << " bytes of free memory";
  // std::hex stays in force on the stream, so std::dec must follow or the timer mode and whatever
  // the caller prints next would come out in hexadecimal.
  if (s.videoMode) *out << ", video mode " << std::hex << *s.videoMode << std::dec << "h";
  if (s.timerMode) *out << ", timer in mode " << *s.timerMode;
}

std::ostream& operator<<(std::ostream& out, const Scenario& scenario) {
  // Streaming a scenario and a failing check thus show the same words.
  PrintTo(scenario, &out);
  return out;
}

void PrintTo(const Page& page, std::ostream* out) {
  *out << "page (border " << page.border << ", mode " << std::hex << page.videoMode << "h, timer " << page.timer
       << std::dec << "h";
  if (!page.program.empty()) *out << ", " << page.program;
  *out << "):\n";
  for (int row = 1; row <= 25; ++row) {
    // Blank rows are left out; the printed row number still tells where each text stands.
    const std::string text = page.Row(row);
    if (!text.empty()) *out << "  " << row << ": " << Shown(text) << "\n";
  }
}

void PrintTo(const Child& child, std::ostream* out) {
  *out << child.parent << " ran " << child.program << " \"" << Shown(child.tail) << "\"";
  // A child that could not be started has no return code to show. Otherwise the code is in
  // hexadecimal, which keeps its two bytes apart: type 1 with exit code 0 reads 100h. The -1 of a
  // child that never ended reads ffffffffh.
  if (child.execError) {
    *out << ": DOS error " << child.execError;
  } else {
    *out << ": return code " << std::hex << child.returnCode << std::dec << "h";
  }
}

// The values print as one hexadecimal number without leading zeros: segment 0070h with offset
// 0012h reads 700012.
void PrintTo(const VectorChange& change, std::ostream* out) {
  *out << "vector " << std::hex << change.number << "h " << change.before << " -> " << change.after << std::dec;
}

// A summary only: pages, log and output are left out, and vectors and children are just counted.
// The borders are listed in the order they were set.
void PrintTo(const RunResult& r, std::ostream* out) {
  if (!r.completed) *out << "incomplete run (" << r.error << "), ";
  *out << "exit code " << r.exitCode << " (termination type " << r.termination << "), " << r.keyWaits
       << " key waits, borders";
  for (int border : r.borders) *out << " " << border;
  *out << ", " << r.changedVectors.size() << " vectors changed, " << r.children.size() << " children";
}

}  // namespace run
