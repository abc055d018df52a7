// A PCI BIOS served from a PCI machine image, the same service the virtual PC offers.
#include "tools/dosharness/pci_bios.h"

#include "tools/dosharness/case_format.h"

namespace dosharness {

namespace {

// Answers PCI BIOS calls from an image made of a header and a row of fixed-size device records,
// each holding bus, devfn, 256 bytes of configuration space and a 32-byte map of failing
// registers. ServePciBios decodes the header on every call, picks the service by AL and leaves the
// results in the caller's registers; image bytes come only through the read callback.
// PciImageValid has to pass first, because the services take the device count as it stands.
constexpr uint8_t kSuccessful = 0x00;
constexpr uint8_t kFunctionNotSupported = 0x81;
constexpr uint8_t kDeviceNotFound = 0x86;
constexpr uint8_t kBadRegisterNumber = 0x87;

// Filled field by field from the little-endian bytes, so padding in this struct has no bearing on
// the image's layout.
struct Header {
  uint8_t magic[4];
  uint8_t bios;
  uint8_t versionMajor;
  uint8_t versionMinor;
  uint8_t lastBus;
  uint32_t signature;
  uint16_t deviceCount;
};

uint8_t Byte(const PciImage& image, uint16_t offset) {
  uint8_t value = 0;
  image.read(image, offset, &value, 1);
  return value;
}

Header ReadHeader(const PciImage& image) {
  uint8_t raw[kPciHeaderBytes];
  image.read(image, 0, raw, kPciHeaderBytes);
  Header header;
  for (int i = 0; i < 4; ++i) header.magic[i] = raw[i];
  header.bios = raw[4];
  header.versionMajor = raw[5];
  header.versionMinor = raw[6];
  header.lastBus = raw[7];
  header.signature = static_cast<uint32_t>(raw[8]) | static_cast<uint32_t>(raw[9]) << 8 |
                     static_cast<uint32_t>(raw[10]) << 16 | static_cast<uint32_t>(raw[11]) << 24;
  header.deviceCount = static_cast<uint16_t>(raw[12] | raw[13] << 8);
  return header;
}

// The cast loses nothing once PciImageValid has passed: every record then ends within the image's
// 16-bit size.
uint16_t DeviceOffset(uint16_t index) {
  return static_cast<uint16_t>(kPciHeaderBytes + index * kPciDeviceBytes);
}

// Only bits 8 to 15 change: EAX 12345678h with 86h becomes 12348678h.
void SetAh(platform::Registers& r, uint8_t value) {
  r.eax = (r.eax & ~0xFF00u) | static_cast<uint32_t>(value) << 8;
}

void Finish(platform::Registers& r, uint8_t status) {
  SetAh(r, status);
  r.carry = status == kSuccessful ? 0 : 1;
}

// Index of the function at bus:devfn, or -1.
int FindFunction(const PciImage& image, const Header& header, uint8_t bus, uint8_t devfn) {
  // devfn is device << 3 | function, so device 2, function 1 is 11h. With duplicates the first
  // record wins.
  for (uint16_t i = 0; i < header.deviceCount; ++i) {
    const uint16_t at = DeviceOffset(i);
    if (Byte(image, at) == bus && Byte(image, at + 1) == devfn) return i;
  }
  return -1;
}

void ReadConfig(const PciImage& image, const Header& header, platform::Registers& r, uint16_t width) {
  const uint8_t bus = static_cast<uint8_t>(r.ebx >> 8);
  const uint8_t devfn = static_cast<uint8_t>(r.ebx);
  const uint16_t offset = static_cast<uint16_t>(r.edi);
  const int index = FindFunction(image, header, bus, devfn);
  if (index < 0) return Finish(r, kDeviceNotFound);
  // The sum is an int and cannot wrap. With width 4, offset 252 passes, 254 is unaligned and 256
  // is past the end.
  if (offset % width != 0 || offset + width > 256) return Finish(r, kBadRegisterNumber);
  const uint16_t device = DeviceOffset(static_cast<uint16_t>(index));
  uint8_t failing[32];
  image.read(image, device + 2 + 256, failing, sizeof failing);
  // One bit per register: 0Ah is bit 2 of byte 1. A single marked byte fails the whole read before
  // ECX changes.
  for (uint16_t i = offset; i < offset + width; ++i) {
    if (failing[i / 8] & (1u << (i % 8))) return Finish(r, kBadRegisterNumber);
  }
  uint8_t bytes[4] = {};
  image.read(image, device + 2 + offset, bytes, width);
  uint32_t value = 0;
  for (uint16_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  // Byte and word reads replace only CL or CX; a dword read replaces all of ECX.
  const uint32_t keep = width == 4 ? 0 : (width == 2 ? 0xFFFF0000u : 0xFFFFFF00u);
  r.ecx = (r.ecx & keep) | value;
  Finish(r, kSuccessful);
}

// B102h by vendor and device, B103h by class code: the N-th match in image order.
void FindDevice(const PciImage& image, const Header& header, platform::Registers& r, bool byClass) {
  uint16_t index = static_cast<uint16_t>(r.esi);
  for (uint16_t i = 0; i < header.deviceCount; ++i) {
    const uint16_t at = DeviceOffset(i);
    uint8_t config[12];
    image.read(image, at + 2, config, sizeof config);
    bool match;
    if (byClass) {
      const uint32_t classCode = static_cast<uint32_t>(config[9] | config[10] << 8 | config[11] << 16);
      match = classCode == (r.ecx & 0xFFFFFF);
    } else {
      match = static_cast<uint32_t>(config[0] | config[1] << 8) == (r.edx & 0xFFFF) &&
              static_cast<uint32_t>(config[2] | config[3] << 8) == (r.ecx & 0xFFFF);
    }
    // index goes down on matches only: with SI = 1 the first match leaves 0 and the second is
    // returned.
    if (match && index-- == 0) {
      r.ebx = (r.ebx & ~0xFFFFu) | static_cast<uint32_t>(Byte(image, at)) << 8 | Byte(image, at + 1);
      return Finish(r, kSuccessful);
    }
  }
  Finish(r, kDeviceNotFound);
}

}  // namespace

bool PciImageValid(const PciImage& image) {
  // ReadHeader fetches a full header, so the size check comes first.
  if (image.size < kPciHeaderBytes) return false;
  const Header header = ReadHeader(image);
  if (header.magic[0] != 'P' || header.magic[1] != 'C' || header.magic[2] != 'I' || header.magic[3] != 'M') {
    return false;
  }
  // Summed in 32 bits, as a 16-bit count times the record size can pass 65535 and would wrap to a
  // size that seems to fit.
  return static_cast<uint32_t>(kPciHeaderBytes) + static_cast<uint32_t>(header.deviceCount) * kPciDeviceBytes <=
         image.size;
}

void ServePciBios(const PciImage& image, platform::Registers& r) {
  const Header header = ReadHeader(image);
  if (!header.bios) {
    r.carry = 1;
    return;
  }
  switch (static_cast<uint8_t>(r.eax)) {
    case 0x01:
      r.edx = header.signature;
      r.eax = (r.eax & ~0xFFFFu) | 0x01;  // AH=0, AL: configuration mechanism 1
      r.ebx = (r.ebx & ~0xFFFFu) | static_cast<uint32_t>(header.versionMajor) << 8 | header.versionMinor;
      r.ecx = (r.ecx & ~0xFFu) | header.lastBus;
      r.carry = 0;
      break;
    case 0x02: FindDevice(image, header, r, false); break;
    case 0x03: FindDevice(image, header, r, true); break;
    case 0x08: ReadConfig(image, header, r, 1); break;
    case 0x09: ReadConfig(image, header, r, 2); break;
    case 0x0A: ReadConfig(image, header, r, 4); break;
    default: Finish(r, kFunctionNotSupported); break;
  }
}

}  // namespace dosharness
