// Int 1Ah AH=B1h on the virtual PC: the image of a PCI description, or of the
// host's own devices, served by the shared PCI BIOS model.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model/pci/pci_bios_model.h"
#include "model/pci/pci_description.h"
#include "platform/host/bios.h"
#include "platform/host/process_state.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"

namespace vpc {
namespace {

void ReadImage(const pci_model::PciImage&, uint16_t offset, void* out, uint16_t count) {
  memcpy(out, Pc().pciImage + offset, count);
}

// The description's image into the shared PC; devices past the PC's room are left out.
void InstallDescription(pci_model::PciDescription description) {
  if (description.devices.size() > static_cast<size_t>(kMaxPciDevices)) description.devices.resize(kMaxPciDevices);
  const std::vector<uint8_t> image = pci_model::PciDescriptionImage(description);
  PcState& pc = Pc();
  std::copy(image.begin(), image.end(), pc.pciImage);
  pc.pciImageSize = static_cast<uint16_t>(image.size());
}

// The trace's name of a PCI BIOS function (AL).
const char* CallName(uint8_t function) {
  switch (function) {
    case 0x01: return "installation check";
    case 0x02: return "find device";
    case 0x03: return "find class";
    case 0x08: return "read config byte";
    case 0x09: return "read config word";
    case 0x0A: return "read config dword";
    default: return "other";
  }
}

}  // namespace

void PciBios(platform::Registers& r) {
  const platform::Registers in = r;
  const pci_model::PciImage image{ReadImage, Pc().pciImageSize, nullptr};
  // An empty image reads as one without a BIOS: carry set, registers untouched.
  pci_model::ServePciBios(image, r);
  if (!Tracing()) return;
  // Registers as eight hexadecimal digits, the form the PCI BIOS documents them in.
  auto hex = [](uint32_t value) {
    char text[12];
    snprintf(text, sizeof text, "%08X", value);
    return std::string(text);
  };
  Trace("pci")
      .Str("call", CallName(static_cast<uint8_t>(in.eax)))
      .Str("in_eax", hex(in.eax)).Str("in_ebx", hex(in.ebx)).Str("in_ecx", hex(in.ecx))
      .Str("in_edx", hex(in.edx)).Str("in_esi", hex(in.esi)).Str("in_edi", hex(in.edi))
      .Str("eax", hex(r.eax)).Str("ebx", hex(r.ebx)).Str("ecx", hex(r.ecx)).Str("edx", hex(r.edx))
      .Str("edi", hex(r.edi)).Num("carry", r.carry)
      .End();
}

bool LoadPciDescription(const char* path, std::string* error) {
  if (!path || !*path) {
    Pc().pciImageSize = 0;
    return true;
  }
  pci_model::PciDescription description;
  std::string problem;
  if (!pci_model::LoadPciDescription(path, description, problem)) {
    if (error) *error = problem;
    return false;
  }
  InstallDescription(std::move(description));
  return true;
}

bool LoadPciImage(const uint8_t* image, size_t size) {
  PcState& pc = Pc();
  // Devices past the PC's room are left out, as from a description.
  const size_t kept = std::min(size, sizeof pc.pciImage);
  std::copy(image, image + kept, pc.pciImage);
  pc.pciImageSize = static_cast<uint16_t>(kept);
  if (kept < size) {
    pc.pciImage[12] = static_cast<uint8_t>(kMaxPciDevices);
    pc.pciImage[13] = 0;
  }
  if (pci_model::PciImageValid({ReadImage, pc.pciImageSize, nullptr})) return true;
  pc.pciImageSize = 0;
  return false;
}

void SetPciDescription(const pci_model::PciDescription& description) { InstallDescription(description); }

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

  pci_model::PciDescription description;
  for (const std::string& name : names) {
    // "DDDD:BB:DD.F"; the PC sees domain 0 only.
    unsigned domain, bus, device, function;
    if (sscanf(name.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4 || domain != 0) continue;
    pci_model::PciDevice entry;
    entry.bus = static_cast<uint8_t>(bus);
    entry.devfn = static_cast<uint8_t>(device << 3 | function);
    // The kernel shows what it may: 64 bytes to users, all 256 to root.
    std::ifstream config(root + "/" + name + "/config", std::ios::binary);
    config.read(reinterpret_cast<char*>(entry.config.data()), entry.config.size());
    if (config.gcount() < 16) continue;
    description.devices.push_back(entry);
    if (entry.bus > description.lastBus) description.lastBus = entry.bus;
  }
  InstallDescription(std::move(description));
  return true;
}

}  // namespace vpc
