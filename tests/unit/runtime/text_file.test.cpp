// The DOS text-file reader: line ends, Ctrl-Z, long lines, block boundaries, errors.
#include "runtime/text_file.h"

#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/virtual_pc.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "testbed/run/files.h"
#include "tests/support/text_page.h"
#include "tests/unit/runtime/test_support.h"

namespace {

using run::WriteFile;
using runtime_test::Str;

// Each test runs in a fresh directory of its own, which is the DOS current directory.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    vpc::Reset();
    console::Startup();
  }

  // Every line as ReadLine gives it, while the file is not at its end.
  static std::vector<std::string> ReadAll(const char* path) {
    std::vector<std::string> lines;
    TextFile file;
    EXPECT_TRUE(file.Open(path));
    ShortString line;
    while (!file.AtEnd() && lines.size() < 10000) {
      file.ReadLine(line);
      lines.push_back(Str(line));
    }
    file.Close();
    return lines;
  }

  const run::CurrentScratchFolder folder_{"viren-text-file"};
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, LineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const std::string s255(255, 'a');
  const std::vector<Case> cases = {
      {"CR ends a line", "one\rtwo\r", {"one", "two"}},
      {"one LF after CR belongs to it", "one\r\ntwo\r\n", {"one", "two"}},
      {"a lone LF is ordinary", "one\ntwo\r", {"one\ntwo"}},
      {"LF before CR is ordinary", "one\n\rtwo", {"one\n", "two"}},
      {"only one LF belongs to the CR", "one\r\n\ntwo\r", {"one", "\ntwo"}},
      {"CR CR is an empty line", "one\r\rtwo\r", {"one", "", "two"}},
      {"Ctrl-Z between lines ends the file", "one\r\n\x1Atwo\r\n", {"one"}},
      {"Ctrl-Z inside a line ends line and file", "on\x1A" "e\r\ntwo\r\n", {"on"}},
      {"Ctrl-Z after CR before LF", "one\r\x1A\ntwo", {"one"}},
      {"empty file", "", {}},
      {"only Ctrl-Z", "\x1A", {}},
      {"last line without CR", "one\r\ntwo", {"one", "two"}},
      {"255 characters fit", s255 + "\r\nx", {s255, "x"}},
      {"the 256th character is skipped", s255 + "b\r\nx", {s255, "x"}},
      {"far past 255 is skipped up to the line end", s255 + std::string(700, 'c') + "\r\nx\r\n", {s255, "x"}},
      {"a long line ended by Ctrl-Z", s255 + "ccc\x1Ax\r", {s255}},
      {"bytes above 7Fh pass", "\xE0\xA0\xFF\r\n", {"\xE0\xA0\xFF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("CASE.TXT", c.bytes);
    EXPECT_EQ(ReadAll("CASE.TXT"), c.lines);
  }
}

// Lines laid out so that a given byte falls on the first block boundary (4096).
TEST_F(TextFileTest, LineEndsAcrossTheBlockBoundary) {
  constexpr size_t kBlock = 4096;
  struct Case {
    const char* name;
    std::string tailAtBoundary;  // bytes starting at offset kBlock - 1
    Lines tailLines;             // the lines they give after the filler line
  };
  const std::vector<Case> cases = {
      {"CR last in the block, its LF first in the next", "\r\nnext\r\n", {"", "next"}},
      {"CR last in the block, a character next", "\rnext\r", {"", "next"}},
      {"LF last in the block, CR first in the next", "\n\rnext\r", {"\n", "next"}},
      {"Ctrl-Z first in the next block", "x\x1Anext\r", {"x"}},
      {"the file ends with the block", "\r", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 20 lines of 200 characters + CR LF fill 4040 bytes; a filler line of 55
    // takes the rest up to offset kBlock - 1, where the case's bytes begin.
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 20; ++i) {
      std::string line(200, static_cast<char>('a' + i));
      bytes += line + "\r\n";
      expected.push_back(line);
    }
    std::string filler(kBlock - 1 - bytes.size(), 'z');
    bytes += filler + c.tailAtBoundary;
    ASSERT_EQ(bytes.substr(kBlock - 1, 1), c.tailAtBoundary.substr(0, 1));
    expected.push_back(filler + c.tailLines.front());
    expected.insert(expected.end(), c.tailLines.begin() + 1, c.tailLines.end());
    WriteFile("BLOCK.TXT", bytes);
    EXPECT_EQ(ReadAll("BLOCK.TXT"), expected);
  }
}

TEST_F(TextFileTest, ManyBlocksReadInOrder) {
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 3000; ++i) {
    std::string line = "line " + std::to_string(i);
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  WriteFile("MANY.TXT", bytes);
  EXPECT_EQ(ReadAll("MANY.TXT"), expected);
}

TEST_F(TextFileTest, PathsAreDosPathsMatchedWithoutCase) {
  std::filesystem::create_directory("inf");
  WriteFile("inf/test.inf", "language=[english]\r\n");
  EXPECT_EQ(ReadAll("INF\\TEST.INF"), Lines{"language=[english]"});
}

TEST_F(TextFileTest, ReadLineAtTheEndGivesAnEmptyLine) {
  WriteFile("ONE.TXT", "only\r\n");
  TextFile file;
  ASSERT_TRUE(file.Open("ONE.TXT"));
  ShortString line;
  file.ReadLine(line);
  EXPECT_EQ(Str(line), "only");
  EXPECT_TRUE(file.AtEnd());
  line = "stale";
  file.ReadLine(line);
  EXPECT_EQ(Str(line), "");
  EXPECT_TRUE(file.AtEnd());
  file.Close();
}

TEST_F(TextFileTest, AFileReadsAgainAfterReopening) {
  WriteFile("TWICE.TXT", "first\r\nsecond\r\n");
  TextFile file;
  ASSERT_TRUE(file.Open("TWICE.TXT"));
  ShortString line;
  file.ReadLine(line);
  file.Close();
  EXPECT_EQ(ReadAll("TWICE.TXT"), (Lines{"first", "second"}));
}

TEST_F(TextFileTest, AFailedOpenIsSilentAndReadsAsEnd) {
  std::filesystem::create_directory("DIR");
  for (const char* path : {"MISSING.TXT", "NODIR\\FILE.TXT", "DIR", ""}) {
    SCOPED_TRACE(path);
    TextFile file;
    EXPECT_FALSE(file.Open(path));
    EXPECT_TRUE(file.AtEnd());
    ShortString line("stale");
    file.ReadLine(line);
    EXPECT_EQ(Str(line), "");
    file.Close();  // closing a file that never opened does nothing
  }
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(testpage::Row(row), "") << "row " << row;
  uint8_t column = 99, row = 99;
  vpc::CursorPosition(column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
}

// A read error names the address of the failing call in its caller: this function
// is kept out of line and small, so that address lies within its first bytes.
__attribute__((noinline)) uint8_t ReadFirstLine(TextFile& file, ShortString& line) {
  file.ReadLine(line);
  return line.Length();  // work after the call keeps it from becoming a jump
}

// The same for an open.
__attribute__((noinline)) bool OpenFile(TextFile& file, const char* path) {
  const bool opened = file.Open(path);
  asm volatile("" ::: "memory");  // work after the call keeps it from becoming a jump
  return opened;
}

// The report CheckReportAddress expects: its number, and the caller it names.
int reportNumber = 30;
const void* reportCaller = reinterpret_cast<const void*>(&ReadFirstLine);

// Runs as an exit handler: checks the report's address against `reportCaller` and
// prints the screen.
void CheckReportAddress() {
  std::string row = testpage::Row(1);
  std::string expectedStart = "Runtime error " + std::to_string(reportNumber) + " at " + runtime_test::CodeSegmentText() + ":";
  unsigned offset = 0;
  if (row.rfind(expectedStart, 0) == 0 && row.size() == expectedStart.size() + 5 && row.back() == '.') {
    offset = static_cast<unsigned>(std::strtoul(row.substr(expectedStart.size(), 4).c_str(), nullptr, 16));
    // The report gives the offset in the program's image: from its load address,
    // which the first object dl_iterate_phdr lists (the program itself) says.
    uintptr_t base = 0;
    auto program = [](dl_phdr_info* info, size_t, void* data) {
      *static_cast<uintptr_t*>(data) = info->dlpi_addr;
      return 1;  // the first is enough
    };
    dl_iterate_phdr(program, &base);
    uint16_t start = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(reportCaller) - base);
    uint16_t distance = static_cast<uint16_t>(offset - start);
    std::fprintf(stderr, distance > 0 && distance < 64 ? "address in caller\n" : "address outside caller\n");
  }
  testpage::DumpScreenToStderr();
}

TEST_F(TextFileTest, ReadErrorEndsWithTheReportAndTheErrorNumber) {
  WriteFile("BAD.TXT", std::string(100, 'x') + "\r\n");
  vpc::InjectReadFault("BAD.TXT", 10, 30);
  EXPECT_EXIT(
      {
        SetExitChainHead(&CheckReportAddress);
        TextFile file;
        if (!file.Open("BAD.TXT")) std::exit(100);
        ShortString line;
        ReadFirstLine(file, line);
        std::exit(101);  // not reached
      },
      ::testing::ExitedWithCode(30),
      "address in caller\nrow 1: Runtime error 30 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

TEST_F(TextFileTest, ReadErrorInALaterBlockComesAfterTheEarlierLines) {
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  WriteFile("LATE.TXT", bytes);
  vpc::InjectReadFault("late.txt", 32768, 5);
  EXPECT_EXIT(
      {
        SetExitChainHead(&testpage::DumpScreenToStderr);
        TextFile file;
        if (!file.Open("LATE.TXT")) std::exit(100);
        ShortString line;
        int count = 0;
        while (!file.AtEnd()) {
          file.ReadLine(line);
          ++count;
          console::WriteLine(line);
          if (count > 5000) std::exit(102);
        }
        std::exit(101);  // not reached
      },
      ::testing::ExitedWithCode(5),
      // Lines 0-9 take 8 bytes, 10-99 nine, 100-999 ten and the rest eleven, so the
      // first 32 KiB block ends inside line 3079: the last whole line shown is 3078.
      // The report's own line end scrolls it up from the bottom row.
      "row 23: line 3078\nrow 24: Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

// A critical error during the open or a read is a failing disk, not a missing file or
// the file's end: the report with the platform's number, naming the call in the
// caller, whatever DOS itself returned.
TEST_F(TextFileTest, ACriticalErrorEndsWithTheReportEvenInTheOpen) {
  WriteFile("DISK.TXT", "language=[english]\r\n");
  struct Case {
    const char* what;
    bool atOpen;
  };
  for (const Case& c : {Case{"open", true}, Case{"read", false}}) {
    SCOPED_TRACE(c.what);
    vpc::Reset();
    ASSERT_TRUE(vpc::InjectCriticalError("DISK.TXT", 0, c.atOpen));
    EXPECT_EXIT(
        {
          reportNumber = platform::kDosCriticalErrorFailed;
          reportCaller = c.atOpen ? reinterpret_cast<const void*>(&OpenFile)
                                  : reinterpret_cast<const void*>(&ReadFirstLine);
          SetExitChainHead(&CheckReportAddress);
          TextFile file;
          if (!OpenFile(file, "DISK.TXT")) std::exit(100);
          ShortString line;
          ReadFirstLine(file, line);
          std::exit(101);  // not reached
        },
        ::testing::ExitedWithCode(platform::kDosCriticalErrorFailed),
        "address in caller\nrow 1: Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  }
}

}  // namespace
