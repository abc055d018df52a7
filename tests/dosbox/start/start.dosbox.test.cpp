// START.DLL in DOSBox: the launch guard's tails, the refusal screen, the menus with
// their borders, key scripts with and without the controller, and Ctrl-Break; the
// timer back in mode 3 and no interrupt vector left changed on every end.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "common/identity.h"
#include "cp866_text.h"
#include "tests/dosbox/dosbox_runner.h"

namespace {

using dosbox::CtrlBreak;
using dosbox::DosCase;
using dosbox::DosResult;
using dosbox::Key;
using dosbox::ScriptKey;
using testpage::Cp866;

constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kAltX = 0x2D00;
constexpr uint16_t kLetterH = 0x2348;
constexpr uint16_t kOne = 0x0231;
constexpr uint16_t kTwo = 0x0332;
constexpr uint16_t kSpace = 0x3920;

std::string Token() {
  ShortString token = SystemIdentityText(1);
  return std::string(reinterpret_cast<const char*>(token.Chars()), token.Length());
}

std::string Machine(const char* name) {
  std::ifstream file(std::string(VIREN_MACHINES) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

DosCase Start(const std::string& tail, std::vector<ScriptKey> keys, const char* machine) {
  DosCase dosCase;
  dosCase.target = "START.DLL";
  dosCase.tail = dosbox::Tail(tail);
  dosCase.keys = std::move(keys);
  dosCase.machine = Machine(machine);
  return dosCase;
}

// Runs the cases side by side, each DOSBox in its own folder.
std::vector<DosResult> RunAll(const std::vector<DosCase>& cases) {
  std::vector<std::future<DosResult>> runs;
  for (const DosCase& dosCase : cases) runs.push_back(std::async(std::launch::async, dosbox::RunDosCase, dosCase));
  std::vector<DosResult> results;
  for (auto& run : runs) results.push_back(run.get());
  return results;
}

// What every end of the program leaves: the timer in mode 3 and the vectors as found.
void ExpectCleanEnd(const DosResult& result) {
  EXPECT_EQ(result.finalScreen.TimerMode(), 3);
  EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors left changed";
  EXPECT_FALSE(result.forced);
}

class StartInDosBox : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

const std::string kRefusalLine1 = "Был произведен несанкционированный запуск системной программы.";

TEST_F(StartInDosBox, GuardTailsAndTheRefusalScreen) {
  const std::string token = Token();
  const struct {
    const char* name;
    std::string tail;
    bool accepted;
  } table[] = {
      {"launcher's tail", token + " STANDART", true},
      {"blanks and tabs around and between", "\t  " + token + " \t STANDART\t ", true},
      {"empty", "", false},
      {"token only", token, false},
      {"lower-case keyword", token + " standart", false},
      {"third word", token + " STANDART STANDART", false},
      {"token plus one character", token + "0 STANDART", false},
      {"wrong token", "VIREN STANDART", false},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    // H H (code 72, as Up) and Enter choose 8 in the menu; the refusal takes one key.
    cases.push_back(Start(c.tail, {Key(kLetterH), Key(kLetterH), Key(kEnter), Key(kEsc)}, "pci-no-controller.machine"));
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_FALSE(result.screens.empty());
    const dosbox::Screen& first = result.screens[0];
    if (table[i].accepted) {
      EXPECT_EQ(result.ExitCode(), 8);
      EXPECT_EQ(result.keyWaits, 3);
      EXPECT_EQ(first.Char(1, 1), 0xB0);
      EXPECT_EQ(first.Attribute(1, 1), 0x17);
      EXPECT_EQ(first.border, 1);
      EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0}));
    } else {
      EXPECT_EQ(result.ExitCode(), 9);
      EXPECT_EQ(result.keyWaits, 1) << "exactly one key";
      EXPECT_EQ(first.Text(1, 1, 62), Cp866(kRefusalLine1));
      EXPECT_TRUE(result.borders.empty()) << "the refusal leaves the border alone";
    }
    EXPECT_EQ(first.TimerMode(), 2) << "the fine timer runs in mode 2 while the program waits";
    ExpectCleanEnd(result);
  }

