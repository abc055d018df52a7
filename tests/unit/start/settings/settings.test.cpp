// Settings file tests: ReadSettings over fixture files in a scratch directory that
// the virtual PC takes as its current directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/program.h"
#include "start/settings/settings.h"
#include "testbed/run/files.h"
#include "tests/support/strings.h"
#include "tests/support/text_page.h"

namespace {

namespace fs = std::filesystem;


// Appends part to an empty string once per count, so zero times gives "". The long-line cases rely
// on its exact lengths: Repeat("x", 245) puts the next character in column 246.
std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// Each test gets its own fixture and so its own scratch folder. A test writes a file first and
// calls ReadSettings after it, since the reader finds the file through the current directory.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path, directory_ / "INF" would be a relative INF, and the remove_all below
    // would act on whatever directory is current. A fatal failure here keeps the test body from
    // running.
    ASSERT_FALSE(directory_.empty());
    vpc::Reset();
  }

  // INF\test.inf with exactly these bytes; no value means no file at all.
  void WriteSettingsFile(const std::optional<std::string>& content) {
    // The whole directory goes first, so a file from the case before cannot leak into this one.
    // remove_all on a missing path is no error, and with no value the case is left without even
    // the directory.
    fs::remove_all(directory_ / "INF");
    if (!content) return;
    fs::create_directory(directory_ / "INF");
    // Binary mode keeps CR, LF and Ctrl-Z as given, and writing a std::string also carries zero
    // bytes. The temporary stream is closed at the end of this statement, so the file is complete
    // before it is read.
    std::ofstream(directory_ / "INF" / "test.inf", std::ios::binary) << *content;
  }

  // Must stay above directory_, which is initialised from it: members are built in the order they
  // are declared.
  const run::CurrentScratchFolder folder_{"settings-test"};
  const fs::path directory_ = folder_.path();
};

// One file and the settings expected from it. In file, nullopt means that there is no file, while
// "" is a file of zero bytes; the other fields are expected results.
struct SettingsCase {
  const char* name;
  std::optional<std::string> file;
  std::string language;
  int16_t chtimer1;
  int16_t chtimer2;
};

// kCases uses this and kGarbage in its initialiser, so both must be defined before it. The 90
// characters exceed the longest value kept: the case expects the first 80.
const std::string kNinety = Repeat("0123456789", 9);
const std::string kGarbage = [] {
  // Every byte value but Ctrl-Z, CR included, many times over: lines of all sizes.
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    // Ctrl-Z would end the file there, and the chtimer2 line that follows the garbage would go
    // unread.
    if (i != 0x1A) bytes += static_cast<char>(i);
  }
  // 255 bytes taken 300 times make 76500 bytes.
  return Repeat(bytes, 300);
}();

