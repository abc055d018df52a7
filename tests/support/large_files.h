// Settings and name-database files of several blocks, for the read-fault suites: a
// fault can then fall at the start, on a block boundary or later.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// A settings file of about `bytes` (9 KiB) whose only setting, at its end, is english.
inline std::string LargeSettings(size_t bytes = 9000) {
  std::string text;
  while (text.size() < bytes) text += "this line sets nothing; the language comes last\r\n";
  return text + "language=[english]\r\n";
}

// About 64 KiB of other vendors' records, then the controller's two records, so
// that both lookups read every block.
inline std::string LargeNameDatabase() {
  std::string text;
  for (int key = 0x1000; text.size() < 65536; ++key) {
    char record[64];
    std::snprintf(record, sizeof record, "!w\r\n%04X\r\nVendor %04X\r\n", key, key);
    text += record;
  }
  return text + "!w\r\n4B57\r\nKestrelwyck Inc\r\n!e\r\n4D52\r\nMORAY Pentium PCI Chipset (KWX)\r\n";
}

}  // namespace test_support