  // The refusal screen, all of it, from the empty tail's run.
  const dosbox::Screen& screen = results[2].screens[0];
  const std::string name = "System VIREN v.4.0.569 9-Okt-2004";
  const std::string rows[] = {
      Cp866(kRefusalLine1),
      Cp866("Использовать ее может только система ") + name,
      "",
      "The non-authorized start of the system program has been made.",
      "Use her system " + name + " can only",
      "",
      "Es war das unbefugte Starten des Systemprogramms erzeugt.",
      "Sie ausnutzen es kann nur das " + name,
      "",
      "On produisait le demarrage non sanctionne du programme systemique.",
      "La utiliser peut seulement le systeme " + name,
  };
  for (int row = 1; row <= 25; ++row) {
    const std::string line = row <= 11 ? rows[row - 1] : "";
    EXPECT_EQ(screen.Text(1, row, 80), line + std::string(80 - line.size(), ' ')) << "row " << row;
    EXPECT_EQ(screen.Text(1, row, 80).find(token), std::string::npos);
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.Attribute(column, row), 0x0F) << column << "," << row;
    }
  }
}

TEST_F(StartInDosBox, MenusInRussianAndEnglish) {
  const struct {
    const char* name;
    const char* settings;  // nullptr: no INF\test.inf
    int x0;
    std::string line1;
    std::string line2;
    int headlineColumn;
    std::string headline;
  } table[] = {
      {"russian without a settings file", nullptr, 12,
       Cp866(" 1. Запуск System VIREN v.4.0.569 от 9 октября 2004 г. ") + "\x10", Cp866(" 2. Выход из программы"), 21,
       Cp866("[ Осуществляется запуск System VIREN ]")},
      {"english", "language=[english]\r\n", 14, " 1. Start System VIREN v.4.0.569 from Okt 9, 2004. \x10",
       " 2. Exit from the program", 22, "[ Start System VIREN is carried out ]"},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    DosCase dosCase = Start(Token() + " STANDART", {Key(kEsc)}, "pci-no-controller.machine");
    if (c.settings) {
      dosCase.files["INF\\TEST.INF"] = c.settings;
    } else {
      dosCase.deleted.push_back("INF\\TEST.INF");
    }
    cases.push_back(dosCase);
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& c = table[i];
    SCOPED_TRACE(c.name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.ExitCode(), 0);
    ASSERT_EQ(result.screens.size(), 1u);
    const dosbox::Screen& screen = result.screens[0];
    EXPECT_EQ(screen.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0})) << "black after it";
    EXPECT_EQ(screen.Text(c.x0, 8, static_cast<int>(c.line1.size())), c.line1);
    EXPECT_EQ(screen.Text(c.x0, 9, static_cast<int>(c.line2.size())), c.line2);
    EXPECT_EQ(screen.Attribute(c.x0, 8), 0x04);
    EXPECT_EQ(screen.Attribute(c.x0 + 4, 8), 0x02);
    EXPECT_EQ(screen.Attribute(c.x0, 9), 0x34);
    EXPECT_EQ(screen.Attribute(c.x0 + 4, 9), 0x30);
    EXPECT_EQ(screen.Text(c.headlineColumn, 7, static_cast<int>(c.headline.size())), c.headline);
    EXPECT_EQ(screen.Attribute(c.headlineColumn, 7), 0x31);
    // The box from x0 - 2 to x0 + L + 5 with its frame one column inside, the
    // shadow to x0 + L + 7.
    const int length = static_cast<int>(c.line1.size()) - 4;
    EXPECT_EQ(screen.Char(c.x0 - 1, 7), 0xDA);
    EXPECT_EQ(screen.Char(c.x0 + length + 4, 10), 0xD9);
    EXPECT_EQ(screen.Char(c.x0 + length + 5, 10), 0xDB);
    EXPECT_EQ(screen.Attribute(c.x0 + length + 7, 11), 0x01);
    EXPECT_EQ(screen.Attribute(c.x0 + length + 8, 11), 0x17);
    EXPECT_EQ(screen.Text(12, 13, 57), Cp866("[ Краткое справочное руководство по работе с программой ]"));
    EXPECT_EQ(screen.Text(7, 14, 68), Cp866("Клавиши для передвижения по пунктам меню: влево, вправо, вверх, вниз"));
    EXPECT_EQ(screen.Attribute(7, 14), 0x70);
    ExpectCleanEnd(result);
  }
}