// Rows that expect russian, 300 or 500 show the defaults, so an accepted value has to differ from
// its default to prove anything. That is why the inputs that come to 300 are given to chtimer2,
// whose default is 500. Timers are accepted from 100 to 999. For the line buffer, "language=[" has
// 10 characters: after 245 fillers it ends exactly at 255 and its value is empty, while after 240
// the value and its bracket end at 253.
const SettingsCase kCases[] = {
    {"no file", std::nullopt, "russian", 300, 500},
    {"empty file", "", "russian", 300, 500},
    {"shipped file", "language=[russian]\r\nchtimer1=[300]\r\nchtimer2=[500]\r\n", "russian", 300, 500},
    {"english", "language=[english]\r\n", "english", 300, 500},
    {"all three", "chtimer2=[777]\r\nlanguage=[english]\r\nchtimer1=[123]\r\n", "english", 123, 777},
    {"missing ]", "language=[english\r\n", "", 300, 500},
    {"empty value", "language=[]\r\n", "", 300, 500},
    {"capital L", "Language=[english]\r\n", "russian", 300, 500},
    {"text before the key", "xx language=[english]\r\n", "english", 300, 500},
    {"text after the ]", "language=[english] and more]\r\n", "english", 300, 500},
    {"blanks are part of the value", "language=[ english ]\r\n", " english ", 300, 500},
    {"90-character value", "language=[" + kNinety + "]\r\n", kNinety.substr(0, 80), 300, 500},
    {"last language wins, even empty", "language=[english]\r\nlanguage=[]\r\n", "", 300, 500},
    {"chtimer1 100", "chtimer1=[100]\r\n", "russian", 100, 500},
    {"chtimer1 999", "chtimer1=[999]\r\n", "russian", 999, 500},
    {"chtimer1 99", "chtimer1=[99]\r\n", "russian", 300, 500},
    {"chtimer1 1000", "chtimer1=[1000]\r\n", "russian", 300, 500},
    {"leading blank", "chtimer1=[ 250]\r\n", "russian", 250, 500},
    {"trailing blank", "chtimer1=[250 ]\r\n", "russian", 300, 500},
    {"leading tab", "chtimer1=[\t250]\r\n", "russian", 300, 500},
    {"plus sign", "chtimer1=[+250]\r\n", "russian", 250, 500},
    {"sign alone", "chtimer1=[+]\r\n", "russian", 300, 500},
    {"negative", "chtimer2=[-300]\r\n", "russian", 300, 500},
    {"hexadecimal", "chtimer2=[$12C]\r\n", "russian", 300, 300},
    {"lower-case hexadecimal", "chtimer2=[$1c2]\r\nchtimer1=[$0fA]\r\n", "russian", 250, 450},
    {"dollar alone", "chtimer2=[$]\r\n", "russian", 300, 500},
    {"empty timer value", "chtimer2=[]\r\n", "russian", 300, 500},
    {"missing ] on a timer", "chtimer2=[400\r\n", "russian", 300, 500},
    // Low 16 bits as a signed number: 65836 and -65236 are both 300 there.
    {"300 + 65536", "chtimer2=[65836]\r\n", "russian", 300, 300},
    {"300 - 65536", "chtimer2=[-65236]\r\n", "russian", 300, 300},
    {"32 hexadecimal bits", "chtimer2=[$FFFF012C]\r\n", "russian", 300, 300},
    // Out of range numbers fail as a whole, whatever their low 16 bits.
    {"decimal above 32 bits", "chtimer2=[2147483948]\r\n", "russian", 300, 500},
    {"hexadecimal above 32 bits", "chtimer2=[$10000012C]\r\n", "russian", 300, 500},
    {"two keys on a line", "language=[english]chtimer1=[250]\r\n", "english", 300, 500},
    {"second key inside the value", "language=[chtimer1=[250]\r\n", "chtimer1=[250", 300, 500},
    {"timer key inside a timer value", "chtimer1=[chtimer2=[400]\r\n", "russian", 300, 500},
    {"LF-only lines are one line", "chtimer1=[250]\nlanguage=[english]\nchtimer2=[400]\n", "english", 300, 500},
    {"LF-only, key past 255", Repeat("x", 250) + "\nchtimer1=[250]\n", "russian", 300, 500},
    {"Ctrl-Z ends the file", "language=[english]\r\n\x1A" "chtimer1=[250]\r\n", "english", 300, 500},
    {"Ctrl-Z inside a line", "language=[eng\x1Alish]\r\n", "", 300, 500},
    {"Ctrl-Z first", "\x1A" "language=[english]\r\n", "russian", 300, 500},
    {"rejected after accepted", "chtimer2=[400]\r\nchtimer2=[abc]\r\n", "russian", 300, 400},
    {"last accepted wins", "chtimer2=[400]\r\nchtimer2=[600]\r\nchtimer2=[5000]\r\n", "russian", 300, 600},
    {"no line end at the physical end", "chtimer1=[250]", "russian", 250, 500},
    {"lone LF after CR LF starts the next line", "language=[english]\r\n\nchtimer1=[250]\r\n", "english", 250, 500},
    {"CR alone ends a line", "language=[english]\rchtimer1=[250]\r", "english", 250, 500},
    // Line buffer of 255: a key may end at the 255th character, its value is cut off.
    {"key ends at character 255", Repeat("x", 245) + "language=[english]\r\n", "", 300, 500},
    {"value within 255", Repeat("x", 240) + "language=[ab]zzzzz\r\n", "ab", 300, 500},
    {"key past character 255", Repeat("x", 250) + "language=[english]\r\nchtimer2=[400]\r\n", "russian", 300, 400},
    {"huge line", Repeat("y", 70000) + "\r\nchtimer1=[250]\r\n", "russian", 250, 500},
    {"binary garbage", kGarbage + "\r\nchtimer2=[400]\r\n", "russian", 300, 400},
    {"CP866 value", "language=[\xE0\xE3\xE1\xE1\xAA\xA8\xA9]\r\n", "\xE0\xE3\xE1\xE1\xAA\xA8\xA9", 300, 500},
};

