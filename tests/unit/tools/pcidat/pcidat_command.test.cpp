// pcidat as a user runs it: --help, a bad command line and unusable files each
// answered with the reason and exit status 2, before anything is written.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;  // standard output
  std::string all;  // standard output and error
};

Outcome RunPcidat(const std::string& arguments, bool errorsToo = true) {
  const std::string line = std::string(PCIDAT) + " " + arguments + (errorsToo ? " 2>&1" : " 2>/dev/null");
  Outcome outcome;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.all.append(buffer, n);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(PcidatCommand, HelpGoesToStandardOutput) {
  const Outcome outcome = RunPcidat("--help", /*errorsToo=*/false);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.all.rfind("usage: pcidat [-i PCI.IDS | --own-only] -o PCI.DAT", 0), 0u) << outcome.all;
  EXPECT_NE(outcome.all.find("Exit status:"), std::string::npos);
}

TEST(PcidatCommand, WhatCannotBeUsedIsNamedAndNothingIsWritten) {
  char pattern[] = "/tmp/pcidat-command-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  const std::string out = (scratch / "PCI.DAT").string();
  std::ofstream(scratch / "prose.txt") << "Not a list of PCI IDs.\n";
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {"-x -o " + out, "pcidat: The following argument was not expected: -x"},
      {"", "pcidat: no database to write: give -o FILE"},
      {"-o", "pcidat: --output: 1 required FILE missing"},
      {"--own-only -i /usr/share/misc/pci.ids -o " + out, "--input excludes --own-only"},
      {"-i " + scratch.string() + " -o " + out, "pcidat: " + scratch.string() + " is a folder, not the PCI ID list"},
      {"-i /no/such.ids -o " + out, "pcidat: cannot read /no/such.ids (No such file or directory)"},
      {"--input=" + (scratch / "prose.txt").string() + " -o " + out, "prose.txt: line 1:"},
      {"--own-only -o " + scratch.string(), "pcidat: cannot write " + scratch.string() + ": it is a folder"},
      {"--own-only --output=/no/such/PCI.DAT", "pcidat: cannot write /no/such/PCI.DAT (No such file or directory)"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunPcidat(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments << ": " << outcome.all;
    EXPECT_NE(outcome.all.find(c.says), std::string::npos) << c.arguments << ": " << outcome.all;
    EXPECT_FALSE(fs::exists(out)) << c.arguments;
  }
  // The value after an equals sign, as after a blank.
  EXPECT_EQ(RunPcidat("--own-only --output=" + out).status, 0);
  EXPECT_GT(fs::file_size(out), 0u);
  fs::remove_all(scratch);
}

}  // namespace
