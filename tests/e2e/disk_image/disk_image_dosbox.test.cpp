// An installation on a disk image made by tools/make-disk, mounted in DOSBox with
// imgmount: the launcher runs from it, START.DLL reads the image's INF\test.inf and
// DATA\PCI.DAT, and VIRMAIN.DLL gets the menu code.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/dosbox/dosbox_runner.h"
#include "tools/pcimachine/pci_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = VIREN_SOURCE_DIR;

// Single quotes keep sh from splitting or expanding a path; the text must hold no single quote
// itself, which would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Masks to the low byte, so two digits and the terminator fit the buffer: 0Dh gives "0D".
std::string Hex2(unsigned value) {
  char text[4];
  snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Binary mode keeps the CR LF pairs as the caller wrote them. A file that cannot be opened leaves
// the stream failed, and the result is false.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct DiskCase {
  const char* name;
  const char* makeDiskOption;  // "" or "--hard-disk"
  // Holds the word IMAGE, which the test replaces with the image's path.
  const char* mount;           // the DOSBox line that mounts the image as `drive`
  const char* drive;
  // Must differ from `drive`, as both are mounted in the same DOSBox session.
  const char* harnessDrive;    // where the harness's own folder is mounted
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's bytes.
void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class DiskImageTest : public testing::TestWithParam<DiskCase> {
 protected:
  void SetUp() override {
    if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
    if (system("command -v mcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "mtools is not installed";
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/viren-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "harness");
    fs::create_directories(root_ / "home");
  }
  void TearDown() override {
    std::error_code ignored;
    // After a skip in SetUp root_ is still empty and there is nothing to remove. Setting
    // VIREN_DOSBOX_KEEP to any value keeps the folder for a look at its files.
    if (!root_.empty() && std::getenv("VIREN_DOSBOX_KEEP") == nullptr) fs::remove_all(root_, ignored);
  }
  // The command's exit code, or -1 if a signal ended it or it could not be started, so a
  // comparison with 0 fails for these too.
  int Shell(const std::string& command) {
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path root_;
};

TEST_P(DiskImageTest, TheLauncherRunsFromTheImage) {
  const DiskCase& c = GetParam();
  const fs::path image = root_ / "viren.img";
  const std::string dist = dosbox::DosBuildDir() + "/dist";
  // English settings: a menu in English shows that START.DLL read the image's file.
  ASSERT_TRUE(WriteFile(root_ / "test.inf", "language=[english]\r\n"));
  // The option goes in unquoted: when empty it vanishes, where '' would reach make-disk as an
  // argument of its own.
  ASSERT_EQ(Shell(kSource + "/tools/make-disk " + c.makeDiskOption + " --dist " + Quote(dist) + " --inf " +
                  Quote((root_ / "test.inf").string()) + " " + Quote(image.string()) + " >/dev/null"),
            0);
  // mtools takes a byte offset after @@: 63 sectors of 512 bytes are 32256, one track in the
  // geometry that the hard-disk case mounts with.
  const std::string partition = std::string(c.makeDiskOption).empty() ? "" : "@@32256";

  // The harness reads its case from the current directory, the image's root: a
  // machine with the system's controller, Enter in the menu, a key for VIRMAIN.DLL.
  PciMachine machine;
  std::string error;
  ASSERT_TRUE(LoadPciMachine(kSource + "/machines/demo-controller.machine", machine, error)) << error;
  const std::vector<uint8_t> pci = PciMachineImage(machine);
  ASSERT_TRUE(WriteFile(root_ / "PCI.BIN", std::string(pci.begin(), pci.end())));
  // The tail is an empty DOS command tail: length 0, then the carriage return. Each 1C0D is Enter,
  // scan code 1Ch with character 0Dh.
  std::string caseText = "target LAUNCHER.COM\r\ntail 00 0D\r\nkey 1C0D\r\nkey 1C0D\r\npci PCI.BIN\r\nmask";
  for (char byte : dosbox::LaunchToken()) caseText += " " + Hex2(static_cast<uint8_t>(byte));
  ASSERT_TRUE(WriteFile(root_ / "CASE.TXT", caseText + "\r\n"));
  ASSERT_EQ(Shell("mcopy -i " + Quote(image.string() + partition) + " " + Quote((root_ / "CASE.TXT").string()) + " " +
                  Quote((root_ / "PCI.BIN").string()) + " ::"),
            0);
  fs::copy_file(dosbox::DosBuildDir() + "/dostest/HARNESS.COM", root_ / "harness" / "HARNESS.COM");

  std::string mount = c.mount;
  // The 5 is the length of "IMAGE"; a mount line without that word would make replace throw.
  mount.replace(mount.find("IMAGE"), 5, image.string());
  // The drive change comes before the harness starts, so the image's root is the current directory
  // while HARNESS.COM is called by its full path from the other drive. The closing exit ends
  // DOSBox, which would otherwise sit at its prompt until the timeout.
  ASSERT_TRUE(WriteFile(root_ / "dosbox.conf", std::string("[sdl]\noutput=surface\n[cpu]\ncycles=fixed 20000\n"
                                                           "[mixer]\nnosound=true\n[autoexec]\n") +
                                                   "mount " + c.harnessDrive + " \"" + (root_ / "harness").string() +
                                                   "\"\n" + mount + "\n" + c.drive + ":\n" + c.harnessDrive +
                                                   ":\\HARNESS.COM\nexit\n"));
  // The dummy drivers need no display or sound device. After 60 seconds timeout stops DOSBox and
  // returns 124, which fails the assertion and shows DOSBox's output.
  ASSERT_EQ(Shell("cd " + Quote(root_.string()) + " && HOME=" + Quote((root_ / "home").string()) +
                  " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 60 dosbox -conf dosbox.conf -noconsole "
                  ">dosbox.out 2>&1"),
            0)
      << ReadFile(root_ / "dosbox.out");

  ASSERT_EQ(Shell("mcopy -n -i " + Quote(image.string() + partition) + " ::HARNESS.LOG " +
                  Quote((root_ / "HARNESS.LOG").string())),
            0)
      << "the harness wrote no log on the image";
  dosbox::DosResult result;
  ASSERT_TRUE(dosbox::ParseHarnessLog(ReadFile(root_ / "HARNESS.LOG"), result)) << result.error;
  EXPECT_FALSE(result.execFailed) << "LAUNCHER.COM did not start from the image";
  EXPECT_EQ(result.returnCode, 0) << "the launcher ends with exit code 0";
  // An assertion, not an expectation, because the checks below index screens 0 and 1.
  ASSERT_GE(result.screens.size(), 2u) << "the menu and VIRMAIN.DLL each wait for a key";
  // The English menu with the controller found (line 1 is selection 8).
  EXPECT_EQ(result.screens[0].Text(14, 8, 22), " 1. Start System VIREN");
  EXPECT_EQ(result.screens[0].Attribute(14, 8), 0x04) << "line 1 selected";
  // Enter gave 8, which the launcher handed to VIRMAIN.DLL as "08".
  bool handedOn = false;
  // Searches row by row, so the message may stand on any row but must not wrap onto the next.
  for (int row = 1; row <= 25; ++row) {
    if (result.screens[1].Text(1, row, 80).find("menu code 08.") != std::string::npos) handedOn = true;
  }
  EXPECT_TRUE(handedOn) << "VIRMAIN.DLL did not show menu code 08";
}

// The hard disk takes drive c, so the harness's folder moves to d. Its -size gives bytes per
// sector, sectors, heads and cylinders: 512 * 63 * 16 * 32 = 16515072 bytes.
INSTANTIATE_TEST_SUITE_P(
    MakeDisk, DiskImageTest,
    testing::Values(DiskCase{"Floppy", "", "imgmount a IMAGE -t floppy", "a", "c"},
                    DiskCase{"HardDisk", "--hard-disk", "imgmount c IMAGE -size 512,63,16,32", "c", "d"}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

}  // namespace
