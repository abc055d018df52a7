// The virtual PC's video and keyboard BIOS and its Ctrl-Break handling.
#include <gtest/gtest.h>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "tests/support/text_page.h"

namespace {

// Each test starts from a freshly reset virtual PC, makes BIOS calls through a register record and
// checks the returned registers, the text page or the PC's own queries. Call fills a zeroed record
// with the four given registers and returns it as the BIOS left it. Key tests queue their keys
// before the call that reads them. Tests that install the interrupt handlers remove them again at
// their end.
platform::Registers Call(uint8_t vector, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
  platform::Registers r{};
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edx = edx;
  platform::BiosCall(vector, r);
  return r;
}

// A cell by the BIOS's column and row, counted from 0.
uint8_t CharAt(uint8_t column, uint8_t row) {
  return testpage::CharacterAt(static_cast<uint8_t>(column + 1), static_cast<uint8_t>(row + 1));
}
uint8_t AttributeAt(uint8_t column, uint8_t row) {
  return testpage::AttributeAt(static_cast<uint8_t>(column + 1), static_cast<uint8_t>(row + 1));
}

class Bios : public ::testing::Test {
 protected:
  void SetUp() override { vpc::Reset(); }
};

TEST_F(Bios, PowerOnState) {
  EXPECT_EQ(vpc::VideoMode(), 3);
  EXPECT_EQ(vpc::BorderColour(), 0);
  EXPECT_EQ(vpc::CursorShape(), 0x0607);
  EXPECT_EQ(CharAt(0, 0), 0x20);
  EXPECT_EQ(AttributeAt(79, 24), 0x07);
  platform::Registers r = Call(0x10, 0x0F00);
  EXPECT_EQ(r.eax & 0xFFFF, 0x5003u);  // 80 columns, mode 3
}

TEST_F(Bios, TextPageIgnoresWritesPastItsEnd) {
  // The page is 80 * 25 cells of two bytes, so 3999 is the attribute of the last cell and 4000 the
  // first offset outside.
  platform::WriteTextPage(3999, 0x4F);
  platform::WriteTextPage(4000, 0x41);
  platform::WriteTextPage(0xFFFF, 0x41);
  EXPECT_EQ(platform::ReadTextPage(3999), 0x4F);
  EXPECT_EQ(platform::ReadTextPage(4000), 0);
  // The first cell is still a blank, so the writes past the end did not wrap round to the start.
  EXPECT_EQ(platform::ReadTextPage(0), 0x20);
}

TEST_F(Bios, BorderSetAndReadBack) {
  // The border colour goes in BH, so 0100h in BX sets colour 1; function 1008h gives it back in BH
  // too.
  Call(0x10, 0x1001, 0x0100);
  EXPECT_EQ(vpc::BorderColour(), 1);
  platform::Registers r = Call(0x10, 0x1008);
  EXPECT_EQ((r.ebx >> 8) & 0xFF, 1u);
}

TEST_F(Bios, CursorPositionAndShape) {
  Call(0x10, 0x0200, 0, 0, 0x0C27);  // row 12, column 39
  Call(0x10, 0x0100, 0, 0x2000);     // hidden
  platform::Registers r = Call(0x10, 0x0300);
  EXPECT_EQ(r.edx & 0xFFFF, 0x0C27u);
  EXPECT_EQ(r.ecx & 0xFFFF, 0x2000u);
  uint8_t column, row;
  vpc::CursorPosition(column, row);
  EXPECT_EQ(column, 39);
  EXPECT_EQ(row, 12);
}

TEST_F(Bios, ScrollWindowClearsWithTheAttribute) {
  // A row takes 160 bytes, so this letters column 0 alone, from A in row 0 to Y in row 24, and
  // leaves the attributes at 07h.
  for (int row = 0; row < 25; ++row) platform::WriteTextPage(static_cast<uint16_t>(row * 160), static_cast<uint8_t>('A' + row));
  // Clear rows 2-4, columns 0-9 with 1Eh.
  Call(0x10, 0x0600, 0x1E00, 0x0200, 0x0409);
  EXPECT_EQ(CharAt(0, 2), 0x20);
  // Both corners belong to the window: column 9 of row 4 is cleared, and column 10 keeps its
  // attribute.
  EXPECT_EQ(AttributeAt(9, 4), 0x1E);
  EXPECT_EQ(AttributeAt(10, 4), 0x07);
  EXPECT_EQ(CharAt(0, 5), 'F');
  // Scroll the whole screen up by one: row 0 gets what row 1 held, the last row is blank.
  Call(0x10, 0x0601, 0x0700, 0x0000, 0x184F);
  EXPECT_EQ(CharAt(0, 0), 'B');
  // The F stood in row 5, just below the cleared window, and has moved up by one.
  EXPECT_EQ(CharAt(0, 4), 'F');
  EXPECT_EQ(CharAt(0, 24), 0x20);
}

TEST_F(Bios, ModeSetClearsThePageAndTheBorder) {
  platform::WriteTextPage(0, 'X');
  Call(0x10, 0x1001, 0x0400);
  // Mode 3 is already set, yet setting it again must still clear the page and the border.
  Call(0x10, 0x0003);
  EXPECT_EQ(CharAt(0, 0), 0x20);
  EXPECT_EQ(vpc::BorderColour(), 0);
  Call(0x10, 0x0013);
  EXPECT_EQ(vpc::VideoMode(), 0x13);
}

TEST_F(Bios, KeysComeInOrderAndCheckingLeavesThemQueued) {
  const uint16_t keys[] = {vpc::keys::kUp, 0x2368, vpc::keys::kEnter};
  vpc::PushKeys(keys, 3);
  platform::Registers r = Call(0x16, 0x0100);
  EXPECT_EQ(r.zero, 0);
  EXPECT_EQ(r.eax & 0xFFFF, vpc::keys::kUp);
  EXPECT_EQ(vpc::PendingKeys(), 3);
  // Function 00h takes the keys out in the order pushed, which leaves the queue empty for the
  // check after the loop.
  for (uint16_t key : keys) EXPECT_EQ(Call(0x16, 0x0000).eax & 0xFFFF, key);
  r = Call(0x16, 0x1100);
  EXPECT_EQ(r.zero, 1);
}

TEST_F(Bios, TypematicAndKeyClickAreAccepted) {
  platform::Registers r = Call(0x16, 0x0305, 0x0000);
  EXPECT_EQ(r.carry, 0);
  r = Call(0x16, 0x0401);
  EXPECT_EQ(r.carry, 0);
}

TEST_F(Bios, CtrlBreakRaisesTheFlagOnlyThroughAnInstalledHandler) {
  vpc::PushCtrlBreak();
  // Without a handler the break still ends the key wait with key word 0, but no request is raised.
  EXPECT_EQ(Call(0x16, 0x0000).eax & 0xFFFF, 0u);
  EXPECT_FALSE(platform::TakeBreakRequest());

  const uint32_t before = platform::DosGetVector(0x1B);
  platform::InstallInterruptHandlers();
  EXPECT_NE(platform::DosGetVector(0x1B), before);
  vpc::PushCtrlBreak();
  // Esc is queued behind the break: the first wait returns 0 for the break, and Esc is still there
  // for the next one.
  vpc::PushKey(vpc::keys::kEsc);
  EXPECT_EQ(Call(0x16, 0x1000).eax & 0xFFFF, 0u);
  EXPECT_TRUE(platform::TakeBreakRequest());
  EXPECT_FALSE(platform::TakeBreakRequest());  // taken once
  EXPECT_EQ(Call(0x16, 0x0000).eax & 0xFFFF, vpc::keys::kEsc);
  platform::RemoveInterruptHandlers();
  EXPECT_EQ(platform::DosGetVector(0x1B), before);
}

TEST_F(Bios, AKeyWaitWithNoKeyLeftEndsAsCtrlBreakWould) {
  platform::InstallInterruptHandlers();
  // With nothing queued the wait returns 0 and raises the break request instead of blocking, so a
  // test that runs out of keys does not hang.
  EXPECT_EQ(Call(0x16, 0x0000).eax & 0xFFFF, 0u);
  EXPECT_TRUE(platform::TakeBreakRequest());
  EXPECT_TRUE(vpc::KeysExhausted());
  platform::RemoveInterruptHandlers();
}

TEST_F(Bios, VectorsAreOneTable) {
  platform::DosSetVector(0x60, 0x12345678);
  EXPECT_EQ(platform::DosGetVector(0x60), 0x12345678u);
  // The neighbouring vector shows that the write reached its own entry only.
  EXPECT_NE(platform::DosGetVector(0x61), 0x12345678u);
}

}  // namespace
