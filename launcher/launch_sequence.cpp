// The launch sequence, step by step, and the hand-off of START.DLL's exit code.
#include "launcher/launch_sequence.h"

#include "common/identity.h"
#include "common/launch_protocol.h"
#include "launcher/child_run.h"
#include "launcher/hex_byte.h"
#include "platform/platform.h"
#include "runtime/console.h"

namespace {

constexpr uint8_t kWhiteOnBlack = 15;
constexpr uint8_t kLightGreyOnBlack = 7;

void ClearScreenTo(uint8_t attribute) {
  console::SetTextAttribute(attribute);
  console::ClearScreen();
}

// Typematic rate and delay (int 16h AX=0305h, BX=0: delay 250 ms, 30 characters a
// second), then key click on (AH=04h AL=01h).
void SetKeyboard() {
  platform::Registers regs = {};
  regs.eax = 0x0305;
  platform::BiosCall(0x16, regs);
  regs.eax = 0x0401;
  regs.ebx = 0;
  platform::BiosCall(0x16, regs);
}

}  // namespace

void LaunchSequenceStartup() {
  // The run-time has put its Ctrl-Break and Ctrl-C handlers in before the modules'
  // start-up steps. Take them out for a moment, so that what is kept for the children
  // is what DOS handed over, then put them back.
  platform::RemoveInterruptHandlers();
  SaveStartVectors();
  platform::InstallInterruptHandlers();
}

// START.DLL in too small a memory block ends at once with this code, which makes the
// launcher start nothing more, as after a refused start.
static_assert(platform::kNoMemoryExitCode == kRefusedStart);

uint8_t MenuCodeOf(bool started, uint16_t returnCode) {
  // DOS reports the previous child's code after a failed exec; that must not pass
  // for a choice made in the start menu.
  if (!started) return 0;
  uint8_t menuCode = static_cast<uint8_t>(returnCode & 0xFF);
  if (menuCode == kRefusedStart) menuCode = 0;
  return menuCode;
}

void RunLaunchSequence() {
  // Kept for the whole run, which is this call: the first word of every child's tail.
  // A view of the constant text, so the resident launcher holds no copy of it.
  const StringView LaunchToken = SystemIdentityView(Identity::kLaunchToken);

  // Only PSP, image, static data and stack stay; the rest is for the children.
  platform::DosResizeOwnBlock(platform::ResidentParagraphs());

  RunChild("BLINKMOD.DLL", LaunchToken, kHideKeyword);
  SetKeyboard();
  ClearScreenTo(kWhiteOnBlack);

  bool started = RunChild("START.DLL", LaunchToken, kStandartKeyword);
  uint8_t menuCode = MenuCodeOf(started, platform::DosChildReturnCode());

  if (menuCode != 0) {
    ClearScreenTo(kWhiteOnBlack);
    RunChild("VIRMAIN.DLL", LaunchToken, HexByteText(menuCode));
  }
  ClearScreenTo(kLightGreyOnBlack);
  RunChild("BLINKMOD.DLL", LaunchToken, kStandartKeyword);
}
