// tools/make-disk: the images it writes (layout, file system, every file's bytes) and
// how it answers a user (relative paths, an existing image, bad arguments, files too
// large for a floppy). Runs the script from a scratch folder over a made-up
// installation, and reads the images back with mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/run/files.h"
#include "tests/support/command.h"
#include "tests/support/source_tree.h"

namespace {

namespace fs = std::filesystem;
using run::ReadFile;
using run::WriteFile;

// Drives the make-disk script as a user would, through a shell in a scratch folder, then judges
// the image by its raw bytes and by what mtools reads from it. The fixture lays out a small
// installation under dist/. DistFiles turns it into a map from image name to bytes, a test
// replaces the entries it overrides, and ExpectInstallation compares that map with the image.
// Tests of refusals look at the exit status, the message and what is left in the folder. The
// constants below are the disk geometry that both kinds of check share.
constexpr uintmax_t kFloppyBytes = 1474560;                     // 80 x 2 x 18 sectors of 512
constexpr uintmax_t kHardDiskBytes = 32ull * 16 * 63 * 512;      // cylinders x heads x sectors
constexpr uint32_t kPartitionStart = 63;                         // the second track
// Appended to an image's path in mtools' -i option, this makes mtools look for the file system
// 32256 bytes into the file. Paths for ReadFile and file_size must not carry it.
constexpr const char kHardDiskPartition[] = "@@32256";           // 63 x 512

using Outcome = test_support::CommandResult;  // standard output and error together

// Runs `command` with `sh` in `folder`.
Outcome RunIn(const fs::path& folder, const std::string& command) {
  // The cd makes relative paths in the command resolve in the scratch folder. If it fails, &&
  // keeps the command from running elsewhere.
  return test_support::RunCommand("cd " + test_support::ShellQuoted(folder.string()) + " && " + command + " 2>&1");
}

// Every byte value, then a tag, so that each file differs and no byte is lost.
std::string Contents(const std::string& tag, size_t size = 300) {
  std::string bytes;
  // The size leaves out the tag: at the default 300 the bytes run 0 to 255 and then 0 to 43, and
  // "PCI.DAT" makes the file 307 bytes long. A size below 256 would leave some byte values out.
  for (size_t i = 0; bytes.size() < size; ++i) bytes += static_cast<char>(i % 256);
  return bytes + tag;
}

// Names as they must stand on the image, in upper case. They are also the keys of the maps of
// expected files, so a file added here must be written by SetUp too and appear in
// ExpectInstallation's list.
const std::vector<std::string> kImageFiles = {"LAUNCHER.COM", "START.DLL",    "BLINKMOD.DLL", "VIRMAIN.DLL",
                                              "FONT866.COM",  "DATA/PCI.DAT", "INF/TEST.INF"};

// Gives each test a scratch folder of its own with a fresh dist/, so a test may write images and
// inputs beside it without disturbing the next.
class MakeDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = run::ScratchFolder("make-disk-test");
    ASSERT_FALSE(folder_.empty());
    // A made-up installation in the layout of a dos build's dist/.
    for (const char* program : {"LAUNCHER.COM", "START.DLL", "BLINKMOD.DLL", "VIRMAIN.DLL", "FONT866.COM"}) {
      // Nothing here creates dist/ or its subfolders first; this relies on WriteFile making them.
      WriteFile(folder_ / "dist" / program, Contents(program));
    }
    WriteFile(folder_ / "dist/DATA/PCI.DAT", Contents("PCI.DAT"));
    // Lower case on purpose: the image must show it as INF/TEST.INF.
    WriteFile(folder_ / "dist/INF/test.inf", "language=[russian]\r\n");
    // Set in the test process itself, so the script and the mtools commands started later inherit
    // it.
    setenv("MTOOLSRC", "/dev/null", 1);  // no user's mtools configuration
  }
  void TearDown() override { run::RemoveScratchFolder(folder_); }

  // The script with `arguments`, run in the scratch folder.
  Outcome MakeDiskIn(const std::string& arguments) {
    // Only the script's path is quoted. The arguments go to the shell as written, which splits
    // them at spaces, so one string can hold several options.
    return RunIn(folder_, test_support::ShellQuoted(test_support::SourcePath("tools/make-disk")) + " " + arguments);
  }
  // The assignment in front holds for this one command only and turns off mtools' own sanity
  // checks of the image. The script is run without it.
  Outcome Mtools(const std::string& command) { return RunIn(folder_, "MTOOLS_SKIP_CHECK=1 " + command); }

  // The file `name` ("DATA/PCI.DAT") of the file system at `image` (with its offset).
  std::string FileOnImage(const std::string& image, const std::string& name) {
    // The -n keeps mcopy from asking before it overwrites a file. "::" stands for the image named
    // by -i, and out.bin lands in the scratch folder because RunIn changes there.
    const Outcome copy = Mtools("mcopy -n -i '" + image + "' '::" + name + "' out.bin");
    EXPECT_EQ(copy.status, 0) << name << ": " << copy.output;
    const std::string bytes = ReadFile(folder_ / "out.bin");
    // Removed at once, so that a later copy that fails cannot pass off these bytes as its own, and
    // LeftInFolder does not count the file.
    fs::remove(folder_ / "out.bin");
    return bytes;
  }

  // Every file and folder on the image, as "PATH" lines in mtools' bare form.
  std::string Listing(const std::string& image) { return Mtools("mdir -/ -b -i '" + image + "' ::").output; }

  // The exit status is dropped: if minfo fails, the callers' searches find nothing, and those that
  // print the text show its error.
  std::string Info(const std::string& image) { return Mtools("minfo -i '" + image + "' ::").output; }

  // The installation's files on the image (in `folder`, "VIREN/", or the root), each
  // with the bytes expected.
  void ExpectInstalledFiles(const std::string& image, const std::map<std::string, std::string>& expected,
                            const std::string& folder = "") {
    // at() throws for a name that is not in the map, so the map must hold all of kImageFiles, even
    // where a test replaces only some of the contents.
    for (const std::string& name : kImageFiles) {
      EXPECT_EQ(FileOnImage(image, folder + name), expected.at(name)) << folder + name;
    }
  }

  // The installation's files on the image, and nothing else.
  void ExpectInstallation(const std::string& image, const std::map<std::string, std::string>& expected) {
    ExpectInstalledFiles(image, expected);
    std::istringstream lines(Listing(image));
    std::vector<std::string> entries;
    // Blank lines of the listing are not entries.
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) entries.push_back(line);
    }
    // Sorted, since the order in a directory depends on the order of writing, which is not under
    // test.
    std::sort(entries.begin(), entries.end());
    // Plain 8.3 names in upper case, nothing else on the disk.
    EXPECT_EQ(entries, (std::vector<std::string>{"::/BLINKMOD.DLL", "::/DATA/", "::/DATA/PCI.DAT", "::/FONT866.COM",
                                                 "::/INF/", "::/INF/TEST.INF", "::/LAUNCHER.COM", "::/START.DLL",
                                                 "::/VIRMAIN.DLL"}));
  }

  // Reads dist/ at the time of the call, keyed by the names on the image.
  std::map<std::string, std::string> DistFiles() {
    std::map<std::string, std::string> files;
    for (const std::string& name : kImageFiles) {
      // The one file whose name in dist/ differs from its name on the image.
      files[name] = ReadFile(folder_ / "dist" / (name == "INF/TEST.INF" ? "INF/test.inf" : name));
    }
    return files;
  }

  // What the folder holds besides the made-up installation.
  std::vector<std::string> LeftInFolder() {
    // Looks at the top level only: a file left inside a subfolder does not show. Sorted because
    // directory_iterator gives no fixed order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name != "dist") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(MakeDisk, FloppyHoldsTheInstallationOnFat12) {
  fs::create_directories(folder_ / "images");
  const Outcome made = MakeDiskIn("--dist dist images/viren.img");
  ASSERT_EQ(made.status, 0) << made.output;
  const fs::path image = folder_ / "images/viren.img";
  EXPECT_EQ(fs::file_size(image), kFloppyBytes);
  const std::string info = Info(image.string());
  EXPECT_NE(info.find("disk type=\"FAT12"), std::string::npos) << info;
  EXPECT_NE(info.find("media descriptor byte: 0xf0"), std::string::npos) << info;  // 1.44 MB
  ExpectInstallation(image.string(), DistFiles());
}

