// VIRMAIN.DLL, a stand-in for the main application: it shows the menu code it was
// started with and waits for a key.
#include "common/identity.h"
#include "companions/launch_tail.h"
#include "runtime/console.h"
#include "runtime/program.h"

namespace {

constexpr uint8_t kWhiteOnBlue = 0x1F;

bool IsUpperHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The menu code comes as exactly two upper-case hexadecimal digits.
bool IsMenuCodeText(StringView text) {
  return text.Length() == 2 && IsUpperHexDigit(text.At(1)) && IsUpperHexDigit(text.At(2));
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  ShortString menuCode;
  if (!ReadLaunchKeyword(menuCode)) Halt(kNoLaunchToken);
  if (!IsMenuCodeText(menuCode)) Halt(kUnknownKeyword);

  console::SetTextAttribute(kWhiteOnBlue);
  console::ClearScreen();
  console::WriteLine(ConcatText("VIRMAIN.DLL: ", SystemIdentityView(Identity::kSystemName)));
  console::WriteLine("");
  ShortString line("The main application started with menu code ");
  line.Append(menuCode);
  line.Append('.');
  console::WriteLine(line);
  console::WriteLine("");
  console::WriteLine("Press any key to end.");
  console::ReadKey();
}
