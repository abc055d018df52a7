// The text screen and the settings file on every machine: SCRSET.COM
// (tests/support/probes) reads a few settings files and paints boxes and texts; its
// page at the key wait, cell by cell.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cp866.h"
#include "tests/support/e2e.h"

namespace {

// A run of cells: full blocks take `fill`, every other character `attribute`.
struct CellRun {
  int column, row;
  std::string text;  // UTF-8
  uint8_t fill;
  uint8_t attribute;
};

// What SCRSET.COM paints besides the settings: boxes of styles 1, 2 and 0, the
// degenerate ones, a fill past the page end and texts past column 80 and the page.
const std::vector<CellRun> kBoxesAndTexts = {
    {10, 5, "█┌───────┐█", 0x03, 0x31}, {10, 6, "█│███████│█", 0x03, 0x31},
    {10, 7, "█│███████│█", 0x03, 0x31}, {10, 8, "█└───────┘█", 0x03, 0x31},
    {30, 5, "█╔══╗█", 0x01, 0x1F},      {30, 6, "█║██║█", 0x01, 0x1F},
    {30, 7, "█║██║█", 0x01, 0x1F},      {30, 8, "█╚══╝█", 0x01, 0x1F},
    {40, 5, "███", 0xCE, 0},             {40, 6, "███", 0xCE, 0},
    {50, 5, "█└───────┘█", 0x03, 0x31},  // bottom = top
    {65, 5, "█┐█", 0x03, 0x31},          // right = left + 2
    {65, 6, "█│█", 0x03, 0x31},          {65, 7, "█│█", 0x03, 0x31},
    {65, 8, "█┘█", 0x03, 0x31},
    {1, 25, "█", 0x2A, 0},               // rows 26 to 255 lie past the page
    {75, 3, "ABCDEF", 0, 0x4E},          {1, 4, "GHIJ", 0, 0x4E},
    {79, 25, "WX", 0, 0x4E},             // "YZ" lies past the page
};

using Page = std::array<uint8_t, 4000>;

void Paint(Page& page, const CellRun& run) {
  std::string cells = test_support::Cp866(run.text);
  int index = (run.row - 1) * 80 + run.column - 1;
  for (unsigned char c : cells) {
    page[index * 2] = c;
    page[index * 2 + 1] = c == 219 ? run.fill : run.attribute;
    ++index;
  }
}

struct SettingsCase {
  const char* name;
  std::optional<std::string> file;  // INF\test.inf; none: no file
  bool directory;                   // a directory in the file's place
  std::string language;
  int chtimer1, chtimer2;
};

const SettingsCase kCases[] = {
    {"mixed keys",
     "xx language=[english]\r\nchtimer1=[ 250]\r\nchtimer2=[$12C]\r\nchtimer2=[abc]\r\n", false,
     "english", 250, 300},
    {"LF-only lines and a Ctrl-Z",
     "chtimer1=[250]\nlanguage=[dos]\n\r\nchtimer2=[400]\r\n\x1A" "chtimer1=[999]\r\n", false, "dos",
     300, 400},
    {"no settings file", std::nullopt, false, "russian", 300, 500},
    {"directory in the file's place", std::nullopt, true, "russian", 300, 500},
};

class ScreenAndSettings : public run::OnEveryMachine {};

TEST_P(ScreenAndSettings, PageAtTheKeyWait) {
  auto scenarioOf = [](const SettingsCase& c) {
    run::Scenario scenario;
    scenario.program = "SCRSET.COM";
    scenario.testPrograms = {"SCRSET.COM"};
    scenario.keys = "Enter";
    // The distribution's own settings file goes, so that each case brings its own.
    scenario.removed = {"INF\\test.inf"};
    if (c.file) scenario.files["INF\\test.inf"] = *c.file;
    if (c.directory) scenario.files["INF\\TEST.INF\\X"] = "";
    return scenario;
  };
  run::RunTable(machine(), kCases, scenarioOf, [](const SettingsCase& c, const run::RunResult& result) {
    ASSERT_EQ(result.waits.size(), 1u);
    EXPECT_EQ(result.exitCode, 0x0D);

    Page expected;
    for (int i = 0; i < 2000; ++i) {
      expected[i * 2] = ' ';
      expected[i * 2 + 1] = 0x07;
    }
    Paint(expected, {1, 1, c.language, 0, 0x1F});
    Paint(expected, {1, 2, std::to_string(c.chtimer1), 0, 0x07});
    Paint(expected, {11, 2, std::to_string(c.chtimer2), 0, 0x07});
    for (const CellRun& r : kBoxesAndTexts) Paint(expected, r);

    const Page& actual = result.waits[0].cells;
    int differing = 0;
    for (int i = 0; i < 2000; ++i) {
      if (expected[i * 2] == actual[i * 2] && expected[i * 2 + 1] == actual[i * 2 + 1]) continue;
      if (++differing > 12) continue;
      ADD_FAILURE() << "cell (" << i % 80 + 1 << "," << i / 80 + 1 << "): expected "
                    << int(expected[i * 2]) << "/" << std::hex << int(expected[i * 2 + 1]) << "h, got "
                    << std::dec << int(actual[i * 2]) << "/" << std::hex << int(actual[i * 2 + 1]) << "h";
    }
    EXPECT_EQ(differing, 0) << "cells that differ";
  });
}

VIREN_ON_EVERY_MACHINE(ScreenAndSettings);

}  // namespace
