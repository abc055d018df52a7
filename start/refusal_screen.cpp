// The refusal screen: the four-language message of an unauthorised start.
#include "start/refusal_screen.h"

#include "runtime/console.h"
#include "runtime/cp866.h"

namespace {

// Attribute bytes are background * 16 + foreground: 0 * 16 + 15.
constexpr uint8_t kWhiteOnBlack = 15;

constexpr StringView kRussianLine1 = Cp866<"Был произведен несанкционированный запуск системной программы.">;
// The blank at the end separates the text from the system name that WriteNamedLine appends.
constexpr StringView kRussianLine2 = Cp866<"Использовать ее может только система ">;

// Joins the three parts without adding blanks, so `before` and `after` must bring their own, and
// writes them as one line.
void WriteNamedLine(StringView before, StringView systemName, StringView after) {
  ShortString line = before;
  line.Append(systemName);
  line.Append(after);
  console::WriteLine(line);
}

}  // namespace

void ShowRefusalScreen(StringView systemName) {
  // Set before the clear, because ClearScreen fills the screen with the current attribute.
  console::SetTextAttribute(kWhiteOnBlack);
  console::ClearScreen();
  console::WriteLine(kRussianLine1);
  WriteNamedLine(kRussianLine2, systemName, "");
  console::WriteLine("");
  console::WriteLine("The non-authorized start of the system program has been made.");
  // Here the name stands inside the sentence, so `after` begins with a blank.
  WriteNamedLine("Use her system ", systemName, " can only");
  console::WriteLine("");
  console::WriteLine("Es war das unbefugte Starten des Systemprogramms erzeugt.");
  WriteNamedLine("Sie ausnutzen es kann nur das ", systemName, "");
  console::WriteLine("");
  console::WriteLine("On produisait le demarrage non sanctionne du programme systemique.");
  WriteNamedLine("La utiliser peut seulement le systeme ", systemName, "");
}
