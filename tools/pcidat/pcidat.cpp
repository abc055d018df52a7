// The PCI name database builder: record format, name conversion, pci.ids parsing.
//
// Record format. Each record is three CR LF lines: kind, key, name. The reader takes
// the record kind as the code of the kind line's second character minus that of its
// first. We write the kind lines "!w" (77h - 21h = 56h, 'V', vendor) and "!e"
// (65h - 21h = 44h, 'D', device): printable, no blanks, and distinct at a glance.
//
// Names. pci.ids is UTF-8; the database is CP866. Names are converted with glibc's
// iconv transliteration in the C.UTF-8 locale ("für" becomes "fur", "²" becomes "2", "™" becomes "(TM)").
// A character that has no CP866 form even then becomes '?', as does any control
// character (a CR or Ctrl-Z would break the line structure). Names are cut to 255
// bytes, the most a line of the database holds.
#include "tools/pcidat/pcidat.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>

#include <cctype>
#include <sstream>

namespace pcidat {

namespace {

constexpr char kVendorKindLine[] = "!w";
constexpr char kDeviceKindLine[] = "!e";
constexpr size_t kMaxLine = 255;

bool IsHexKey(const std::string& text) {
  if (text.size() != 4) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string UpperKey(std::string key) {
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// One UTF-8 character to CP866 with transliteration; "?" when there is no form.
std::string ConvertCharacter(iconv_t cd, const std::string& utf8) {
  char out[16];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return "?";
  std::string converted(out, outPtr);
  // glibc writes '?' itself for some characters it cannot transliterate.
  return converted.empty() ? "?" : converted;
}

void Trim(std::string& text) {
  size_t end = text.find_last_not_of(" \t\r");
  text.erase(end == std::string::npos ? 0 : end + 1);
  size_t start = text.find_first_not_of(" \t");
  text.erase(0, start == std::string::npos ? text.size() : start);
}

}  // namespace

std::vector<NameRecord> OwnRecords() {
  return {
      {Kind::kVendor, "4B57", "Kestrelwyck Inc"},
      {Kind::kDevice, "4D52", "MORAY Pentium PCI Chipset (KWX)"},
  };
}

std::string ToDatabaseName(const std::string& utf8) {
  // glibc transliterates by the thread's LC_CTYPE; in the "C" locale it gives up.
  locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t previous = utf8Locale ? uselocale(utf8Locale) : static_cast<locale_t>(0);
  iconv_t cd = iconv_open("CP866//TRANSLIT", "UTF-8");
  std::string name;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t length = Utf8Length(c);
    if (c < 0x80) {
      name += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    } else if (cd == reinterpret_cast<iconv_t>(-1)) {
      name += '?';
    } else {
      for (char converted : ConvertCharacter(cd, utf8.substr(i, length))) {
        unsigned char b = static_cast<unsigned char>(converted);
        name += (b < 0x20 || b == 0x7F) ? '?' : converted;
      }
    }
    i += length;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  if (utf8Locale) {
    uselocale(previous);
    freelocale(utf8Locale);
  }
  if (name.size() > kMaxLine) name.resize(kMaxLine);
  return name;
}

bool ParsePciIds(const std::string& text, std::vector<NameRecord>& out, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool inVendor = false;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The class list follows the vendors and ends the part we use.
    if (line.compare(0, 2, "C ") == 0) break;
    if (line.compare(0, 2, "\t\t") == 0) continue;  // subsystem
    bool device = line[0] == '\t';
    if (device && !inVendor) {
      error = "line " + std::to_string(number) + ": device outside a vendor";
      return false;
    }
    std::string body = device ? line.substr(1) : line;
    std::string key = body.substr(0, 4);
    std::string name = body.size() > 4 ? body.substr(4) : std::string();
    Trim(name);
    if (!IsHexKey(key) || (body.size() > 4 && body[4] != ' ' && body[4] != '\t')) {
      error = "line " + std::to_string(number) + ": no four-digit hexadecimal ID";
      return false;
    }
    out.push_back({device ? Kind::kDevice : Kind::kVendor, UpperKey(key), ToDatabaseName(name)});
    inVendor = true;
  }
  return true;
}

std::string WriteDatabase(const std::vector<NameRecord>& records) {
  std::string text;
  for (const NameRecord& record : records) {
    text += record.kind == Kind::kVendor ? kVendorKindLine : kDeviceKindLine;
    text += "\r\n" + record.key + "\r\n" + record.name + "\r\n";
  }
  return text;
}

}  // namespace pcidat
