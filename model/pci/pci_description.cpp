// The PCI description reader.
#include "model/pci/pci_description.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pci_model {
namespace {

// Turns the text form of a PCI description into a PciDescription, and that into a flat byte image.
// Loading reads the whole file and hands it to the parser, which drops comments, splits each line
// into words and dispatches on the keyword. The statement helpers report failure by filling a
// problem string, which the line loop prefixes with the line number. Vendor, class, BARs and the
// like live only in the 256 configuration bytes, so setters, getters and config statements share
// them and the last write wins. A device must be listed before a config or failread line names it.
bool ParseHex(const std::string& text, size_t maxDigits, uint32_t& value) {
  // The digit limit also bounds the value: 2 digits give at most FFh and 8 just fill 32 bits, so
  // callers can narrow the result without losing bits.
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// "BB:DD.F" with device 0-1F and function 0-7.
bool ParseAddress(const std::string& text, uint8_t& bus, uint8_t& devfn) {
  size_t colon = text.find(':');
  size_t dot = text.find('.');
  // With the dot known to follow the colon, the length dot - colon - 1 below cannot wrap. "00:.0"
  // gives length 0, which ParseHex refuses as empty.
  if (colon == std::string::npos || dot == std::string::npos || dot < colon) return false;
  uint32_t b, d, f;
  // Two hex digits reach FFh, so the device needs its own range check. The order matters: d and f
  // are compared only once ParseHex has set them.
  if (!ParseHex(text.substr(0, colon), 2, b) || !ParseHex(text.substr(colon + 1, dot - colon - 1), 2, d) ||
      !ParseHex(text.substr(dot + 1), 1, f) || d > 0x1F || f > 7) {
    return false;
  }
  bus = static_cast<uint8_t>(b);
  // Five bits of device above three of function: "00:1F.3" gives 1Fh << 3 | 3 = FBh.
  devfn = static_cast<uint8_t>(d << 3 | f);
  return true;
}

// Stores the low byte first and drops bits 16 and up, which lets PutDword pass its whole value.
// The offset is not checked and must be at most 254.
void PutWord(std::array<uint8_t, 256>& config, int offset, uint32_t value) {
  config[offset] = static_cast<uint8_t>(value);
  config[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// 12345678h at offset 10h becomes 78 56 34 12 in bytes 10h to 13h.
void PutDword(std::array<uint8_t, 256>& config, int offset, uint32_t value) {
  PutWord(config, offset, value);
  PutWord(config, offset + 2, value >> 16);
}

uint32_t WordAt(const std::array<uint8_t, 256>& config, int offset) {
  return static_cast<uint32_t>(config[offset] | config[offset + 1] << 8);
}

// The pointer leads into the devices vector, so adding a device may invalidate it; use it within
// the statement that looked it up.
PciDevice* FindDevice(PciDescription& description, uint8_t bus, uint8_t devfn) {
  for (PciDevice& device : description.devices) {
    if (device.bus == bus && device.devfn == devfn) return &device;
  }
  return nullptr;
}

// A word of the file as a message quotes it: bytes other than printable ASCII as
// \xHH, so that no message sends the terminal what a file held.
std::string Shown(const std::string& word) {
  std::string shown;
  // Unsigned matters: a negative char would widen to an int that prints as more than two hex
  // digits and overflows the four characters planned for below.
  for (unsigned char c : word) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

bool IsKeyword(const std::string& word) {
  return word == "bios" || word == "device" || word == "config" || word == "failread";
}

// bios none | signature HHHHHHHH | version MM mm | lastbus BB.
void ParseBios(const std::vector<std::string>& words, PciDescription& description, std::string& problem) {
  uint32_t value = 0;
  if (words.size() == 2 && words[1] == "none") {
    description.bios = false;
  } else if (words.size() == 3 && words[1] == "signature" && ParseHex(words[2], 8, value)) {
    description.signature = value;
  } else if (words.size() == 4 && words[1] == "version") {
    uint32_t major, minor;
    // Both bytes are parsed into locals first, so a bad minor number does not leave a new major
    // one behind.
    if (!ParseHex(words[2], 2, major) || !ParseHex(words[3], 2, minor)) {
      problem = "bios version wants two hexadecimal bytes";
      return;
    }
    description.versionMajor = static_cast<uint8_t>(major);
    description.versionMinor = static_cast<uint8_t>(minor);
  } else if (words.size() == 3 && words[1] == "lastbus" && ParseHex(words[2], 2, value)) {
    // Keeps the parser from replacing this number with the highest bus among the devices.
    description.lastBusGiven = true;
    description.lastBus = static_cast<uint8_t>(value);
  } else {
    problem = "unknown or malformed bios statement";
  }
}

// One name/value field of a device statement; false when it is not one.
bool SetDeviceField(PciDevice& device, const std::string& field, const std::string& text, bool& haveClass,
                    bool& haveVendor, bool& haveId) {
  uint32_t value = 0;
  // Each branch tests name and value together, so a known name with a bad value ends in the same
  // false as an unknown name. A field given twice keeps its last value.
  if (field == "class" && ParseHex(text, 6, value)) {
    SetClassCode(device, value);
    haveClass = true;
  } else if (field == "vendor" && ParseHex(text, 4, value)) {
    SetVendorId(device, static_cast<uint16_t>(value));
    haveVendor = true;
  } else if (field == "id" && ParseHex(text, 4, value)) {
    SetDeviceId(device, static_cast<uint16_t>(value));
    haveId = true;
  } else if (field == "rev" && ParseHex(text, 2, value)) {
    SetRevision(device, static_cast<uint8_t>(value));
  } else if (field == "irq" && ParseHex(text, 2, value)) {
    SetInterruptLine(device, static_cast<uint8_t>(value));
  } else if (field.size() == 4 && field.compare(0, 3, "bar") == 0 && field[3] >= '0' && field[3] <= '5' &&
             ParseHex(text, 8, value)) {
    SetBar(device, field[3] - '0', value);
  } else {
    return false;
  }
  return true;
}

// device B:D.F class CCCCCC vendor VVVV id DDDD [rev RR] [irq II] [barN HHHHHHHH].
void ParseDevice(const std::vector<std::string>& words, uint8_t bus, uint8_t devfn, PciDescription& description,
                 std::string& problem) {
  if (FindDevice(description, bus, devfn)) {
    problem = "device " + words[1] + " is listed twice";
    return;
  }
  // The keyword and the address are two words themselves, so an even total means that every field
  // name has its value.
  if (words.size() % 2 != 0) {
    problem = "device fields come in name/value pairs";
    return;
  }
  // Filled in locally and appended only when complete, so a faulty statement adds no device.
  PciDevice device;
  device.bus = bus;
  device.devfn = devfn;
  bool haveClass = false, haveVendor = false, haveId = false;
  for (size_t i = 2; i + 1 < words.size(); i += 2) {
    if (!SetDeviceField(device, words[i], words[i + 1], haveClass, haveVendor, haveId)) {
      problem = "bad device field '" + Shown(words[i]) + " " + Shown(words[i + 1]) + "'";
      return;
    }
  }
  if (!haveClass || !haveVendor || !haveId) {
    problem = "a device needs class, vendor and id";
    return;
  }
  description.devices.push_back(device);
}

// config B:D.F OO HHHHHHHH | failread B:D.F OO, for a device listed before.
void ParseConfig(const std::vector<std::string>& words, PciDevice* device, std::string& problem) {
  const std::string& keyword = words[0];
  // Tested before the word count and offset, so an unlisted device is the problem reported even if
  // the rest is malformed too.
  if (!device) {
    problem = "device " + words[1] + " is not listed before this line";
    return;
  }
  uint32_t offset;
  // The counts include the keyword: config has address, offset and value after it, failread only
  // address and offset.
  if (words.size() != (keyword == "config" ? 4u : 3u) || !ParseHex(words[2], 2, offset)) {
    problem = "malformed " + keyword + " statement";
    return;
  }
  if (keyword == "failread") {
    // Two hex digits cannot exceed FFh, so the offset fits the 256 bits. It marks a single byte
    // and needs no alignment.
    device->failingOffsets.set(offset);
    return;
  }
  uint32_t value = 0;
  // Alignment also keeps the write inside the array: the highest offset accepted is FCh, covering
  // FCh to FFh.
  if (offset % 4 != 0 || !ParseHex(words[3], 8, value)) {
    problem = "config wants a dword-aligned offset and a dword";
    return;
  }
  // This can overwrite what the device statement set: offset 00 replaces both vendor and device
  // id, offset 08 the revision and class code.
  PutDword(device->config, static_cast<int>(offset), value);
}

// One statement; `problem` is set when it is malformed.
void ParseStatement(const std::vector<std::string>& words, PciDescription& description, std::string& problem) {
  const std::string& keyword = words[0];
  if (!IsKeyword(keyword)) {
    problem = "unknown statement '" + Shown(keyword) + "' (bios, device, config, failread)";
    return;
  }
  if (keyword == "bios") {
    ParseBios(words, description, problem);
    return;
  }
  // The address is read from words[1] below. A bios statement has none and has already gone to
  // ParseBios, which checks its own counts.
  if (words.size() < 2) {
    problem = "'" + keyword + "' wants a bus:device.function";
    return;
  }
  uint8_t bus, devfn;
  if (!ParseAddress(words[1], bus, devfn)) {
    problem = "bad bus:device.function '" + Shown(words[1]) + "'";
    return;
  }
  if (keyword == "device") {
    ParseDevice(words, bus, devfn, description, problem);
  } else {
    ParseConfig(words, FindDevice(description, bus, devfn), problem);
  }
}

}  // namespace

// Low byte first: 010203h puts 03h at 09h, 02h at 0Ah and 01h at 0Bh. Bits 24 and up are dropped.
void SetClassCode(PciDevice& device, uint32_t classCode) {
  device.config[0x09] = static_cast<uint8_t>(classCode);
  device.config[0x0A] = static_cast<uint8_t>(classCode >> 8);
  device.config[0x0B] = static_cast<uint8_t>(classCode >> 16);
}

void SetVendorId(PciDevice& device, uint16_t vendor) { PutWord(device.config, 0x00, vendor); }

void SetDeviceId(PciDevice& device, uint16_t id) { PutWord(device.config, 0x02, id); }

void SetRevision(PciDevice& device, uint8_t revision) { device.config[0x08] = revision; }

void SetInterruptLine(PciDevice& device, uint8_t line) {
  device.config[0x3C] = line;
  device.config[0x3D] = 0x01;  // INTA#
}

// BARs are four bytes apart, so bar 5 lands at 10h + 14h = 24h. The number is not checked here;
// the parser admits only 0 to 5.
void SetBar(PciDevice& device, int bar, uint32_t value) { PutDword(device.config, 0x10 + 4 * bar, value); }

uint32_t ClassCode(const PciDevice& device) {
  return static_cast<uint32_t>(device.config[0x09] | device.config[0x0A] << 8 | device.config[0x0B] << 16);
}

uint16_t VendorId(const PciDevice& device) { return static_cast<uint16_t>(WordAt(device.config, 0x00)); }

uint16_t DeviceId(const PciDevice& device) { return static_cast<uint16_t>(WordAt(device.config, 0x02)); }

uint8_t InterruptLine(const PciDevice& device) { return device.config[0x3C]; }

uint32_t Bar(const PciDevice& device, int bar) {
  const int offset = 0x10 + 4 * bar;
  return WordAt(device.config, offset) | WordAt(device.config, offset + 2) << 16;
}

const PciDevice* PciDescription::Find(uint8_t bus, uint8_t devfn) const {
  for (const PciDevice& device : devices) {
    if (device.bus == bus && device.devfn == devfn) return &device;
  }
  return nullptr;
}

bool ParsePciDescription(const std::string& text, PciDescription& out, std::string& error) {
  // Parsing fills a local description, so on failure the caller's `out` stays as it was.
  PciDescription description;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // A PCI description is text; anything else (a program, an image) is named
    // as such rather than read as statements.
    for (unsigned char c : line) {
      // This runs before comments are cut, so a control byte inside a comment fails too. Carriage
      // returns pass, and the word split below treats them as blanks, so CR LF files parse; bytes
      // from 80h up also pass.
      if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
        char byte[5];
        snprintf(byte, sizeof byte, "%02Xh", c);
        error = "line " + std::to_string(number) + ": byte " + byte + " is not text (not a PCI description)";
        return false;
      }
    }
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream wordStream(line);
    std::vector<std::string> words;
    for (std::string word; wordStream >> word;) words.push_back(word);
    if (words.empty()) continue;
    std::string problem;
    ParseStatement(words, description, problem);
    if (!problem.empty()) {
      error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
  }
  if (!description.lastBusGiven) {
    // Devices on buses 0 and 2 give 2; without devices it stays 0.
    for (const PciDevice& device : description.devices) {
      if (device.bus > description.lastBus) description.lastBus = device.bus;
    }
  }
  out = description;
  return true;
}

bool LoadPciDescription(const std::string& path, PciDescription& out, std::string& error) {
  struct stat info;
  // On Linux a folder can be opened for reading and only the reads fail, so it would pass for an
  // empty file. If stat itself fails, the open below reports the reason.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = path + ": is a folder, not a PCI description";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!ParsePciDescription(text.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// The image is laid out as pci_bios_model.h reads it.
std::vector<uint8_t> PciDescriptionImage(const PciDescription& description) {
  std::vector<uint8_t> image = {'P', 'C', 'I', 'M', static_cast<uint8_t>(description.bios ? 1 : 0),
                                description.versionMajor, description.versionMinor, description.lastBus};
  // Low byte first, like the device count after it. The header comes to 14 bytes: 8 above, 4 of
  // signature, 2 of count.
  for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(description.signature >> (8 * i)));
  image.push_back(static_cast<uint8_t>(description.devices.size()));
  image.push_back(static_cast<uint8_t>(description.devices.size() >> 8));
  // Each device takes 290 bytes: bus, devfn, 256 of configuration and 32 of failing-offset bits.
  for (const PciDevice& device : description.devices) {
    image.push_back(device.bus);
    image.push_back(device.devfn);
    image.insert(image.end(), device.config.begin(), device.config.end());
    for (int byte = 0; byte < 32; ++byte) {
      uint8_t bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        // Offset 0Ah is byte 1, bit 2, and so sets 04h in the second byte.
        if (device.failingOffsets.test(byte * 8 + bit)) bits |= static_cast<uint8_t>(1 << bit);
      }
      image.push_back(bits);
    }
  }
  return image;
}

}  // namespace pci_model
