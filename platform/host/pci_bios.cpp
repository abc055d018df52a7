// Int 1Ah AH=B1h: a PCI BIOS over the devices of a machine description or the host.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/bios.h"
#include "platform/host/machine.h"
#include "tools/pcimachine/pci_machine.h"
#include "platform/host/virtual_pc.h"

namespace vpc {
namespace {

constexpr uint8_t kSuccessful = 0x00;
constexpr uint8_t kFunctionNotSupported = 0x81;
constexpr uint8_t kDeviceNotFound = 0x86;
constexpr uint8_t kBadRegisterNumber = 0x87;

void SetAh(platform::Registers& r, uint8_t value) { r.eax = (r.eax & ~0xFF00u) | static_cast<uint32_t>(value) << 8; }

void Finish(platform::Registers& r, uint8_t status) {
  SetAh(r, status);
  r.carry = status == kSuccessful ? 0 : 1;
}

const PciDeviceState* FindFunction(const PcState& pc, uint8_t bus, uint8_t devfn) {
  for (int i = 0; i < pc.pciDeviceCount; ++i) {
    if (pc.pciDevices[i].bus == bus && pc.pciDevices[i].devfn == devfn) return &pc.pciDevices[i];
  }
  return nullptr;
}

bool ReadFails(const PciDeviceState& device, unsigned offset, unsigned width) {
  for (unsigned i = offset; i < offset + width; ++i) {
    if (device.failingOffsets[i / 8] & (1u << (i % 8))) return true;
  }
  return false;
}

void ReadConfig(const PcState& pc, platform::Registers& r, unsigned width) {
  uint8_t bus = static_cast<uint8_t>(r.ebx >> 8);
  uint8_t devfn = static_cast<uint8_t>(r.ebx);
  unsigned offset = r.edi & 0xFFFF;
  const PciDeviceState* device = FindFunction(pc, bus, devfn);
  if (!device) return Finish(r, kDeviceNotFound);
  if (offset % width != 0 || offset + width > 256) return Finish(r, kBadRegisterNumber);
  if (ReadFails(*device, offset, width)) return Finish(r, kBadRegisterNumber);
  uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= static_cast<uint32_t>(device->config[offset + i]) << (8 * i);
  uint32_t keep = width == 4 ? 0 : (width == 2 ? 0xFFFF0000u : 0xFFFFFF00u);
  r.ecx = (r.ecx & keep) | value;
  Finish(r, kSuccessful);
}

// B102h by vendor and device, B103h by class code: the N-th match in list order.
void FindDevice(const PcState& pc, platform::Registers& r, bool byClass) {
  unsigned index = r.esi & 0xFFFF;
  for (int i = 0; i < pc.pciDeviceCount; ++i) {
    const uint8_t* config = pc.pciDevices[i].config;
    bool match;
    if (byClass) {
      uint32_t classCode = static_cast<uint32_t>(config[0x09] | config[0x0A] << 8 | config[0x0B] << 16);
      match = classCode == (r.ecx & 0xFFFFFF);
    } else {
      match = static_cast<uint32_t>(config[0] | config[1] << 8) == (r.edx & 0xFFFF) &&
              static_cast<uint32_t>(config[2] | config[3] << 8) == (r.ecx & 0xFFFF);
    }
    if (match && index-- == 0) {
      r.ebx = (r.ebx & ~0xFFFFu) | static_cast<uint32_t>(pc.pciDevices[i].bus) << 8 | pc.pciDevices[i].devfn;
      return Finish(r, kSuccessful);
    }
  }
  Finish(r, kDeviceNotFound);
}

void InstallMachine(const PciMachine& machine) {
  PcState& pc = Pc();
  pc.pciBios = machine.bios ? 1 : 0;
  pc.pciSignature = machine.signature;
  pc.pciVersionMajor = machine.versionMajor;
  pc.pciVersionMinor = machine.versionMinor;
  pc.pciLastBus = machine.lastBus;
  pc.pciDeviceCount = 0;
  for (const PciMachineDevice& device : machine.devices) {
    if (pc.pciDeviceCount == kMaxPciDevices) break;
    PciDeviceState& slot = pc.pciDevices[pc.pciDeviceCount++];
    slot.bus = device.bus;
    slot.devfn = device.devfn;
    std::copy(device.config.begin(), device.config.end(), slot.config);
    memset(slot.failingOffsets, 0, sizeof slot.failingOffsets);
    for (int i = 0; i < 256; ++i) {
      if (device.failingOffsets.test(i)) slot.failingOffsets[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    }
  }
}

}  // namespace

void PciBios(platform::Registers& r) {
  const PcState& pc = Pc();
  // Without a PCI BIOS the service is unknown: carry set, registers untouched.
  if (!pc.pciBios) {
    r.carry = 1;
    return;
  }
  switch (static_cast<uint8_t>(r.eax)) {
    case 0x01:
      r.edx = pc.pciSignature;
      r.eax = (r.eax & ~0xFFFFu) | 0x01;  // AH=0, AL: configuration mechanism 1
      r.ebx = (r.ebx & ~0xFFFFu) | static_cast<uint32_t>(pc.pciVersionMajor) << 8 | pc.pciVersionMinor;
      r.ecx = (r.ecx & ~0xFFu) | pc.pciLastBus;
      r.carry = 0;
      break;
    case 0x02:
      FindDevice(pc, r, false);
      break;
    case 0x03:
      FindDevice(pc, r, true);
      break;
    case 0x08:
      ReadConfig(pc, r, 1);
      break;
    case 0x09:
      ReadConfig(pc, r, 2);
      break;
    case 0x0A:
      ReadConfig(pc, r, 4);
      break;
    default:
      Finish(r, kFunctionNotSupported);
      break;
  }
}

bool LoadPciMachine(const char* path) {
  if (!path || !*path) {
    Pc().pciBios = 0;
    Pc().pciDeviceCount = 0;
    return true;
  }
  PciMachine machine;
  std::string error;
  if (!::LoadPciMachine(path, machine, error)) return false;
  InstallMachine(machine);
  return true;
}

bool LoadHostPciDevices() {
  const std::string root = "/sys/bus/pci/devices";
  DIR* dir = opendir(root.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());

  PciMachine machine;
  for (const std::string& name : names) {
    // "DDDD:BB:DD.F"; the PC sees domain 0 only.
    unsigned domain, bus, device, function;
    if (sscanf(name.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4 || domain != 0) continue;
    PciMachineDevice entry;
    entry.bus = static_cast<uint8_t>(bus);
    entry.devfn = static_cast<uint8_t>(device << 3 | function);
    // The kernel shows what it may: 64 bytes to users, all 256 to root.
    std::ifstream config(root + "/" + name + "/config", std::ios::binary);
    config.read(reinterpret_cast<char*>(entry.config.data()), entry.config.size());
    if (config.gcount() < 16) continue;
    machine.devices.push_back(entry);
    if (entry.bus > machine.lastBus) machine.lastBus = entry.bus;
  }
  InstallMachine(machine);
  return true;
}

}  // namespace vpc
