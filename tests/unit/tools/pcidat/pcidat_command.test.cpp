// pcidat as a user runs it: --help, a bad command line and unusable files each
// answered with the reason and exit status 2, before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testbed/run/files.h"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::CommandResult;

// pcidat with `arguments`; its standard output, with its errors unless `errorsToo` is false.
Outcome RunPcidat(const std::string& arguments, bool errorsToo = true) {
  return test_support::RunCommand(test_support::ShellQuoted(PCIDAT) + " " + arguments + (errorsToo ? " 2>&1" : " 2>/dev/null"));
}

TEST(PcidatCommand, HelpGoesToStandardOutput) {
  const Outcome outcome = RunPcidat("--help", /*errorsToo=*/false);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output.rfind("usage: pcidat [-i PCI.IDS | --own-only] -o PCI.DAT", 0), 0u) << outcome.output;
  EXPECT_NE(outcome.output.find("Exit status:"), std::string::npos);
}

TEST(PcidatCommand, WhatCannotBeUsedIsNamedAndNothingIsWritten) {
  const fs::path scratch = run::ScratchFolder("pcidat-command");
  ASSERT_FALSE(scratch.empty());
  const std::string out = (scratch / "PCI.DAT").string();
  std::ofstream(scratch / "prose.txt") << "Not a list of PCI IDs.\n";
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {"-x -o " + out, "pcidat: unknown option -x"},
      {"", "pcidat: no database to write: give -o FILE"},
      {"-o", "pcidat: -o needs FILE"},
      {"--own-only -i /usr/share/misc/pci.ids -o " + out, "--input excludes --own-only"},
      {"-i " + scratch.string() + " -o " + out, "pcidat: --input: " + scratch.string() + " is a folder, not a file"},
      {"-i /no/such.ids -o " + out, "pcidat: --input: no file /no/such.ids"},
      {"--input=" + (scratch / "prose.txt").string() + " -o " + out, "prose.txt: line 1:"},
      {"--own-only -o " + scratch.string(), "pcidat: --output: " + scratch.string() + " is a folder, not a file"},
      {"--own-only --output=/no/such/PCI.DAT", "pcidat: cannot write /no/such/PCI.DAT (No such file or directory)"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunPcidat(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.arguments << ": " << outcome.output;
    EXPECT_FALSE(fs::exists(out)) << c.arguments;
  }
  // The value after an equals sign, as after a blank.
  EXPECT_EQ(RunPcidat("--own-only --output=" + out).status, 0);
  EXPECT_GT(fs::file_size(out), 0u);
  run::RemoveScratchFolder(scratch);
}

}  // namespace