TEST_F(StartInDosBox, KeyScriptsWithAndWithoutTheController) {
  const struct {
    const char* name;
    const char* machine;
    std::vector<ScriptKey> keys;
    uint8_t code;
  } table[] = {
      {"no controller: Enter", "pci-no-controller.machine", {Key(kEnter)}, 1},
      {"no controller: 2", "pci-no-controller.machine", {Key(kTwo)}, 2},
      {"no controller: Up Up Up Enter", "pci-no-controller.machine", {Key(kUp), Key(kUp), Key(kUp), Key(kEnter)}, 7},
      {"no controller: Alt-X", "pci-no-controller.machine", {Key(kAltX)}, 0},
      {"no PCI BIOS: Up Up Enter", "pci-no-bios.machine", {Key(kUp), Key(kUp), Key(kEnter)}, 8},
      {"controller: Enter", "pci-controller.machine", {Key(kEnter)}, 8},
      {"controller: 1", "pci-controller.machine", {Key(kOne)}, 8},
      {"controller: 2", "pci-controller.machine", {Key(kTwo)}, 9},
      {"controller: Down Enter", "pci-controller.machine", {Key(kDown), Key(kEnter)}, 0},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    std::vector<ScriptKey> keys = c.keys;
    keys.push_back(Key(kEsc));
    cases.push_back(Start(Token() + " STANDART", keys, c.machine));
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.ExitCode(), table[i].code);
    EXPECT_EQ(result.keyWaits, static_cast<int>(table[i].keys.size())) << "the loop stops at the deciding key";
    EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0}));
    ExpectCleanEnd(result);
  }
}

TEST_F(StartInDosBox, CtrlBreakAtAKeyWaitEndsWith255) {
  const struct {
    const char* name;
    std::string tail;
    std::vector<ScriptKey> keys;
  } table[] = {
      {"in the menu", Token() + " STANDART", {Key(kDown), CtrlBreak()}},
      {"on the refusal screen", "", {CtrlBreak()}},
      {"Ctrl-C in the menu", Token() + " STANDART", {Key(0x2E03)}},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) cases.push_back(Start(c.tail, c.keys, "pci-no-controller.machine"));
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.ExitCode(), 255);
    EXPECT_FALSE(result.keysExhausted);
    ExpectCleanEnd(result);
  }
}

// The DOS system as a user starts it: LAUNCHER.COM runs START.DLL, whose menu code
// VIRMAIN.DLL then shows.
TEST_F(StartInDosBox, TheLauncherHandsTheMenuChoiceToTheMainApplication) {
  const struct {
    const char* name;
    const char* machine;
    std::vector<ScriptKey> keys;
    const char* virmainCode;  // nullptr: VIRMAIN.DLL is not started
  } table[] = {
      {"Enter with the controller", "pci-controller.machine", {Key(kEnter), Key(kEnter)}, "08"},
      {"Up Up Up Enter without it", "pci-no-controller.machine", {Key(kUp), Key(kUp), Key(kUp), Key(kEnter), Key(kEnter)}, "07"},
      {"Esc", "pci-no-controller.machine", {Key(kEsc)}, nullptr},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    DosCase dosCase = Start("", c.keys, c.machine);
    dosCase.target = "LAUNCHER.COM";
    cases.push_back(dosCase);
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& c = table[i];
    SCOPED_TRACE(c.name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.ExitCode(), 0);
    EXPECT_FALSE(result.keysExhausted);
    ASSERT_FALSE(result.screens.empty());
    EXPECT_EQ(result.screens[0].Text(1, 1, 3), "\xB0\xB0\xB0") << "the start menu comes first";
    ASSERT_EQ(result.screens.size(), c.keys.size()) << "a key wait for each key";
    if (c.virmainCode == nullptr) continue;
    std::string page;
    for (int row = 1; row <= 25; ++row) page += result.screens.back().Text(1, row, 80);
    EXPECT_NE(page.find(std::string("menu code ") + c.virmainCode), std::string::npos) << "VIRMAIN.DLL's screen";
  }
}

}  // namespace
