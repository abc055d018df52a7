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

namespace {

constexpr uint8_t kBorderBlue = 1;
constexpr uint8_t kBorderBlack = 0;

// Video BIOS, set border colour: int 10h AX=1001h, BH = colour.
void SetBorderColour(uint8_t colour) {
  platform::Registers regs = {};
  regs.eax = 0x1001;
  regs.ebx = static_cast<uint32_t>(colour) << 8;
  platform::BiosCall(0x10, regs);
}

uint8_t RefuseStart(StringView systemName) {
  ShowRefusalScreen(systemName);
  console::ReadKey();  // any key; its code is not used
  return kRefusedStart;
}

}  // namespace

uint8_t RunMainSequence(StringView commandLine) {
  // Only the guard reads the token, and it is never shown.
  const StringView launchToken = SystemIdentityView(Identity::kLaunchToken);
  const StringView systemName = SystemIdentityView(Identity::kSystemName);
  MenuInput menu = {};
  menu.ControllerPresent = false;
  menu.RussianDisplayText = SystemIdentityView(Identity::kRussianDisplayText);
  menu.EnglishDisplayText = SystemIdentityView(Identity::kEnglishDisplayText);

  if (!LaunchGuardAccepts(commandLine, launchToken)) return RefuseStart(systemName);

  const Settings settings = ReadSettings();
  menu.language = MenuLanguageOf(settings.language);
  SetBorderColour(kBorderBlue);
  if (IdentifyController().ControllerPresent) menu.ControllerPresent = true;
  const uint8_t menuCode = RunStartMenu(menu);
  SetBorderColour(kBorderBlack);
  return menuCode;
}
