// DOS on the virtual PC: path rules, file handles, injected read faults, exec errors,
// memory blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/host/dos_path.h"
#include "platform/host/process_state.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "testbed/run/files.h"

namespace fs = std::filesystem;

namespace {

// A current directory with INF/Test.Inf (20 bytes), DATA/ (empty) and readme.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    const fs::path& folder = folder_.path();
    fs::create_directories(folder / "INF");
    fs::create_directories(folder / "DATA");
    std::ofstream(folder / "INF" / "Test.Inf") << "language=[english]\r\n";
    std::ofstream(folder / "readme") << "r";
    vpc::Reset();
  }
  void TearDown() override { vpc::Reset(); }
  const run::CurrentScratchFolder folder_{"vpc-dos"};
};

TEST_F(DosFiles, PathsResolveComponentByComponentIgnoringCase) {
  struct Case {
    const char* path;
    uint16_t error;
    const char* hostPath;
  };
  const Case cases[] = {
      {"INF\\TEST.INF", 0, "./INF/Test.Inf"},
      {"inf\\test.inf", 0, "./INF/Test.Inf"},
      {"Inf/Test.inf", 0, "./INF/Test.Inf"},
      {"README", 0, "./readme"},
      {"INF\\NONE.INF", 2, ""},     // missing file
      {"NODIR\\TEST.INF", 3, ""},   // missing directory
      {"README\\X", 3, ""},         // a file used as a directory
      {"INF", 5, ""},               // a directory opened as a file
      {"", 2, ""},
      {"INF\\", 2, ""},
      {"\\INF\\TEST.INF", 3, ""},   // no root or drive beyond the current directory
      {"C:INF\\TEST.INF", 3, ""},
      {"INF\\TEST.INF ", 2, ""},    // blanks are part of the name
  };
  for (const Case& c : cases) {
    vpc::DosPathResult result = vpc::ResolveDosPath(".", c.path);
    EXPECT_EQ(result.error, c.error) << "'" << c.path << "'";
    if (c.error == 0) {
      EXPECT_EQ(result.hostPath, c.hostPath) << c.path;
    }
  }
}

TEST_F(DosFiles, CaseRuleFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(vpc::DosNamesEqual("PCI.DAT", "pci.dat"));
  EXPECT_FALSE(vpc::DosNamesEqual("PCI.DAT", "PCI.DA"));
  EXPECT_FALSE(vpc::DosNamesEqual("\x80", "\xA0"));  // CP866 letters are not folded
  EXPECT_FALSE(vpc::DosNamesEqual("[", "{"));
}

TEST_F(DosFiles, OpenReadCloseWithDosErrors) {
  uint16_t handle = 0;
  ASSERT_EQ(platform::DosOpenRead("inf\\test.inf", handle), platform::kDosOk);
  char buffer[32] = {};
  uint16_t read = 0;
  ASSERT_EQ(platform::DosRead(handle, buffer, 9, read), platform::kDosOk);
  EXPECT_EQ(read, 9);
  EXPECT_EQ(std::string(buffer, read), "language=");
  ASSERT_EQ(platform::DosRead(handle, buffer, sizeof buffer, read), platform::kDosOk);
  EXPECT_EQ(read, 11);  // the rest, up to the physical end
  ASSERT_EQ(platform::DosRead(handle, buffer, sizeof buffer, read), platform::kDosOk);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(platform::DosClose(handle), platform::kDosOk);
  EXPECT_EQ(platform::DosClose(handle), 6);  // closing twice
  EXPECT_EQ(platform::DosRead(handle, buffer, 1, read), 6);
  EXPECT_EQ(platform::DosOpenRead("DATA\\PCI.DAT", handle), 2);
  EXPECT_EQ(platform::DosOpenRead("DATA", handle), 5);
}

TEST_F(DosFiles, FifteenFilesOpenAtMost) {
  uint16_t handles[16];
  for (int i = 0; i < 15; ++i) ASSERT_EQ(platform::DosOpenRead("README", handles[i]), platform::kDosOk) << i;
  EXPECT_EQ(platform::DosOpenRead("README", handles[15]), 4);
  EXPECT_EQ(platform::DosClose(handles[3]), platform::kDosOk);
  EXPECT_EQ(platform::DosOpenRead("README", handles[15]), platform::kDosOk);
}

TEST_F(DosFiles, InjectedFaultFailsTheReadThatGoesPastTheOffset) {
  ASSERT_TRUE(vpc::InjectReadFault("INF\\TEST.INF", 12, 0));
  ASSERT_FALSE(vpc::InjectReadFault("INF\\NONE.INF", 12, 0));
  uint16_t handle;
  ASSERT_EQ(platform::DosOpenRead("Inf\\Test.Inf", handle), platform::kDosOk);
  char buffer[32];
  uint16_t read = 99;
  EXPECT_EQ(platform::DosRead(handle, buffer, 12, read), platform::kDosOk);  // up to the offset
  EXPECT_EQ(read, 12);
  EXPECT_EQ(platform::DosRead(handle, buffer, 1, read), 30);  // one byte past it: read fault
  EXPECT_EQ(read, 0);
  platform::DosClose(handle);

  vpc::Reset();
  ASSERT_TRUE(vpc::InjectReadFault("inf\\test.inf", 0, 29));
  ASSERT_EQ(platform::DosOpenRead("INF\\TEST.INF", handle), platform::kDosOk);
  EXPECT_EQ(platform::DosRead(handle, buffer, sizeof buffer, read), 29);
  EXPECT_EQ(platform::DosRead(handle, buffer, 0, read), platform::kDosOk);  // nothing read, nothing past it
  platform::DosClose(handle);
  // Other files are untouched.
  ASSERT_EQ(platform::DosOpenRead("README", handle), platform::kDosOk);
  EXPECT_EQ(platform::DosRead(handle, buffer, sizeof buffer, read), platform::kDosOk);
  platform::DosClose(handle);
}

