// The bootable images of tools/make-disk (--bootable, floppy and hard disk), booted
// from power-on as a user's PC would boot them: in QEMU with SeaBIOS and in Bochs
// with its own BIOS. FreeDOS starts, our AUTOEXEC.BAT loads the font and starts the
// launcher from \VIREN; the start menu appears, Enter on its first line starts
// VIRMAIN.DLL with menu code 01, a key ends it, and the DOS prompt is back in \VIREN.
// On QEMU the screen as its display draws it shows the menu's Russian in the CP866
// font FONT866.COM loaded, and without the loader it does not.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "testbed/booted_pc/booted_pc.h"
#include "tests/support/command.h"
#include "tests/support/cp866.h"
#include "tools/viren-pc/screenshot.h"

#ifndef VIREN_CP866_PSF
#error "VIREN_CP866_PSF must name the font FONT866.COM is built from"
#endif

namespace {

namespace fs = std::filesystem;
using booted_pc::Disk;
using booted_pc::Key;
using booted_pc::Page;
using test_support::Cp866;

enum class Emulator { kQemu, kBochs };

// A scratch folder of the test's own, removed at its end unless VIREN_KEEP_RUNS is set.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "viren-boot-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (std::getenv("VIREN_KEEP_RUNS") == nullptr && !path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

using booted_pc::MakeBootImage;

std::unique_ptr<booted_pc::Pc> Start(Emulator emulator, const fs::path& image, Disk disk, const fs::path& folder,
                                   std::string& error) {
  return emulator == Emulator::kQemu ? booted_pc::StartQemu(image, disk, folder, error)
                                     : booted_pc::StartBochs(image, disk, folder, error);
}

// The whole start menu: its title box's title on row 7 and its two lines, which
// START.DLL paints last (a page read between the two is a menu half painted).
bool IsStartMenu(const Page& page) {
  return page.Text(21, 7, 38) == Cp866("[ Осуществляется запуск System VIREN ]") &&
         page.Text(13, 8, 22) == Cp866("1. Запуск System VIREN") &&
         page.Text(13, 9, 21) == Cp866("2. Выход из программы");
}

bool Shows(const Page& page, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (page.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// The last row that is not blank.
std::string LastLine(const Page& page) {
  for (int row = 25; row >= 1; --row) {
    if (std::string line = page.Row(row); !line.empty()) return line;
  }
  return "";
}

struct BootCase {
  const char* name;
  Emulator emulator;
  Disk disk;
  const char* prompt;  // the DOS prompt in the installation's folder
};

const BootCase kBootCases[] = {
    {"QemuFloppy", Emulator::kQemu, Disk::kFloppy, "A:\\VIREN>"},
    {"QemuHardDisk", Emulator::kQemu, Disk::kHardDisk, "C:\\VIREN>"},
    {"BochsFloppy", Emulator::kBochs, Disk::kFloppy, "A:\\VIREN>"},
    {"BochsHardDisk", Emulator::kBochs, Disk::kHardDisk, "C:\\VIREN>"},
};

void PrintTo(const BootCase& c, std::ostream* out) { *out << c.name; }

class BootDisk : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootDisk, StartMenuThenMainApplicationThenPrompt) {
  const BootCase& c = GetParam();
  const std::string missing = c.emulator == Emulator::kQemu ? booted_pc::QemuMissing() : booted_pc::BochsMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::string error;
  const fs::path image = MakeBootImage(c.disk, scratch.path(), error);
  ASSERT_FALSE(image.empty()) << error;
  auto pc = Start(c.emulator, image, c.disk, scratch.path(), error);
  ASSERT_NE(pc, nullptr) << error;

  Page page;
  ASSERT_TRUE(pc->RunUntil(IsStartMenu, page)) << "no start menu after power-on; the screen:\n"
                                               << page.Printed() << pc->Diagnosis();

  pc->Press(Key::kEnter);
  const std::string started = "The main application started with menu code 01.";
  ASSERT_TRUE(pc->RunUntil([&](const Page& p) { return Shows(p, started); }, page))
      << "VIRMAIN.DLL did not show menu code 01; the screen:\n" << page.Printed() << pc->Diagnosis();

  pc->Press(Key::kSpace);
  ASSERT_TRUE(pc->RunUntil([&](const Page& p) { return LastLine(p) == c.prompt && !Shows(p, started); }, page))
      << "no DOS prompt " << c.prompt << " after the launcher; the screen:\n" << page.Printed() << pc->Diagnosis();
}

INSTANTIATE_TEST_SUITE_P(Images, BootDisk, ::testing::ValuesIn(kBootCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A binary PPM (P6, maximum 255) as RGB rows.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;
  uint32_t At(int x, int y) const {
    const size_t at = static_cast<size_t>((y * width + x) * 3);
    return static_cast<uint32_t>(static_cast<uint8_t>(rgb[at])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + 1])) << 8 | static_cast<uint8_t>(rgb[at + 2]);
  }
};

bool ReadPpm(const fs::path& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255) return false;
  in.get();
  picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return picture.rgb.size() == static_cast<size_t>(picture.width * picture.height * 3);
}