TEST_F(SettingsTest, FileContents) {
  // The virtual PC is reset once for the whole table, in SetUp; between cases only the file
  // changes.
  for (const SettingsCase& c : kCases) {
    // Adds the case name to a failure message, which would otherwise point to the same line for
    // every row.
    SCOPED_TRACE(c.name);
    WriteSettingsFile(c.file);
    const Settings settings = ReadSettings();
    EXPECT_EQ(test_support::Str(settings.language), c.language);
    EXPECT_EQ(settings.chtimer1, c.chtimer1);
    EXPECT_EQ(settings.chtimer2, c.chtimer2);
  }
}

// Guards against values kept from one call to the next: a file with no default in it is read
// first, then two inputs that set nothing.
TEST_F(SettingsTest, DefaultsOnEveryCall) {
  WriteSettingsFile("language=[english]\r\nchtimer1=[250]\r\nchtimer2=[400]\r\n");
  // Proves that the first file was really read. Without it the defaults below would also appear if
  // no file were ever found.
  ASSERT_EQ(test_support::Str(ReadSettings().language), "english");

  // A file without keys, then no file: each call starts again from the defaults.
  for (const std::optional<std::string>& file : {std::optional<std::string>("nothing here\r\n"),
                                                 std::optional<std::string>()}) {
    WriteSettingsFile(file);
    const Settings settings = ReadSettings();
    EXPECT_EQ(test_support::Str(settings.language), "russian");
    EXPECT_EQ(settings.chtimer1, 300);
    EXPECT_EQ(settings.chtimer2, 500);
  }
}

// The files are made by hand because WriteSettingsFile uses the spelling INF\test.inf, and here
// both parts must differ from it in case.
TEST_F(SettingsTest, FileNameAndDirectoryMatchWithoutCase) {
  fs::create_directory(directory_ / "inf");
  std::ofstream(directory_ / "inf" / "TEST.INF", std::ios::binary) << "language=[english]\r\n";
  EXPECT_EQ(test_support::Str(ReadSettings().language), "english");
}

TEST_F(SettingsTest, UnreadableSettingsIsSilent) {
  // A directory in the file's place does not open: defaults, and no report.
  fs::create_directories(directory_ / "INF" / "test.inf");
  const Settings settings = ReadSettings();
  EXPECT_EQ(test_support::Str(settings.language), "russian");
  EXPECT_EQ(settings.chtimer1, 300);
  EXPECT_EQ(settings.chtimer2, 500);
  // A cell is a character byte followed by its attribute, so steps of 2 visit the characters
  // alone. The fatal check stops at the first cell that is not blank instead of reporting a whole
  // screen.
  for (uint16_t offset = 0; offset < platform::kTextPageBytes; offset += 2) {
    ASSERT_EQ(platform::ReadTextPage(offset), ' ') << "offset " << offset;
  }
}

TEST_F(SettingsTest, ReadErrorIsARunTimeError) {
  struct Case {
    const char* name;
    // How many bytes can be read before the fault strikes; 0 fails the first read.
    uint32_t afterBytes;
    // Expected twice: as the number in the report and as the exit code of the process.
    uint16_t error;
  };
  // The first read; and a later block of a file larger than one block.
  const Case cases[] = {{"first read", 0, 30}, {"later read", 6000, 29}};
  // Each line has 20 bytes, so the file has 20000 and the fault after 6000 bytes lies well inside
  // it.
  WriteSettingsFile(Repeat("language=[english]\r\n", 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vpc::Reset();
    vpc::InjectReadFault("INF\\test.inf", c.afterBytes, c.error);
    // The error number must match exactly, but the address only by its shape, four hexadecimal
    // digits on each side of the colon, since its value may change with the code.
    std::string report = "Runtime error " + std::to_string(c.error) + " at [0-9A-F]{4}:[0-9A-F]{4}\\.";
    // The statement runs in a child process, because the error ends the program. The parent sees
    // only the exit code and stderr, so the exit handler copies the screen to stderr for the
    // pattern to be matched against.
    EXPECT_EXIT(
        {
          // The exit chain runs after the report is on the screen.
          SetExitChainHead(testpage::DumpScreenToStderr);
          ReadSettings();
        },
        ::testing::ExitedWithCode(c.error), report);
  }
}

}  // namespace
