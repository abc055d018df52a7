// Controller identification cases of START.DLL: a machine, a name database, keys,
// and what the menu does.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pci_e2e {

// Record texts as DATA\PCI.DAT holds them: kind line ("!w" vendor, "!e" device:
// second character minus first is 'V' or 'D'), key line, name line, CR LF each.
inline std::string Vendor(const std::string& key, const std::string& name) {
  return "!w\r\n" + key + "\r\n" + name + "\r\n";
}
inline std::string Device(const std::string& key, const std::string& name) {
  return "!e\r\n" + key + "\r\n" + name + "\r\n";
}

inline const std::string kVendorName = "Kestrelwyck Inc";
inline const std::string kDeviceName = "MORAY Pentium PCI Chipset (KWX)";

// Russian menu (the shipped INF\test.inf): the lines start at column 12, line 1 on
// row 8 and line 2 on row 9; the selected line's number is red on black (04h).
constexpr int kMenuColumn = 12;
constexpr int kLine1Row = 8;
constexpr int kLine2Row = 9;
constexpr int kSelectedNumber = 0x04;

// At the last key wait `selectedRow` shows selected, the other menu line does not.
template <typename Screen>
void ExpectSelectedRow(const Screen& last, int selectedRow) {
  const int other = selectedRow == kLine1Row ? kLine2Row : kLine1Row;
  EXPECT_EQ(last.Attribute(kMenuColumn, selectedRow), kSelectedNumber);
  EXPECT_NE(last.Attribute(kMenuColumn, other), kSelectedNumber);
}

// With the database built from the full public list (Enter on line 1 each): the
// controller is named, an ordinary VGA card is not.
struct FullListCase {
  const char* pci;
  int exitCode;
};
inline const FullListCase kFullListCases[] = {{"controller.pci", 8}, {"no-controller.pci", 1}};

struct PciCase {
  const char* name;
  std::string pci;                  // a file of testbed/pci_descriptions/
  std::optional<std::string> database;  // replaces DATA\PCI.DAT; "" keeps the shipped one
  bool removeDatabase = false;
  std::string keys;  // a key script, one key wait a key
  int exitCode;
  int selectedRowAtLastWait;  // the row shown selected when the last key is read
};

inline std::vector<PciCase> Cases() {
  const std::string controller = "controller.pci";
  return {
      {"controller present: the menu starts at 8", controller, std::nullopt, false, "Enter", 8, kLine1Row},
      {"controller present: key 2 gives 9", controller, std::nullopt, false, "2", 9, kLine1Row},
      {"controller present: Down goes to 9, Enter gives 0", controller, std::nullopt, false,
       "Down,Enter", 0, kLine2Row},
      {"unknown vendor: the menu starts at 1", "no-controller.pci", std::nullopt, false, "Enter", 1,
       kLine1Row},
      {"unknown vendor: key 2 gives 2", "no-controller.pci", std::nullopt, false, "2", 2, kLine1Row},
      {"unknown vendor: Down from 1 goes to 8", "no-controller.pci", std::nullopt, false,
       "Down,Enter", 8, kLine1Row},
      {"device name with a trailing blank", controller, Vendor("4B57", kVendorName) + Device("4D52", kDeviceName + " "),
       false, "Enter", 1, kLine1Row},
      {"device listed only under a later vendor", controller,
       Vendor("4B57", kVendorName) + Vendor("1002", "ATI Technologies Inc") + Device("4D52", kDeviceName), false,
       "Enter", 1, kLine1Row},
      {"controller as other display controller (step 5)", "other-display.pci", std::nullopt, false,
       "Enter", 1, kLine1Row},
      {"no DATA\\PCI.DAT", controller, std::nullopt, true, "Enter", 1, kLine1Row},
      {"no PCI BIOS", "no-bios.pci", std::nullopt, false, "Enter", 1, kLine1Row},
  };
}

}  // namespace pci_e2e