TEST_F(MakeDisk, HardDiskHoldsTheInstallationOnAnActiveFat16Partition) {
  const Outcome made = MakeDiskIn("--hard-disk --dist dist hd.img");
  ASSERT_EQ(made.status, 0) << made.output;
  const fs::path image = folder_ / "hd.img";
  // Fatal, because the checks below index into the bytes by position and a shorter file would be
  // read past its end.
  ASSERT_EQ(fs::file_size(image), kHardDiskBytes);
  const std::string bytes = ReadFile(image);
  // Through uint8_t, since a signed char would turn 0xAA into -86 and spoil both the comparisons
  // and the shifts.
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  EXPECT_EQ(byte(510), 0x55);
  EXPECT_EQ(byte(511), 0xAA);
  // The partition table starts at byte 446 with four entries of 16 bytes. In an entry, byte 0 is
  // the active flag, byte 4 the type, bytes 8 to 11 the first sector and bytes 12 to 15 the sector
  // count.
  EXPECT_EQ(byte(446), 0x80) << "the first partition is active";
  EXPECT_EQ(byte(446 + 4), 0x04) << "FAT16 under 32 MB";
  // Little-endian: sector 63 is stored as 3F 00 00 00. The top byte is cast before its shift, as
  // shifting an int by 24 could reach the sign bit.
  const uint32_t start = byte(454) | byte(455) << 8 | byte(456) << 16 | static_cast<uint32_t>(byte(457)) << 24;
  const uint32_t sectors = byte(458) | byte(459) << 8 | byte(460) << 16 | static_cast<uint32_t>(byte(461)) << 24;
  EXPECT_EQ(start, kPartitionStart);
  // The disk has 32 x 16 x 63 = 32256 sectors, so a partition starting at 63 must count 32193.
  EXPECT_EQ(start + sectors, kHardDiskBytes / 512) << "the partition runs to the end of the disk";
  // The type bytes of the other three entries, at 466, 482 and 498; zero marks an entry as unused.
  for (int entry = 1; entry < 4; ++entry) EXPECT_EQ(byte(446 + 16 * entry + 4), 0) << "partition " << entry + 1;
  const std::string partition = image.string() + kHardDiskPartition;
  const std::string info = Info(partition);
  EXPECT_NE(info.find("disk type=\"FAT16"), std::string::npos) << info;
  // The file system's own record of the sectors before it, which must agree with the start in the
  // partition table.
  EXPECT_NE(info.find("hidden sectors: 63"), std::string::npos) << info;
  ExpectInstallation(partition, DistFiles());
}