// The cells of `count` characters from `column` on `row` whose pixels are not the
// font's glyph of the page's character: a cell shows its glyph when the pixels of
// the glyph's set bits have one colour and all its other pixels (the first eight
// columns of the cell, 16 rows) another.
int CellsUnlikeFont(const Picture& screen, const Page& page, int column, int row, int count,
                    const viren_pc::BitmapFont& font) {
  const int cellWidth = screen.width / 80;
  const int cellHeight = screen.height / 25;
  int unlike = 0;
  for (int cell = column; cell < column + count; ++cell) {
    const auto character = static_cast<uint8_t>(page.Text(cell, row, 1)[0]);
    const int left = (cell - 1) * cellWidth;
    const int top = (row - 1) * cellHeight;
    bool haveInk = false, havePaper = false, like = true;
    uint32_t ink = 0, paper = 0;
    for (int y = 0; y < font.height && y < cellHeight; ++y) {
      const uint8_t bits = font.glyphs[static_cast<size_t>(character * font.height + y)];
      for (int x = 0; x < 8; ++x) {
        const uint32_t pixel = screen.At(left + x, top + y);
        const bool set = (bits & (0x80 >> x)) != 0;
        bool& have = set ? haveInk : havePaper;
        uint32_t& colour = set ? ink : paper;
        if (!have) colour = pixel;
        have = true;
        like = like && colour == pixel;
      }
    }
    if (!like || (haveInk && havePaper && ink == paper)) ++unlike;
  }
  return unlike;
}

// AUTOEXEC.BAT of the image without the line that runs FONT866.COM.
std::string DropFontLoader(const fs::path& image, const fs::path& folder) {
  const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
  const fs::path autoexec = folder / "AUTOEXEC.BAT";
  const auto edited = test_support::RunCommand(mtools + "mtype -i " + Quoted(image) +
                                               " ::AUTOEXEC.BAT | grep -v FONT866 >" + Quoted(autoexec) + " && " +
                                               mtools + "mcopy -o -i " + Quoted(image) + " " + Quoted(autoexec) +
                                               " ::AUTOEXEC.BAT 2>&1");
  return edited.status == 0 ? "" : "cannot change AUTOEXEC.BAT: " + edited.output;
}

struct FontCase {
  const char* name;
  bool loader;  // AUTOEXEC.BAT runs FONT866.COM
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class BootDiskFont : public ::testing::TestWithParam<FontCase> {};

// The first word of the start menu's title, "Осуществляется", in the screen as QEMU's
// display draws it: every letter in its glyph of the CP866 font with the loader, and
// none of them without it (the VGA BIOS's own font is code page 437's).
TEST_P(BootDiskFont, RussianWordInTheCp866Glyphs) {
  const FontCase& c = GetParam();
  if (const std::string missing = booted_pc::QemuMissing(); !missing.empty()) GTEST_SKIP() << missing;
  viren_pc::BitmapFont font;
  std::string error;
  ASSERT_TRUE(viren_pc::LoadPsfFont(VIREN_CP866_PSF, font, error)) << error;
  ASSERT_EQ(font.height, 16);
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path image = MakeBootImage(Disk::kFloppy, scratch.path(), error);
  ASSERT_FALSE(image.empty()) << error;
  if (!c.loader) {
    ASSERT_EQ(DropFontLoader(image, scratch.path()), "");
  }
  auto pc = booted_pc::StartQemu(image, Disk::kFloppy, scratch.path(), error);
  ASSERT_NE(pc, nullptr) << error;
  Page page;
  ASSERT_TRUE(pc->RunUntil(IsStartMenu, page)) << page.Printed() << pc->Diagnosis();

  const std::string word = Cp866("Осуществляется");
  const int row = 7;
  const size_t found = page.Row(row).find(word);
  ASSERT_NE(found, std::string::npos) << page.Printed();
  const int column = static_cast<int>(found) + 1;
  for (int cell = column; cell < column + static_cast<int>(word.size()); ++cell) {
    ASSERT_EQ(page.Attribute(cell, row) & 0x80, 0) << "a blinking cell at column " << cell;
  }
  const fs::path dump = scratch.path() / "screen.ppm";
  ASSERT_TRUE(booted_pc::QemuScreenDump(*pc, dump)) << pc->Diagnosis();
  Picture screen;
  ASSERT_TRUE(ReadPpm(dump, screen));
  ASSERT_EQ(screen.height, 25 * 16) << "not the 80 x 25 text mode of 16 rows a character";
  ASSERT_GE(screen.width, 80 * 8);

  const int unlike = CellsUnlikeFont(screen, page, column, row, static_cast<int>(word.size()), font);
  if (c.loader) {
    EXPECT_EQ(unlike, 0) << "letters of \"Осуществляется\" not in the CP866 font's glyphs";
  } else {
    EXPECT_EQ(unlike, static_cast<int>(word.size())) << "letters that showed in CP866 glyphs without the loader";
  }
}

const FontCase kFontCases[] = {{"WithLoader", true}, {"WithoutLoader", false}};

INSTANTIATE_TEST_SUITE_P(Qemu, BootDiskFont, ::testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
