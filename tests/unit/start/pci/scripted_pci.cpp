// The scripted PCI BIOS and DOS files behind the controller detection tests.
#include "tests/unit/start/pci/scripted_pci.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/program.h"

namespace scripted {
namespace {

// Each of these goes into AH through Finish, and every value but zero also sets carry.
constexpr uint8_t kStatusSuccessful = 0x00;
constexpr uint8_t kStatusFunctionNotSupported = 0x81;
constexpr uint8_t kStatusBadRegisterNumber = 0x87;
constexpr uint8_t kStatusDeviceNotFound = 0x86;

// `failAfter` is a position in the file: DosRead refuses a request that would end beyond it.
struct ScriptedFile {
  std::string bytes;
  uint32_t failAfter;
};

// The handle keeps the path, not the bytes, so DosRead looks the file up again on each call.
struct OpenHandle {
  std::string path;
  uint32_t position;
};

PciMachine machine;
std::vector<BiosCallRecord> calls;
std::map<std::string, ScriptedFile> files;
std::map<uint16_t, OpenHandle> handles;
uint16_t nextHandle;
int opens;
int reads;

// The device's configuration space as a BIOS would read it.
std::vector<uint8_t> ConfigSpace(const PciDevice& device) {
  // Registers not filled in below read as zero.
  std::vector<uint8_t> space(256, 0);
  // Little-endian, lowest byte first: vendor 0x1234 puts 0x34 at offset 0 and 0x12 at offset 1.
  auto put = [&](size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) space[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0x00, device.vendorId, 2);
  put(0x02, device.deviceId, 2);
  put(0x08, device.classCode << 8 | device.revision, 4);
  for (int bar = 0; bar < 6; ++bar) put(0x10 + 4 * bar, device.bars[bar], 4);
  put(0x3C, device.interruptLine, 1);
  return space;
}

// Status in AH and carry, as a BIOS returns them; AL keeps its value.
void Finish(platform::Registers& regs, uint8_t status) {
  // Only bits 8 to 15 change, so a result put in AL before this call survives: EAX 0xB109 with
  // status 0x86 becomes 0x8609.
  regs.eax = (regs.eax & 0xFFFF00FF) | static_cast<uint32_t>(status) << 8;
  regs.carry = status != kStatusSuccessful;
}

// Takes the bus in BH, the device and function in BL and the offset in DI, the same BX layout that
// function B103h returns.
void ReadConfig(platform::Registers& regs, int bytes) {
  uint8_t bus = static_cast<uint8_t>(regs.ebx >> 8);
  uint8_t devFn = static_cast<uint8_t>(regs.ebx);
  uint16_t offset = static_cast<uint16_t>(regs.edi);
  for (const PciDevice& device : machine.devices) {
    if (device.bus != bus || device.devFn != devFn) continue;
    // The offset must be a multiple of the width and the read must end within 256 bytes.
    // `failingOffsets` is matched on the starting offset alone: with 0x10 listed, a dword read at
    // 0x10 fails but a byte read at 0x11 succeeds.
    if (offset % bytes != 0 || offset + bytes > 256 || device.failingOffsets.count(static_cast<uint8_t>(offset))) {
      Finish(regs, kStatusBadRegisterNumber);
      return;
    }
    std::vector<uint8_t> space = ConfigSpace(device);
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(space[offset + i]) << (8 * i);
    // Only CL, CX or ECX is the result; the rest of ECX keeps what came in.
    uint32_t keep = bytes == 4 ? 0 : (bytes == 2 ? 0xFFFF0000 : 0xFFFFFF00);
    // A word read of 0x8086 into ECX 0x12345678 leaves 0x12348086.
    regs.ecx = (regs.ecx & keep) | value;
    Finish(regs, kStatusSuccessful);
    return;
  }
  Finish(regs, kStatusDeviceNotFound);
}

}  // namespace

// Until SetPciMachine supplies a machine with `bios` set, every BIOS call ends in status 81h.
void Reset() {
  machine = PciMachine{};
  machine.bios = false;
  calls.clear();
  files.clear();
  handles.clear();
  nextHandle = 5;
  opens = 0;
  reads = 0;
}

void SetPciMachine(const PciMachine& m) { machine = m; }
const std::vector<BiosCallRecord>& BiosCalls() { return calls; }

void SetFile(const std::string& dosPath, const std::string& bytes, uint32_t failAfter) {
  files[dosPath] = ScriptedFile{bytes, failAfter};
}
int OpenFiles() { return static_cast<int>(handles.size()); }
int OpenCount() { return opens; }
int ReadCount() { return reads; }

}  // namespace scripted

