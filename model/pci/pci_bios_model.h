// A PCI BIOS (int 1Ah AH=B1h) served from a PCI image: the service the
// virtual PC offers and the DOS test harness emulates. Freestanding, header-only and
// free of platform calls (as page_mask.h), so that both test machines answer every
// call the same way. The register block is the caller's: any struct with 32-bit
// eax, ebx, ecx, edx, esi, edi and a carry flag (platform::Registers).
#pragma once

#include <cstdint>

namespace pci_model {

// PCI image, little-endian:
//   0 "PCIM"   4 BIOS present (0/1)   5 version major   6 version minor   7 last bus
//   8 signature (dword)   12 device count (word)
//   14 devices, in find order: bus, devfn, 256 configuration bytes, 32 bytes of
//      failing-offset bits (bit n % 8 of byte n / 8 set: a read that covers offset n fails)
constexpr uint16_t kPciImageHeaderBytes = 14;
constexpr uint16_t kPciImageDeviceBytes = 2 + 256 + 32;
constexpr uint16_t kPciImageMaxBytes = 0xFFF0;

// Where the image lives: the harness keeps it in far memory, the virtual PC in its
// shared state. `read` is only asked for bytes below `size`; the rest read as 0.
struct PciImage {
  void (*read)(const PciImage& image, uint16_t offset, void* out, uint16_t count);
  uint16_t size;
  const void* context;
};

// The steps of the calls; callers use the two functions below.
namespace pci_bios_detail {

constexpr uint8_t kSuccessful = 0x00;
constexpr uint8_t kFunctionNotSupported = 0x81;
constexpr uint8_t kDeviceNotFound = 0x86;
constexpr uint8_t kBadRegisterNumber = 0x87;

struct Header {
  uint8_t magic[4];
  uint8_t bios;
  uint8_t versionMajor;
  uint8_t versionMinor;
  uint8_t lastBus;
  uint32_t signature;
  uint16_t deviceCount;
};

// Bytes at or past the end of the image read as 0.
inline void Read(const PciImage& image, uint16_t offset, void* out, uint16_t count) {
  if (offset >= image.size || count > image.size - offset) {
    auto* bytes = static_cast<uint8_t*>(out);
    for (uint16_t i = 0; i < count; ++i) bytes[i] = 0;
    return;
  }
  image.read(image, offset, out, count);
}

inline uint8_t Byte(const PciImage& image, uint16_t offset) {
  uint8_t value = 0;
  Read(image, offset, &value, 1);
  return value;
}

inline Header ReadHeader(const PciImage& image) {
  uint8_t raw[kPciImageHeaderBytes];
  Read(image, 0, raw, kPciImageHeaderBytes);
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

inline uint16_t DeviceOffset(uint16_t index) {
  return static_cast<uint16_t>(kPciImageHeaderBytes + index * kPciImageDeviceBytes);
}

template <typename Registers>
inline void SetAh(Registers& r, uint8_t value) {
  r.eax = (r.eax & ~0xFF00u) | static_cast<uint32_t>(value) << 8;
}

template <typename Registers>
inline void Finish(Registers& r, uint8_t status) {
  SetAh(r, status);
  r.carry = status == kSuccessful ? 0 : 1;
}

// Index of the function at bus:devfn, or -1.
inline int FindFunction(const PciImage& image, const Header& header, uint8_t bus, uint8_t devfn) {
  for (uint16_t i = 0; i < header.deviceCount; ++i) {
    const uint16_t at = DeviceOffset(i);
    if (Byte(image, at) == bus && Byte(image, at + 1) == devfn) return i;
  }
  return -1;
}

template <typename Registers>
inline void ReadConfig(const PciImage& image, const Header& header, Registers& r, uint16_t width) {
  const uint8_t bus = static_cast<uint8_t>(r.ebx >> 8);
  const uint8_t devfn = static_cast<uint8_t>(r.ebx);
  const uint16_t offset = static_cast<uint16_t>(r.edi);
  const int index = FindFunction(image, header, bus, devfn);
  if (index < 0) return Finish(r, kDeviceNotFound);
  if (offset % width != 0 || offset + width > 256) return Finish(r, kBadRegisterNumber);
  const uint16_t device = DeviceOffset(static_cast<uint16_t>(index));
  uint8_t failing[32];
  Read(image, device + 2 + 256, failing, sizeof failing);
  for (uint16_t i = offset; i < offset + width; ++i) {
    if (failing[i / 8] & (1u << (i % 8))) return Finish(r, kBadRegisterNumber);
  }
  uint8_t bytes[4] = {};
  Read(image, device + 2 + offset, bytes, width);
  uint32_t value = 0;
  for (uint16_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  const uint32_t keep = width == 4 ? 0 : (width == 2 ? 0xFFFF0000u : 0xFFFFFF00u);
  r.ecx = (r.ecx & keep) | value;
  Finish(r, kSuccessful);
}

// B102h by vendor and device, B103h by class code: the N-th match in image order.
template <typename Registers>
inline void FindDevice(const PciImage& image, const Header& header, Registers& r, bool byClass) {
  uint16_t index = static_cast<uint16_t>(r.esi);
  for (uint16_t i = 0; i < header.deviceCount; ++i) {
    const uint16_t at = DeviceOffset(i);
    uint8_t config[12];
    Read(image, at + 2, config, sizeof config);
    bool match;
    if (byClass) {
      const uint32_t classCode = static_cast<uint32_t>(config[9] | config[10] << 8 | config[11] << 16);
      match = classCode == (r.ecx & 0xFFFFFF);
    } else {
      match = static_cast<uint32_t>(config[0] | config[1] << 8) == (r.edx & 0xFFFF) &&
              static_cast<uint32_t>(config[2] | config[3] << 8) == (r.ecx & 0xFFFF);
    }
    if (match && index-- == 0) {
      r.ebx = (r.ebx & ~0xFFFFu) | static_cast<uint32_t>(Byte(image, at)) << 8 | Byte(image, at + 1);
      return Finish(r, kSuccessful);
    }
  }
  Finish(r, kDeviceNotFound);
}

}  // namespace pci_bios_detail

// True when `image` has the header and as many devices as it says.
inline bool PciImageValid(const PciImage& image) {
  using namespace pci_bios_detail;
  if (image.size < kPciImageHeaderBytes) return false;
  const Header header = ReadHeader(image);
  if (header.magic[0] != 'P' || header.magic[1] != 'C' || header.magic[2] != 'I' || header.magic[3] != 'M') {
    return false;
  }
  const uint32_t devices = static_cast<uint32_t>(header.deviceCount) * kPciImageDeviceBytes;
  return kPciImageHeaderBytes + devices <= image.size;
}

// Serves one call with AH = B1h: installation check (B101h), find by device (B102h),
// find by class code (B103h) and configuration reads (B108h, B109h, B10Ah). Status
// in AH, carry set on failure. Without a BIOS in the image: carry set, registers as
// they were.
template <typename Registers>
inline void ServePciBios(const PciImage& image, Registers& r) {
  using namespace pci_bios_detail;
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

}  // namespace pci_model
