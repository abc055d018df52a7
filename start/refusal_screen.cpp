// The refusal screen: the four-language message of an unauthorised start (CP866 texts).
#include "start/refusal_screen.h"

#include "runtime/console.h"

namespace {

constexpr uint8_t kWhiteOnBlack = 15;

// "Был произведен несанкционированный запуск системной программы."
constexpr char kRussianLine1[] =
    "\x81\xEB\xAB \xAF\xE0\xAE\xA8\xA7\xA2\xA5\xA4\xA5\xAD \xAD\xA5\xE1\xA0\xAD\xAA\xE6\xA8\xAE"
    "\xAD\xA8\xE0\xAE\xA2\xA0\xAD\xAD\xEB\xA9 \xA7\xA0\xAF\xE3\xE1\xAA \xE1\xA8\xE1\xE2\xA5\xAC"
    "\xAD\xAE\xA9 \xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xEB.";
// "Использовать ее может только система "
constexpr char kRussianLine2[] =
    "\x88\xE1\xAF\xAE\xAB\xEC\xA7\xAE\xA2\xA0\xE2\xEC \xA5\xA5 \xAC\xAE\xA6\xA5\xE2 \xE2\xAE\xAB"
    "\xEC\xAA\xAE \xE1\xA8\xE1\xE2\xA5\xAC\xA0 ";

void WriteNamedLine(StringView before, StringView systemName, StringView after) {
  ShortString line = before;
  line.Append(systemName);
  line.Append(after);
  console::WriteLine(line);
}

}  // namespace

void ShowRefusalScreen(StringView systemName) {
  console::SetTextAttribute(kWhiteOnBlack);
  console::ClearScreen();
  console::WriteLine(kRussianLine1);
  WriteNamedLine(kRussianLine2, systemName, "");
  console::WriteLine("");
  console::WriteLine("The non-authorized start of the system program has been made.");
  WriteNamedLine("Use her system ", systemName, " can only");
  console::WriteLine("");
  console::WriteLine("Es war das unbefugte Starten des Systemprogramms erzeugt.");
  WriteNamedLine("Sie ausnutzen es kann nur das ", systemName, "");
  console::WriteLine("");
  console::WriteLine("On produisait le demarrage non sanctionne du programme systemique.");
  WriteNamedLine("La utiliser peut seulement le systeme ", systemName, "");
}