// A critical error fails the call with 5 and says so, even where DOS itself returned
// a short read or "file not found"; the calls after it, and other files, are untouched.
TEST_F(DosFiles, ACriticalErrorFailsTheCallItCameUpIn) {
  ASSERT_TRUE(vpc::InjectCriticalError("INF\\TEST.INF", 12));
  ASSERT_FALSE(vpc::InjectCriticalError("INF\\NONE.INF", 0, true));
  uint16_t handle;
  ASSERT_EQ(platform::DosOpenRead("INF\\TEST.INF", handle), platform::kDosOk);
  EXPECT_FALSE(platform::DosFileCallMetCriticalError());
  char buffer[32];
  uint16_t read = 99;
  EXPECT_EQ(platform::DosRead(handle, buffer, 12, read), platform::kDosOk);
  EXPECT_EQ(read, 12);
  EXPECT_FALSE(platform::DosFileCallMetCriticalError());
  EXPECT_EQ(platform::DosRead(handle, buffer, sizeof buffer, read), platform::kDosCriticalErrorFailed);
  EXPECT_EQ(read, 0) << "a failed read reads nothing";
  EXPECT_TRUE(platform::DosFileCallMetCriticalError());
  EXPECT_EQ(platform::DosClose(handle), platform::kDosOk);
  EXPECT_FALSE(platform::DosFileCallMetCriticalError()) << "the close met none";

  vpc::Reset();
  ASSERT_TRUE(vpc::InjectCriticalError("inf\\test.inf", 0, true));
  handle = 77;
  EXPECT_EQ(platform::DosOpenRead("INF\\TEST.INF", handle), platform::kDosCriticalErrorFailed);
  EXPECT_EQ(handle, 77) << "no handle handed out";
  EXPECT_TRUE(platform::DosFileCallMetCriticalError());
  // A missing file is DOS's own error, with no critical error.
  EXPECT_EQ(platform::DosOpenRead("INF\\NONE.INF", handle), 2);
  EXPECT_FALSE(platform::DosFileCallMetCriticalError());
  ASSERT_EQ(platform::DosOpenRead("README", handle), platform::kDosOk);
  EXPECT_EQ(platform::DosRead(handle, buffer, sizeof buffer, read), platform::kDosOk);
  EXPECT_EQ(read, 1);
  platform::DosClose(handle);
}

TEST_F(DosFiles, ExecRunsOnlyBareNamesOfTheCurrentDirectory) {
  const uint8_t tail[] = {0, 0x0D};
  EXPECT_EQ(platform::DosExec("NOSUCH.DLL", tail), 2);
  EXPECT_EQ(platform::DosExec("INF\\TEST.INF", tail), 2);
  EXPECT_EQ(platform::DosExec("INF", tail), 5);
  // A file that is no program: the exec fails, the last return code stays.
  EXPECT_NE(platform::DosExec("README", tail), platform::kDosOk);
  EXPECT_EQ(platform::DosChildReturnCode(), 0);
}

TEST_F(DosFiles, AProgramKeepsWhatItResizesItsBlockToAndItsChildrenGetTheRest) {
  const uint8_t tail[] = {0, 0x0D};
  vpc::SetFreeMemory(0x1000 * 16 + 15);  // whole paragraphs count
  EXPECT_EQ(vpc::TakeProgramBlock(), 0x1000);
  // As on DOS, a program owns its whole block: no room for a child until it shrinks it.
  EXPECT_EQ(platform::DosExec("README", tail), 8);
  EXPECT_EQ(platform::DosResizeOwnBlock(0x1001), 8) << "a block does not grow past what DOS gave";
  EXPECT_EQ(platform::DosResizeOwnBlock(0x0800), platform::kDosOk);
  // Now the exec gets as far as the file, which is no program.
  const platform::DosError error = platform::DosExec("README", tail);
  EXPECT_NE(error, platform::kDosOk);
  EXPECT_NE(error, 8);
}

TEST_F(DosFiles, CommandTailOfAPrivatePcIsTheOneSet) {
  const uint8_t text[] = "TOKEN\tSTANDART ";
  vpc::SetCommandTail(text, 15);
  const uint8_t* tail = platform::DosCommandTail();
  EXPECT_EQ(tail[0], 15);
  EXPECT_EQ(memcmp(tail + 1, text, 15), 0);
  EXPECT_EQ(tail[16], 0x0D);
}

}  // namespace
