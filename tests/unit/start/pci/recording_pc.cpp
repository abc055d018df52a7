// The recording hook behind the controller detection tests: the virtual PC's PCI
// BIOS and DOS files, each platform call recorded on its way (linked with --wrap).
#include "tests/unit/start/pci/recording_pc.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/program.h"

namespace fs = std::filesystem;

namespace scripted {
namespace {

std::vector<BiosCallRecord> calls;
std::set<uint16_t> handles;
int opens;
int reads;

// The scratch folder the virtual PC takes as its current directory, for the process.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    char pattern[] = "/tmp/pci-unit-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::current_path("/tmp", ignored);
    fs::remove_all(path, ignored);
  }
};

const fs::path& Folder() {
  static const ScratchFolder folder;
  return folder.path;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The machine as testbed/pci_descriptions/README.md describes one.
std::string Description(const PciMachine& machine) {
  if (!machine.bios) return "bios none\n";
  std::string text = "bios signature " + Hex(machine.signature, 8) + "\nbios version " + Hex(machine.versionMajor, 2) +
                     " " + Hex(machine.versionMinor, 2) + "\nbios lastbus " + Hex(machine.lastBus, 2) + "\n";
  for (const PciDevice& d : machine.devices) {
    const std::string at = Hex(d.bus, 2) + ":" + Hex(d.devFn >> 3, 2) + "." + Hex(d.devFn & 7, 1);
    text += "device " + at + " class " + Hex(d.classCode, 6) + " vendor " + Hex(d.vendorId, 4) + " id " +
            Hex(d.deviceId, 4) + " rev " + Hex(d.revision, 2) + " irq " + Hex(d.interruptLine, 2);
    for (int bar = 0; bar < 6; ++bar) text += " bar" + std::to_string(bar) + " " + Hex(d.bars[bar], 8);
    text += "\n";
    for (uint8_t offset : d.failingOffsets) text += "failread " + at + " " + Hex(offset, 2) + "\n";
  }
  return text;
}

}  // namespace

void Reset() {
  fs::current_path(Folder());
  for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
  vpc::Reset();
  vpc::LoadPciDescription("");
  calls.clear();
  handles.clear();
  opens = 0;
  reads = 0;
}

void SetPciMachine(const PciMachine& machine) {
  const fs::path file = Folder() / "machine.txt";
  std::ofstream(file, std::ios::binary) << Description(machine);
  if (!vpc::LoadPciDescription(file.c_str())) std::fprintf(stderr, "the virtual PC refused the machine:\n%s", Description(machine).c_str());
  fs::remove(file);
}

const std::vector<BiosCallRecord>& BiosCalls() { return calls; }

void SetFile(const std::string& dosPath, const std::string& bytes, uint32_t failAfter) {
  std::string path = dosPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  fs::create_directories((Folder() / path).parent_path());
  std::ofstream(Folder() / path, std::ios::binary) << bytes;
  if (failAfter != UINT32_MAX) vpc::InjectReadFault(dosPath.c_str(), failAfter, 30);
}

int OpenFiles() { return static_cast<int>(handles.size()); }
int OpenCount() { return opens; }
int ReadCount() { return reads; }

}  // namespace scripted

// The recording hook: each call goes on to the virtual PC's own (the linker names
// it __real_ and sends the code under test to __wrap_).
extern "C" {
void __real__ZN8platform8BiosCallEhRNS_9RegistersE(uint8_t vector, platform::Registers& regs);
platform::DosError __real__ZN8platform11DosOpenReadEPKcRt(const char* path, uint16_t& handle);
platform::DosError __real__ZN8platform7DosReadEtPvtRt(uint16_t handle, void* buffer, uint16_t count, uint16_t& read);
platform::DosError __real__ZN8platform8DosCloseEt(uint16_t handle);
}

extern "C" {

void __wrap__ZN8platform8BiosCallEhRNS_9RegistersE(uint8_t vector, platform::Registers& regs) {
  scripted::calls.push_back({vector, regs.eax, regs.ebx, regs.ecx, regs.esi, regs.edi});
  __real__ZN8platform8BiosCallEhRNS_9RegistersE(vector, regs);
  // A BIOS leaves the upper halves as it likes: code that relies on them shows here.
  regs.ebx |= 0xABCD0000;
}

platform::DosError __wrap__ZN8platform11DosOpenReadEPKcRt(const char* path, uint16_t& handle) {
  const platform::DosError error = __real__ZN8platform11DosOpenReadEPKcRt(path, handle);
  if (error == platform::kDosOk) {
    ++scripted::opens;
    scripted::handles.insert(handle);
  }
  return error;
}

platform::DosError __wrap__ZN8platform7DosReadEtPvtRt(uint16_t handle, void* buffer, uint16_t count, uint16_t& read) {
  ++scripted::reads;
  return __real__ZN8platform7DosReadEtPvtRt(handle, buffer, count, read);
}

platform::DosError __wrap__ZN8platform8DosCloseEt(uint16_t handle) {
  const platform::DosError error = __real__ZN8platform8DosCloseEt(handle);
  if (error == platform::kDosOk) scripted::handles.erase(handle);
  return error;
}

}  // extern "C"

// The run-time's error exit, a link seam: the run-time would end the test process;
// this lets a test see the report's number.
void RunError(uint8_t number, const void*) { throw scripted::RunErrorReport{number}; }
