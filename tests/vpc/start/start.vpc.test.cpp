// START.DLL on the virtual PC: the launch guard's tails, the menu's screens and
// borders, key scripts and exit codes with and without the controller, Ctrl-Break,
// and the whole system from the launcher to VIRMAIN.DLL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/identity.h"
#include "cp866_text.h"
#include "tests/vpc/vpc_runner.h"

namespace {

using testpage::Cp866;
using vpc_runner::Result;
using vpc_runner::Scenario;

const std::string kControllerMachine = VIREN_MACHINES "/pci-controller.machine";
const std::string kOtherDisplayMachine = VIREN_MACHINES "/pci-other-display.machine";

std::string Token() {
  ShortString token = SystemIdentityText(1);
  return std::string(reinterpret_cast<const char*>(token.Chars()), token.Length());
}

Scenario Start(const std::string& tail, const std::string& keys, const std::string& pci = "none") {
  Scenario scenario;
  scenario.program = "START.DLL";
  scenario.tail = tail;
  scenario.keys = keys;
  scenario.pci = pci;
  return scenario;
}

std::string LauncherTail() { return Token() + " STANDART"; }

const std::string kRefusalLine1 = "Был произведен несанкционированный запуск системной программы.";

// The channel 0 mode byte last written to port 43h: 36h is mode 3, as at power-on.
int LastTimerMode(const Result& result) {
  int last = -1;
  for (const auto& write : result.portWrites) {
    if (write.port == 0x43) last = write.value;
  }
  return last;
}

TEST(StartOnVirtualPc, GuardTails) {
  const std::string token = Token();
  const struct {
    const char* name;
    std::string tail;
    bool accepted;
  } cases[] = {
      {"launcher's tail", token + " STANDART", true},
      {"blanks and tabs around and between", "\t  " + token + " \t STANDART\t ", true},
      {"empty", "", false},
      {"token only", token, false},
      {"lower-case keyword", token + " standart", false},
      {"third word", token + " STANDART STANDART", false},
      {"token plus one character", token + "0 STANDART", false},
      {"wrong token", "VIREN STANDART", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // H H (code 72, as Up) and Enter choose 8 in the menu; the refusal takes one key.
    Result result = vpc_runner::Run(Start(c.tail, "H,H,Enter,Esc"));
    ASSERT_FALSE(result.timedOut);
    ASSERT_FALSE(result.screens.empty());
    const vpc_runner::Screen& first = result.screens[0];
    if (c.accepted) {
      EXPECT_EQ(result.exitStatus, 8);
      EXPECT_EQ(result.keysRead.size(), 3u);
      EXPECT_EQ(first.Char(1, 1), 0xB0);
      EXPECT_EQ(first.Attribute(1, 1), 0x17);
      EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    } else {
      EXPECT_EQ(result.exitStatus, 9);
      EXPECT_EQ(result.keysRead.size(), 1u);
      EXPECT_EQ(first.Row(1), Cp866(kRefusalLine1));
      EXPECT_EQ(first.Attribute(1, 1), 0x0F);
      EXPECT_TRUE(result.borders.empty()) << "the refusal leaves the border alone";
    }
    EXPECT_EQ(LastTimerMode(result), 0x36) << "the timer is back in mode 3 at every end";
  }
}

TEST(StartOnVirtualPc, RefusalScreenNamesTheSystemAndHidesTheToken) {
  Result result = vpc_runner::Run(Start("", "Space"));
  ASSERT_EQ(result.exitStatus, 9);
  ASSERT_EQ(result.screens.size(), 1u);
  const vpc_runner::Screen& screen = result.screens[0];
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
    EXPECT_EQ(screen.Row(row), row <= 11 ? rows[row - 1] : "") << "row " << row;
    EXPECT_EQ(screen.Text(1, row, 80).find(Token()), std::string::npos);
    EXPECT_EQ(screen.Text(1, row, 80).find("<launch token>"), std::string::npos) << "the token, masked";
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.Attribute(column, row), 0x0F) << column << "," << row;
    }
  }
}