// FreeDOS's floppy, whose kernel, shell and boot sector the bootable images take.
const fs::path kFreeDosFloppy = test_support::SourcePath("testbed/freedos/freedos722.img");

// The boot sector's code: all of it but the parameter block (bytes 3 to 61), which
// mformat writes for the disk it formats.
std::string BootCode(const std::string& sector) { return sector.substr(0, 3) + sector.substr(62, 450); }

TEST_F(MakeDisk, BootableImagesHoldFreeDosAndTheInstallationInViren) {
  // A master boot record of our own in the build: code, a blank table, the signature.
  std::string mbr = Contents("MBR", 440);
  // Contents gave 443 bytes (440 and the tag), so this pads with three zeros up to the table. With
  // 64 bytes of table and 2 of signature the record is exactly 512.
  mbr.resize(446, '\0');
  mbr += std::string(64, '\0') + "\x55\xAA";
  WriteFile(folder_ / "MBR.BIN", mbr);
  const std::string freedos = ReadFile(kFreeDosFloppy);
  // Where Debian and its derivatives keep the licence; on a system without it the test stops at
  // the next check.
  std::string licence = ReadFile("/usr/share/common-licenses/GPL-2");
  ASSERT_FALSE(licence.empty());
  std::string dosLicence;
  // The image's copy must have DOS line ends, so each LF becomes CR LF before the comparison.
  for (char c : licence) dosLicence += c == '\n' ? std::string("\r\n") : std::string(1, c);

  struct Case {
    const char* arguments;
    std::string file;
    std::string partition;  // mtools' offset of the file system in the image
    uintmax_t bytes;
  };
  for (const Case& c : {Case{"--bootable --dist dist a.img", "a.img", "", kFloppyBytes},
                        Case{"--bootable --hard-disk --mbr MBR.BIN --dist dist c.img", "c.img", kHardDiskPartition,
                             kHardDiskBytes}}) {
    SCOPED_TRACE(c.arguments);
    const Outcome made = MakeDiskIn(c.arguments);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string image = (folder_ / c.file).string() + c.partition;
    const std::string bytes = ReadFile(folder_ / c.file);
    ASSERT_EQ(bytes.size(), c.bytes);
    // On the hard disk, sector 0 is the master boot record, and the file system's boot sector lies
    // at byte 32256.
    const size_t bootSector = c.bytes == kFloppyBytes ? 0 : kPartitionStart * 512;
    EXPECT_EQ(BootCode(bytes.substr(bootSector, 512)), BootCode(freedos.substr(0, 512))) << "FreeDOS's boot code";
    // On both disks: the bootable hard disk is FAT12, unlike the plain one, which is FAT16. Its
    // partition type below is therefore 0x01 and not 0x04.
    EXPECT_NE(Info(image).find("disk type=\"FAT12"), std::string::npos) << "the file system FreeDOS's code reads";
    for (const char* dos : {"KERNEL.SYS", "COMMAND.COM"}) {
      // Taken from the FreeDOS floppy afresh for each file; -n lets it overwrite the freedos.bin
      // of the round before.
      const Outcome copy = Mtools("mcopy -n -i '" + kFreeDosFloppy.string() + "' ::" + dos + " freedos.bin");
      ASSERT_EQ(copy.status, 0) << copy.output;
      EXPECT_EQ(FileOnImage(image, dos), ReadFile(folder_ / "freedos.bin")) << dos;
    }
    EXPECT_EQ(FileOnImage(image, "CONFIG.SYS"), "SWITCHES=/F\r\nFILES=20\r\nBUFFERS=20\r\n");
    EXPECT_EQ(FileOnImage(image, "AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPROMPT $P$G\r\n\\VIREN\\FONT866.COM\r\nCD \\VIREN\r\nLAUNCHER.COM\r\n");
    EXPECT_EQ(FileOnImage(image, "LICENSES/GPL-2.TXT"), dosLicence);
    ExpectInstalledFiles(image, DistFiles(), "VIREN/");
    if (c.bytes == kHardDiskBytes) {
      // Only the code is compared: the given record has a blank table, which the script has to
      // fill in.
      EXPECT_EQ(bytes.substr(0, 446), mbr.substr(0, 446)) << "the master boot record's code";
      EXPECT_EQ(static_cast<uint8_t>(bytes[446]), 0x80) << "the partition is active";
      EXPECT_EQ(static_cast<uint8_t>(bytes[446 + 4]), 0x01) << "FAT12";
      // Byte 36 of the boot sector lies in the parameter block that BootCode cuts out, so the
      // comparison above does not cover it.
      EXPECT_EQ(static_cast<uint8_t>(bytes[bootSector + 0x24]), 0xFF) << "the boot drive from the BIOS (DL)";
      EXPECT_EQ(bytes.substr(510, 2), "\x55\xAA");
    }
  }

  // A master boot record that is not one sector: refused, nothing written.
  WriteFile(folder_ / "short.bin", mbr.substr(0, 446));
  // The 446 bytes of code alone, without table and signature.
  const Outcome shortMbr = MakeDiskIn("--bootable --hard-disk --mbr short.bin --dist dist x.img");
  EXPECT_EQ(shortMbr.status, 1);
  EXPECT_NE(shortMbr.output.find("no 512-byte master boot record "), std::string::npos) << shortMbr.output;
  EXPECT_NE(shortMbr.output.find("short.bin"), std::string::npos) << shortMbr.output;
  EXPECT_FALSE(fs::exists(folder_ / "x.img"));
}

TEST_F(MakeDisk, TakesTheNameDatabaseAndSettingsGivenInsteadOfTheInstallations) {
  // A database as large as the full public list, on both kinds of disk.
  WriteFile(folder_ / "mine/full.dat", Contents("full", 833184));
  WriteFile(folder_ / "mine/english.inf", "language=[english]\r\n");
  std::map<std::string, std::string> expected = DistFiles();
  // The given files have names of their own (full.dat, english.inf) but must take the
  // installation's names on the image.
  expected["DATA/PCI.DAT"] = ReadFile(folder_ / "mine/full.dat");
  expected["INF/TEST.INF"] = ReadFile(folder_ / "mine/english.inf");

  // Each option is given once as --name=value and once as --name value: the hard disk run below
  // uses the opposite form for all three.
  const Outcome floppy = MakeDiskIn("--dist=dist --pcidat mine/full.dat --inf=mine/english.inf a.img");
  ASSERT_EQ(floppy.status, 0) << floppy.output;
  ExpectInstallation((folder_ / "a.img").string(), expected);

  const Outcome hardDisk = MakeDiskIn("--hard-disk --dist dist --pcidat=mine/full.dat --inf mine/english.inf c.img");
  ASSERT_EQ(hardDisk.status, 0) << hardDisk.output;
  ExpectInstallation((folder_ / "c.img").string() + kHardDiskPartition, expected);
}

TEST_F(MakeDisk, FilesTooLargeForAFloppyGoOnTheHardDiskOnly) {
  // 1500003 bytes with the tag, more than the whole floppy's 1474560 but far less than the hard
  // disk's 16515072.
  WriteFile(folder_ / "big.dat", Contents("big", 1500000));
  const Outcome floppy = MakeDiskIn("--dist dist --pcidat big.dat a.img");
  EXPECT_EQ(floppy.status, 1);
  EXPECT_NE(floppy.output.find("do not fit on a 1.44 MB floppy"), std::string::npos) << floppy.output;
  EXPECT_NE(floppy.output.find("--hard-disk"), std::string::npos) << floppy.output;
  EXPECT_EQ(LeftInFolder(), std::vector<std::string>{"big.dat"}) << "no image and no temporary file";

  const Outcome hardDisk = MakeDiskIn("--hard-disk --dist dist --pcidat big.dat c.img");
  ASSERT_EQ(hardDisk.status, 0) << hardDisk.output;
  EXPECT_EQ(FileOnImage((folder_ / "c.img").string() + kHardDiskPartition, "DATA/PCI.DAT"),
            ReadFile(folder_ / "big.dat"));
}

TEST_F(MakeDisk, AnExistingImageIsReplacedOnlyWithForce) {
  WriteFile(folder_ / "viren.img", "a user's file");
  const Outcome refused = MakeDiskIn("--dist dist viren.img");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("viren.img exists; give --force"), std::string::npos) << refused.output;
  EXPECT_EQ(ReadFile(folder_ / "viren.img"), "a user's file");

  const Outcome forced = MakeDiskIn("--force --dist dist viren.img");
  ASSERT_EQ(forced.status, 0) << forced.output;
  // The user's file had 13 bytes, so the size shows that an image took its place.
  EXPECT_EQ(fs::file_size(folder_ / "viren.img"), kFloppyBytes);
  EXPECT_EQ(LeftInFolder(), std::vector<std::string>{"viren.img"});
}

