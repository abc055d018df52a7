// The recording hook behind the controller detection tests: the virtual PC's PCI
// BIOS and DOS files, each platform call recorded on its way by the virtual PC's
// call recorder.
#include "tests/unit/start/pci/recording_pc.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/host/call_recorder.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/program.h"
#include "testbed/run/files.h"

namespace fs = std::filesystem;

namespace recording {
namespace {

std::vector<BiosCallRecord> calls;
std::set<uint16_t> handles;
int opens;
int reads;

// The scratch folder the virtual PC takes as its current directory, for the process.
const fs::path& Folder() {
  static const run::CurrentScratchFolder folder("pci-unit");
  return folder.path();
}

// Every platform call of the code under test, counted and kept on its way.
class Recorder : public vpc::CallRecorder {
 public:
  void BeforeBiosCall(uint8_t vector, const platform::Registers& regs) override {
    calls.push_back({vector, regs.eax, regs.ebx, regs.ecx, regs.esi, regs.edi});
  }
  // A BIOS leaves the upper halves as it likes: code that relies on them shows here.
  void AfterBiosCall(uint8_t, platform::Registers& regs) override { regs.ebx |= 0xABCD0000; }
  void Opened(uint16_t handle) override {
    ++opens;
    handles.insert(handle);
  }
  void ReadCalled(uint16_t) override { ++reads; }
  void Closed(uint16_t handle) override { handles.erase(handle); }
};

Recorder recorder;

}  // namespace

void Reset() {
  fs::current_path(Folder());
  for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
  vpc::Reset();
  vpc::LoadPciDescription("");
  vpc::SetCallRecorder(&recorder);
  calls.clear();
  handles.clear();
  opens = 0;
  reads = 0;
}

const std::vector<BiosCallRecord>& BiosCalls() { return calls; }

void SetFile(const std::string& dosPath, const std::string& bytes, uint32_t failAfter) {
  std::string path = dosPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  run::WriteFile(Folder() / path, bytes);
  if (failAfter != UINT32_MAX) vpc::InjectReadFault(dosPath.c_str(), failAfter, 30);
}

int OpenFiles() { return static_cast<int>(handles.size()); }
int OpenCount() { return opens; }
int ReadCount() { return reads; }

}  // namespace recording

// The run-time's error exit, a link seam: the run-time would end the test process;
// this lets a test see the report's number.
void RunError(uint8_t number, const void*) { throw recording::RunErrorReport{number}; }
