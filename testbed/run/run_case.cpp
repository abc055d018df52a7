// The run case's writer.
#include "testbed/run/run_case.h"

#include "model/pci/pci_bios_model.h"
#include "model/pci/pci_description.h"
#include "model/run_case/run_case.h"
#include "testbed/run/files.h"
#include "testbed/run/keys.h"
#include "testbed/run/launch_token.h"
#include "testbed/run/run_folder.h"

namespace run {

namespace {

// Fills the digits from the right, padding with zeros and dropping whatever does not fit: Hex(5,
// 2) is "05", Hex(0x1234, 2) is "34". Callers therefore pick a width that holds the field's whole
// range.
std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

// Appends one record per line and gives up with an empty string at the first value the format
// cannot carry. A finished text starts with "target", so it is never empty, and MakeRunCase takes
// emptiness alone as failure.
std::string RunCaseText(const Scenario& scenario, const std::string& pciImage, std::string& error) {
  // DOS keeps a tail in 128 bytes of the PSP: the length byte, the characters and the closing 0Dh,
  // which leaves 126.
  if (scenario.tail.size() > 126) {
    error = "a command tail has at most 126 characters";
    return "";
  }
  if (scenario.failReads.size() > static_cast<size_t>(run_case::kMaxReadFaults)) {
    error = "the harness serves at most four read faults";
    return "";
  }
  std::vector<uint16_t> keys;
  if (!ParseKeyScript(scenario.keys, keys, error)) {
    error = "key script: " + error;
    return "";
  }
  if (keys.size() > static_cast<size_t>(run_case::kMaxKeys)) {
    error = "the harness takes at most " + std::to_string(run_case::kMaxKeys) + " keys";
    return "";
  }
  // The length counts the characters but not the 0Dh: the tail "AB" becomes "tail 02 41 42 0D".
  std::string text = "target " + scenario.program + "\r\ntail " + Hex(static_cast<unsigned>(scenario.tail.size()), 2);
  for (unsigned char byte : scenario.tail) text += " " + Hex(byte, 2);
  text += " 0D\r\n";
  // kCtrlBreak is a marker rather than a key code, so it gets a record of its own.
  for (uint16_t key : keys) text += key == kCtrlBreak ? "break\r\n" : "key " + Hex(key, 4) + "\r\n";
  if (!pciImage.empty()) text += "pci " + pciImage + "\r\n";
  for (const ReadFault& fault : scenario.failReads) {
    // Blanks separate a record's fields and a line break ends it, so a path holding either would
    // be read as something else.
    if (fault.path.empty() || fault.path.size() > static_cast<size_t>(run_case::kMaxReadFaultPath) || fault.path.find_first_of(" \t\r\n#") != std::string::npos) {
      error = "a read fault's path is 1 to 63 characters without blanks: " + fault.path;
      return "";
    }
    text += "failread " + fault.path + " " + Hex(fault.offset, 8) + " " + Hex(fault.error, 4) + "\r\n";
  }
  if (scenario.videoMode) text += "videomode " + Hex(static_cast<unsigned>(*scenario.videoMode), 2) + "\r\n";
  if (scenario.timerMode) text += "timermode " + Hex(static_cast<unsigned>(*scenario.timerMode), 2) + "\r\n";
  text += "screens " + Hex(static_cast<unsigned>(scenario.keptPages), 2) + "\r\n";
  // Counted in paragraphs of 16 bytes, rounded down: 100000 bytes give 6250, written 186A. Four
  // digits reach FFFFh paragraphs, just under 1 MiB.
  if (scenario.freeMemory) text += "hole " + Hex(*scenario.freeMemory / 16, 4) + "\r\n";
  text += "mask";
  for (unsigned char byte : run::LaunchToken()) text += " " + Hex(byte, 2);
  return text + "\r\n";
}

// Without servePci the scenario's description is not looked at and files.pciImage stays as the
// caller passed it, so pass a fresh RunCaseFiles.
bool MakeRunCase(const Scenario& scenario, bool servePci, RunCaseFiles& files, std::string& error) {
  std::string pciImage;
  if (servePci) {
    // Without a PCI description the harness would pass the calls on to the
    // machine's own BIOS; a scenario without one means no PCI BIOS at all.
    const std::string description = scenario.pciDescription.value_or("bios none\n");
    pci_model::PciDescription pci;
    if (!pci_model::ParsePciDescription(description, pci, error)) {
      error = "PCI description: " + error;
      return false;
    }
    const std::vector<uint8_t> image = pci_model::PciDescriptionImage(pci);
    if (image.size() > pci_model::kPciImageMaxBytes) {
      error = "PCI description has too many devices for the harness";
      return false;
    }
    files.pciImage.assign(image.begin(), image.end());
    // Set only once the image is built, so the case has a "pci" record only when there is an image
    // to go with it.
    pciImage = kPciImageName;
  }
  files.caseText = RunCaseText(scenario, pciImage, error);
  return !files.caseText.empty();
}

// Resolve finds an existing file whatever its letter case, so a "pci.bin" already in the folder is
// overwritten, not joined by a second file.
void WriteRunCase(const RunCaseFiles& files, const std::filesystem::path& folder, const std::string& caseName) {
  if (!files.pciImage.empty()) WriteFile(Resolve(folder, kPciImageName), files.pciImage);
  WriteFile(Resolve(folder, caseName), files.caseText);
}

}  // namespace run
