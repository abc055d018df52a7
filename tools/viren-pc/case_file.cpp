// The run case as viren-pc reads it.
#include "tools/viren-pc/case_file.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "model/run_case/run_case.h"
#include "tools/viren-pc/keys.h"

namespace viren_pc {

namespace {

// Loads a run case for viren-pc: the file is read whole, run_case::ParseCase checks and splits it,
// and ReadCaseFile copies the result into CaseSettings. Settings the case does not give keep their
// defaults there. A PCI image is a second file, read the same way.
bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

bool ReadCaseFile(const std::string& path, CaseSettings& settings, std::string& error) {
  std::string text;
  if (!ReadWhole(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  // The parser takes the length as uint16_t: 65536 bytes would reach it as length 0.
  if (text.size() > 0xFFFF) {
    error = path + " is too long for a run case";
    return false;
  }
  auto parsed = std::make_unique<run_case::Case>();
  if (const char* problem = run_case::ParseCase(text.data(), static_cast<uint16_t>(text.size()), *parsed)) {
    error = path + ": " + problem;
    return false;
  }
  const run_case::Case& c = *parsed;
  settings.program = c.target;
  for (int i = 0; i < c.keyCount; ++i) settings.keys.push_back(c.keys[i].isBreak ? kCtrlBreak : c.keys[i].key);
  // tail[0] is the length byte, so the text starts at tail[1].
  settings.tail.assign(reinterpret_cast<const char*>(c.tail + 1), c.tail[0]);
  for (int i = 0; i < c.readFaultCount; ++i) {
    settings.failReads.push_back({c.readFaults[i].path, c.readFaults[i].offset, c.readFaults[i].error});
  }
  if (c.pciImage[0] != 0) {
    // A case runs/a.case naming b.img reads runs/b.img.
    const size_t slash = path.rfind('/');
    const std::string image = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + c.pciImage;
    std::string bytes;
    if (!ReadWhole(image, bytes)) {
      error = path + ": cannot read the PCI image " + image;
      return false;
    }
    settings.pciImage.assign(bytes.begin(), bytes.end());
  }
  if (c.videoModeGiven) settings.videoMode = c.videoMode;
  if (c.timerModeGiven) settings.timerMode = c.timerMode;
  // Counted in 16-byte paragraphs: 39936 of them give 638976 bytes.
  if (c.holeGiven) settings.freeMemory = static_cast<long>(c.holeParagraphs) * 16;
  return true;
}

}  // namespace viren_pc
