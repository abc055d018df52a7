// FONT866.COM: it asks the BIOS for a VGA (int 10h AX=1A00h), hands the CP866 font to
// the character generator (256 characters of 16 rows from character 0), says so in
// one line and ends with 0; without a VGA it hands over nothing and ends with 1.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/call_recorder.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/text_page.h"
#include "tools/viren-pc/screenshot.h"

#ifndef VIREN_CP866_PSF
#error "VIREN_CP866_PSF must name the font the loader is built from"
#endif

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr uint32_t kDisplayCombination = 0x1A00;

// Keeps the calls; answers the display-combination call with the AL and BL chosen.
class FontRecorder : public vpc::CallRecorder {
 public:
  FontRecorder(uint8_t al, uint8_t bl) : al_(al), bl_(bl) {}

  void BeforeBiosCall(uint8_t vector, const platform::Registers& regs) override {
    if (vector == 0x10) videoCalls.push_back(regs.eax & 0xFFFF);
  }
  void AfterBiosCall(uint8_t vector, platform::Registers& regs) override {
    if (vector == 0x10 && videoCalls.back() == kDisplayCombination) {
      regs.eax = (regs.eax & ~0xFFu) | al_;
      regs.ebx = (regs.ebx & ~0xFFu) | bl_;
    }
  }
  void FontLoaded(const uint8_t* glyphs, uint16_t count, uint16_t first, uint8_t height) override {
    std::fprintf(stderr, "font handed over\n");
    loads.push_back({std::vector<uint8_t>(glyphs, glyphs + count * height), count, first, height});
    callsBeforeFont = videoCalls.size();
  }

  struct Load {
    std::vector<uint8_t> glyphs;
    uint16_t count;
    uint16_t first;
    uint8_t height;
  };
  std::vector<uint32_t> videoCalls;  // AX of each int 10h call
  std::vector<Load> loads;
  size_t callsBeforeFont = 0;

 private:
  uint8_t al_;
  uint8_t bl_;
};

class Font866 : public ::testing::Test {
 protected:
  void SetUp() override {
    vpc::Reset();
    console::Startup();
    SetExitChainHead(nullptr);
  }
  void TearDown() override { vpc::SetCallRecorder(nullptr); }
};

TEST_F(Font866, HandsTheCp866FontToAVga) {
  viren_pc::BitmapFont font;
  std::string error;
  ASSERT_TRUE(viren_pc::LoadPsfFont(VIREN_CP866_PSF, font, error)) << error;
  ASSERT_EQ(font.height, 16);
  // A VGA with a colour display (08h) or a monochrome one (07h).
  for (uint8_t display : {0x08, 0x07}) {
    SCOPED_TRACE(display);
    vpc::Reset();
    console::Startup();
    FontRecorder recorder(0x1A, display);
    vpc::SetCallRecorder(&recorder);
    ProgramMain();
    vpc::SetCallRecorder(nullptr);
    ASSERT_EQ(recorder.loads.size(), 1u);
    ASSERT_GE(recorder.callsBeforeFont, 1u);
    EXPECT_EQ(recorder.videoCalls.front(), kDisplayCombination) << "asks for a VGA first";
    const FontRecorder::Load& load = recorder.loads.front();
    EXPECT_EQ(load.count, 256);
    EXPECT_EQ(load.first, 0);
    EXPECT_EQ(load.height, 16);
    EXPECT_TRUE(load.glyphs == font.glyphs) << "the glyphs of " << VIREN_CP866_PSF;
    EXPECT_NE(testpage::Row(1).find("FONT866: code page 866 font loaded."), std::string::npos) << testpage::Row(1);
  }
}

TEST_F(Font866, WithoutAVgaHandsOverNothingAndEndsWithOne) {
  struct Case {
    const char* name;
    uint8_t al;
    uint8_t bl;
  };
  // An older BIOS leaves AL as it was; a VGA BIOS may report an EGA display.
  for (const Case& c : {Case{"no display combination call", 0x00, 0x08}, Case{"an EGA colour display", 0x1A, 0x04},
                        Case{"no display", 0x1A, 0x00}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          FontRecorder recorder(c.al, c.bl);
          vpc::SetCallRecorder(&recorder);
          SetExitChainHead(&testpage::DumpScreenToStderr);
          ProgramMain();
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("FONT866: no VGA, the code page 866 font is not loaded."), Not(HasSubstr("font handed over"))));
  }
}

}  // namespace