TEST(StartOnVirtualPc, MenuInEachLanguageWithABlueBorder) {
  const struct {
    const char* name;
    std::string settings;
    int x0;
    std::string line1;
    std::string line2;
    int headlineColumn;
    std::string headline;
  } cases[] = {
      {"russian by default", "", 12, Cp866(" 1. Запуск System VIREN v.4.0.569 от 9 октября 2004 г. ") + "\x10",
       Cp866(" 2. Выход из программы"), 21, Cp866("[ Осуществляется запуск System VIREN ]")},
      {"english", "language=[english]\r\n", 14, " 1. Start System VIREN v.4.0.569 from Okt 9, 2004. \x10",
       " 2. Exit from the program", 22, "[ Start System VIREN is carried out ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = Start(LauncherTail(), "Esc");
    if (c.settings.empty()) {
      scenario.removeFiles = {"INF/test.inf"};
    } else {
      scenario.files = {{"INF/test.inf", c.settings}};
    }
    Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_EQ(result.screens.size(), 1u);
    const vpc_runner::Screen& screen = result.screens[0];
    EXPECT_EQ(screen.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    EXPECT_EQ(result.finalScreen.border, 0);
    EXPECT_EQ(screen.Text(c.x0, 8, static_cast<int>(c.line1.size())), c.line1);
    EXPECT_EQ(screen.Text(c.x0, 9, static_cast<int>(c.line2.size())), c.line2);
    EXPECT_EQ(screen.Attribute(c.x0, 8), 0x04);
    EXPECT_EQ(screen.Attribute(c.x0 + 4, 8), 0x02);
    EXPECT_EQ(screen.Attribute(c.x0, 9), 0x34);
    EXPECT_EQ(screen.Text(c.headlineColumn, 7, static_cast<int>(c.headline.size())), c.headline);
    EXPECT_EQ(screen.Text(12, 13, 57), Cp866("[ Краткое справочное руководство по работе с программой ]"));
    EXPECT_EQ(screen.Text(7, 22, 28), Cp866("Дополнительные клавиши: 1, 2"));
    EXPECT_EQ(screen.cursorColumn, 0);
    EXPECT_EQ(screen.cursorRow, 0);
  }
}

TEST(StartOnVirtualPc, KeyScriptsWithAndWithoutTheController) {
  const struct {
    const char* name;
    std::string pci;
    std::string keys;
    int code;
  } cases[] = {
      {"no PCI BIOS: Enter", "none", "Enter", 1},
      {"no PCI BIOS: 2", "none", "2", 2},
      {"no PCI BIOS: Up Up Up Enter", "none", "Up,Up,Up,Enter", 7},
      {"no PCI BIOS: Alt-X", "none", "Alt-X", 0},
      {"no PCI BIOS: minus", "none", "-", 0},
      {"no PCI BIOS: Alt-M", "none", "0x3200", 2},
      {"another display: Enter", kOtherDisplayMachine, "Enter", 1},
      {"controller: Enter", kControllerMachine, "Enter", 8},
      {"controller: 1", kControllerMachine, "1", 8},
      {"controller: 2", kControllerMachine, "2", 9},
      {"controller: Down Enter", kControllerMachine, "Down,Enter", 0},
      {"controller: Alt-N", kControllerMachine, "0x3100", 8},
      {"controller: Esc", kControllerMachine, "Esc", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result result = vpc_runner::Run(Start(LauncherTail(), c.keys + ",Esc", c.pci));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.code);
    EXPECT_FALSE(result.keysExhausted);
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
  }
}

TEST(StartOnVirtualPc, CtrlBreakAtAKeyWaitEndsWith255AfterTheExitHandlers) {
  const struct {
    const char* name;
    std::string tail;
    std::string keys;
  } cases[] = {
      {"in the menu", LauncherTail(), "Down,Break"},
      {"on the refusal screen", "", "Break"},
      {"Ctrl-C in the menu", LauncherTail(), "Ctrl-C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result result = vpc_runner::Run(Start(c.tail, c.keys));
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(LastTimerMode(result), 0x36);
  }
}

// A read error in a file ends the program with the run-time error's number. The
// settings are read before the border turns blue, the name database after it.
TEST(StartOnVirtualPc, ReadErrorsEndWithTheRunTimeErrorNumber) {
  const struct {
    const char* name;
    std::string fault;
    std::vector<int> borders;
  } cases[] = {
      {"settings file", "INF\\test.inf:4:30", {}},
      {"name database", "DATA\\PCI.DAT:20:30", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = Start(LauncherTail(), "Enter", kControllerMachine);
    scenario.failReads = {c.fault};
    Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.exitStatus, 30);
    EXPECT_TRUE(result.screens.empty()) << "no menu";
    EXPECT_EQ(result.borders, c.borders);
    EXPECT_EQ(result.finalScreen.Text(1, 1, 17), "Runtime error 30 ");
    EXPECT_EQ(LastTimerMode(result), 0x36);
  }
}

TEST(StartOnVirtualPc, TheWholeSystemHandsTheMenuCodeToTheMainApplication) {
  const struct {
    const char* name;
    std::string pci;
    std::string keys;
    const char* virmainTail;  // nullptr: VIRMAIN.DLL is not started
  } cases[] = {
      {"Enter without the controller", "none", "Enter,Enter", " 01"},
      {"Enter with the controller", kControllerMachine, "Enter,Enter", " 08"},
      {"2 with the controller", kControllerMachine, "2", nullptr},
      {"Esc", "none", "Esc", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    scenario.keys = c.keys;
    scenario.pci = c.pci;
    Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_EQ(result.ExecsOf("START.DLL").size(), 1u);
    // The trace shows the exact token masked.
    EXPECT_EQ(result.ExecsOf("START.DLL")[0].tail, "<launch token> STANDART");
    const auto virmain = result.ExecsOf("VIRMAIN.DLL");
    if (c.virmainTail == nullptr) {
      EXPECT_TRUE(virmain.empty());
      continue;
    }
    ASSERT_EQ(virmain.size(), 1u);
    EXPECT_EQ(virmain[0].tail, std::string("<launch token>") + c.virmainTail);
    ASSERT_EQ(result.screens.size(), 2u);
    EXPECT_EQ(result.screens[1].program, "VIRMAIN.DLL");
  }
}

}  // namespace
