// The start program's main sequence over its modules.
#include "start/start_program.h"

#include "common/identity.h"
#include "common/launch_protocol.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "start/launch_guard.h"
#include "start/pci/identify.h"
#include "start/refusal_screen.h"
#include "start/settings/settings.h"
#include "start/start_menu.h"
#include "start/start_state.h"

namespace {

constexpr uint8_t kBorderBlue = 1;
constexpr uint8_t kBorderBlack = 0;
constexpr uint8_t kPspTailMaximum = 127;

// Kept for the program's life; only the guard reads the token, and it is never shown.
ShortString launchToken;
ShortString systemName;

// Video BIOS, set border colour: int 10h AX=1001h, BH = colour.
void SetBorderColour(uint8_t colour) {
  platform::Registers regs = {};
  regs.eax = 0x1001;
  regs.ebx = static_cast<uint32_t>(colour) << 8;
  platform::BiosCall(0x10, regs);
}

uint8_t RefuseStart() {
  ShowRefusalScreen(systemName);
  console::ReadKey();  // any key; its code is not used
  return kRefusedStart;
}

}  // namespace

StringView ProgramCommandLine() {
  const uint8_t* tail = platform::DosCommandTail();
  const uint8_t length = tail[0] < kPspTailMaximum ? tail[0] : kPspTailMaximum;
  return StringView(tail + 1, length);
}

uint8_t RunMainSequence(StringView commandLine) {
  ControllerPresent = false;
  launchToken = SystemIdentityText(1);
  systemName = SystemIdentityText(2);
  RussianDisplayText = SystemIdentityText(3);
  EnglishDisplayText = SystemIdentityText(4);

  if (!LaunchGuardAccepts(commandLine, launchToken)) return RefuseStart();

  ReadSettings();
  SetBorderColour(kBorderBlue);
  if (IdentifyController()) ControllerPresent = true;
  const uint8_t menuCode = RunStartMenu();
  SetBorderColour(kBorderBlack);
  return menuCode;
}