namespace platform {

using namespace scripted;

void BiosCall(uint8_t vector, Registers& regs) {
  // Recorded before any register changes and before the checks, so refused calls are kept too,
  // with the caller's own values.
  calls.push_back({vector, regs.eax, regs.ebx, regs.ecx, regs.esi, regs.edi});
  // Upper halves come back as the BIOS leaves them: not something to rely on.
  regs.ebx |= 0xABCD0000;
  if (vector != 0x1A || (regs.eax & 0xFF00) != 0xB100 || !machine.bios) {
    Finish(regs, kStatusFunctionNotSupported);
    return;
  }
  switch (regs.eax & 0xFFFF) {
    case 0xB101:
      regs.edx = machine.signature;
      regs.ebx = (regs.ebx & 0xFFFF0000) | machine.versionMajor << 8 | machine.versionMinor;
      regs.ecx = (regs.ecx & 0xFFFFFF00) | machine.lastBus;
      regs.eax = (regs.eax & 0xFFFFFF00) | 0x01;  // AL: configuration mechanism 1
      Finish(regs, kStatusSuccessful);
      return;
    case 0xB103: {
      uint16_t index = static_cast<uint16_t>(regs.esi);
      for (const PciDevice& device : machine.devices) {
        if (device.classCode != (regs.ecx & 0xFFFFFF)) continue;
        // The post-decrement skips earlier matches: with SI = 1 the first match lowers the index
        // to 0 and the second is returned, in the order of `machine.devices`.
        if (index-- != 0) continue;
        regs.ebx = (regs.ebx & 0xFFFF0000) | device.bus << 8 | device.devFn;
        Finish(regs, kStatusSuccessful);
        return;
      }
      Finish(regs, kStatusDeviceNotFound);
      return;
    }
    case 0xB108: ReadConfig(regs, 1); return;
    case 0xB109: ReadConfig(regs, 2); return;
    case 0xB10A: ReadConfig(regs, 4); return;
    default: Finish(regs, kStatusFunctionNotSupported); return;
  }
}

DosError DosOpenRead(const char* path, uint16_t& handle) {
  auto file = files.find(path);
  if (file == files.end()) return 2;  // file not found
  handle = nextHandle++;
  handles[handle] = OpenHandle{path, 0};
  ++opens;
  return kDosOk;
}

DosError DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& read) {
  // Counted before the checks, so failed reads are included.
  ++reads;
  auto open = handles.find(handle);
  if (open == handles.end()) return 6;  // invalid handle
  const ScriptedFile& file = files[open->second.path];
  uint32_t position = open->second.position;
  // The requested count decides, not the bytes left: at position 90 with a limit of 100, asking
  // for 20 fails, and neither buffer nor position changes.
  if (position + count > file.failAfter) return 30;  // read fault
  // At the end of the file this is 0, and the read succeeds with a count of zero.
  uint32_t available = position < file.bytes.size() ? static_cast<uint32_t>(file.bytes.size() - position) : 0;
  read = static_cast<uint16_t>(count < available ? count : available);
  std::memcpy(buffer, file.bytes.data() + position, read);
  open->second.position += read;
  return kDosOk;
}

// Closing a handle twice gives error 6 the second time, since the first close erased it.
DosError DosClose(uint16_t handle) { return handles.erase(handle) ? kDosOk : 6; }

}  // namespace platform

void RunError(uint8_t number, const void*) { throw scripted::RunErrorReport{number}; }