TEST_F(MakeDisk, RefusesWhatItCannotDoWithoutWritingAnything) {
  fs::create_directories(folder_ / "broken");
  // A folder that exists but lacks LAUNCHER.COM, so the refusal comes from its contents and not
  // from a missing folder.
  WriteFile(folder_ / "broken/START.DLL", "only one program");
  fs::create_directories(folder_ / "a-folder.img");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  // Status 2 is for a command line that cannot be right, including an option that names a missing
  // file. Status 1 is for an incomplete installation or an output folder that does not exist.
  const Case cases[] = {
      {"", 2, "make-disk: needs one OUTPUT.img"},
      {"--bogus x.img", 2, "unknown option --bogus"},
      {"--hard-disk=yes x.img", 2, "--hard-disk takes no value"},
      {"--pcidat", 2, "--pcidat needs FILE"},
      {"--pcidat --force x.img", 2, "--pcidat needs FILE, not the option --force"},
      {"--dist dist x.img y.img", 2, "at most one OUTPUT.img, not also 'y.img'"},
      {"--dist dist --pcidat missing.dat x.img", 2, "--pcidat: no file missing.dat"},
      {"--dist dist --inf missing.inf x.img", 2, "--inf: no file missing.inf"},
      {"--dist dist --pcidat=dist x.img", 2, "--pcidat: dist is a folder, not a file"},
      {"--dist no-such-dist x.img", 2, "--dist: no folder no-such-dist"},
      {"--dist broken x.img", 1, "no LAUNCHER.COM in /"},
      {"--dist dist no-such-folder/x.img", 1, "no folder no-such-folder"},
      {"--dist dist a-folder.img", 2, "a-folder.img is a folder"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = MakeDiskIn(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << ": " << outcome.output;
    // The two folders made above are all that may be there. Checked after each case, so the first
    // one to leave a file behind is named; the cases after it would then fail as well.
    EXPECT_EQ(LeftInFolder(), (std::vector<std::string>{"a-folder.img", "broken"})) << c.arguments;
  }
}

TEST_F(MakeDisk, HelpSaysHowToUseIt) {
  for (const char* option : {"--help", "-h"}) {
    const Outcome help = MakeDiskIn(option);
    EXPECT_EQ(help.status, 0) << option;
    // Searched for literally, so rewording the help or renaming an option means changing this
    // list.
    for (const char* words : {"usage: tools/make-disk", "--hard-disk", "--bootable", "--mbr FILE", "--pcidat FILE",
                              "--inf FILE", "--force", "imgmount", "dd if=", "Exit status"}) {
      EXPECT_NE(help.output.find(words), std::string::npos) << option << " lacks " << words;
    }
  }
}

}  // namespace
