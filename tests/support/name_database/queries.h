// The lookups the name-database differential tests make on every generated file, and
// the digest a DOS probe shows for each answer. Freestanding: the probe includes it.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace name_database {

// Texts as plain C strings, so that the tables are constant data.
struct VendorQuery {
  const char* kind;
  const char* vendorKey;
  uint8_t filter;
};

struct DeviceQuery {
  const char* kind;
  const char* deviceKey;
  const char* vendorKey;
  const char* vendorName;
  uint8_t filter;
};

// A query's text as a short string view.
inline StringView View(const char* text) {
  uint8_t length = 0;
  while (text[length] != 0) ++length;
  return StringView(reinterpret_cast<const uint8_t*>(text), length);
}

// 255 'N's: the name a vendor record of a longer 'N' name line is read as.
inline constexpr char kLongVendorName[] =
    "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"
    "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"
    "NNNNNNNNNNNNNNN";
static_assert(sizeof kLongVendorName - 1 == 255);

inline constexpr VendorQuery kVendorQueries[] = {
    {"V", "4B57", ' '},   // the controller's vendor, as IdentifyController asks
    {"V", "4B57", 'K'},   // with a filter character
    {"V", "1234", ' '},   // another vendor
    {"V", "ABCD", ' '},   // the vendor of the long name
    {"D", "4D52", ' '},   // device records through the vendor lookup
    {"VV", "4B57", ' '},  // a kind argument of two characters matches nothing
};

inline constexpr DeviceQuery kDeviceQueries[] = {
    {"D", "4D52", "4B57", "Kestrelwyck Inc", ' '},  // as IdentifyController asks
    {"D", "4D52", "4B57", "Kestrelwyck Inc", 'M'},  // with a filter character
    {"D", "0001", "4B57", "Kestrelwyck Inc", ' '},  // a device listed under several vendors
    {"D", "4D52", "4B57", "Kestrelwyck In", ' '},   // a vendor name one character short
    {"D", "0001", "1234", "Other Vendor", ' '},     // another vendor's device
    {"D", "4D52", "ABCD", kLongVendorName, ' '},    // under the vendor of the long name
    {"DD", "4D52", "4B57", "Kestrelwyck Inc", ' '}, // a kind argument of two characters
};

inline constexpr int kVendorQueryCount = sizeof kVendorQueries / sizeof kVendorQueries[0];
inline constexpr int kDeviceQueryCount = sizeof kDeviceQueries / sizeof kDeviceQueries[0];
inline constexpr int kQueryCount = kVendorQueryCount + kDeviceQueryCount;

// An answer as the probe shows it: its length and its CRC-16 (CCITT, initial FFFFh)
// as six upper-case hexadecimal digits.
inline void Digest(StringView answer, uint8_t (&digits)[6]) {
  uint16_t crc = 0xFFFF;
  for (uint16_t i = 1; i <= answer.Length(); ++i) {
    crc = static_cast<uint16_t>(crc ^ answer.At(static_cast<uint8_t>(i)) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
  }
  const uint32_t value = static_cast<uint32_t>(answer.Length()) << 16 | crc;
  for (int i = 0; i < 6; ++i) digits[i] = static_cast<uint8_t>("0123456789ABCDEF"[value >> (20 - 4 * i) & 0xF]);
}

// The probe's screen: one row per file, the queries' digests side by side from
// column 1, vendor queries first; a page of 25 files at each key wait.
inline constexpr int kFilesPerPage = 25;
inline constexpr int kDigestWidth = 6;
static_assert(kQueryCount * kDigestWidth <= 80, "one file's digests fit one row");

}  // namespace name_database
