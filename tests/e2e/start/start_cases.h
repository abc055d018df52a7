// START.DLL cases shared by the start program's unit suite and its end-to-end suite
// on every machine: the launch guard's tails, the refusal screen, the menus, key scripts and the ways the program
// ends. Keys are key scripts as viren-pc takes them ("Up,Up,Enter", "Break").
// Screens are any type with Char, Attribute and Text(column, row, length), 1-based.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/cp866.h"
#include "testbed/run/launch_token.h"
#include "testbed/run/run.h"

namespace start_cases {

using run::LaunchToken;

// The tail the launcher hands START.DLL.
inline std::string LauncherTail() { return run::LauncherTail("STANDART"); }

// ---- the launch guard ----

struct GuardTail {
  const char* name;
  std::string tail;
  bool accepted;
};

inline std::vector<GuardTail> GuardTails(const std::string& token) {
  return {
      {"launcher's tail", token + " STANDART", true},
      {"blanks and tabs around and between", "\t  " + token + " \t STANDART\t ", true},
      {"empty", "", false},
      {"token only", token, false},
      {"lower-case keyword", token + " standart", false},
      {"third word", token + " STANDART STANDART", false},
      {"token plus one character", token + "0 STANDART", false},
      {"wrong token", "VIREN STANDART", false},
  };
}

// H H (code 72, as Up) then Enter choose 8 in the menu, after three key waits; the
// refusal takes any one key and ends with 9.
constexpr char kGuardKeys[] = "H,H,Enter,Esc";
constexpr int kAcceptedCode = 8;
constexpr int kAcceptedKeyWaits = 3;
constexpr int kRefusedCode = 9;

// The refusal screen's eleven lines (CP866), in white on black; the rest is blank.
inline std::vector<std::string> RefusalRows() {
  const std::string name = "System VIREN v.4.0.569 9-Okt-2004";
  return {
      test_support::Cp866("Был произведен несанкционированный запуск системной программы."),
      test_support::Cp866("Использовать ее может только система ") + name,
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
}

// The first screen after the guard's verdict: the menu's background, or the refusal.
template <typename Screen>
void ExpectGuardScreen(const Screen& first, bool accepted) {
  if (accepted) {
    EXPECT_EQ(first.Char(1, 1), 0xB0) << "menu background";
    EXPECT_EQ(first.Attribute(1, 1), 0x17);
  } else {
    const std::string line1 = RefusalRows()[0];
    EXPECT_EQ(first.Text(1, 1, static_cast<int>(line1.size())), line1);
    EXPECT_EQ(first.Attribute(1, 1), 0x0F);
  }
}

// All 25 rows of the refusal screen: the lines padded with blanks, every cell white
// on black, and the token neither in clear nor as the mask a trace or log shows.
template <typename Screen>
void ExpectRefusalScreen(const Screen& screen) {
  const std::vector<std::string> rows = RefusalRows();
  const std::string token = LaunchToken();
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string line = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    const std::string text = screen.Text(1, row, 80);
    EXPECT_EQ(text, line + std::string(80 - line.size(), ' '));
    EXPECT_EQ(text.find(token), std::string::npos) << "the token is never shown";
    EXPECT_EQ(text.find("<launch token>"), std::string::npos) << "the token, masked";
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.Attribute(column, row), 0x0F) << "column " << column;
    }
  }
}

// ---- the menu ----

struct MenuCase {
  const char* name;
  const char* settings;  // INF\test.inf; nullptr: no such file
  int x0;                // column of the menu lines
  std::string line1;
  std::string line2;
  int headlineColumn;
  std::string headline;
};

inline std::vector<MenuCase> Menus() {
  using test_support::Cp866;
  return {
      {"russian without a settings file", nullptr, 12,
       Cp866(" 1. Запуск System VIREN v.4.0.569 от 9 октября 2004 г. ") + "\x10", Cp866(" 2. Выход из программы"), 21,
       Cp866("[ Осуществляется запуск System VIREN ]")},
      {"english", "language=[english]\r\n", 14, " 1. Start System VIREN v.4.0.569 from Okt 9, 2004. \x10",
       " 2. Exit from the program", 22, "[ Start System VIREN is carried out ]"},
  };
}

// The menu as it waits for the first key: line 1 selected, its box and shadow, the
// headline and the help box.
template <typename Screen>
void ExpectMenuScreen(const Screen& screen, const MenuCase& c) {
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
  using test_support::Cp866;
  EXPECT_EQ(screen.Text(12, 13, 57), Cp866("[ Краткое справочное руководство по работе с программой ]"));
  EXPECT_EQ(screen.Text(7, 14, 68), Cp866("Клавиши для передвижения по пунктам меню: влево, вправо, вверх, вниз"));
  EXPECT_EQ(screen.Attribute(7, 14), 0x70);
  EXPECT_EQ(screen.Text(7, 22, 28), Cp866("Дополнительные клавиши: 1, 2"));
}

// ---- key scripts ----

struct KeyScriptCase {
  const char* name;
  const char* pci;  // a file of testbed/pci_descriptions/; nullptr: no PCI BIOS at all
  std::string keys;     // up to the key that decides
  int code;             // START.DLL's exit code, the menu code
};

inline std::vector<KeyScriptCase> KeyScripts() {
  const char* const noController = "no-controller.pci";
  const char* const controller = "controller.pci";
  return {
      {"no PCI BIOS: Enter", nullptr, "Enter", 1},
      {"no PCI BIOS: 2", nullptr, "2", 2},
      {"no PCI BIOS: Up Up Enter", nullptr, "Up,Up,Enter", 8},
      {"no PCI BIOS: Up Up Up Enter", nullptr, "Up,Up,Up,Enter", 7},
      {"no PCI BIOS: Alt-X", nullptr, "Alt-X", 0},
      {"no PCI BIOS: minus", nullptr, "-", 0},
      {"no PCI BIOS: Alt-M", nullptr, "0x3200", 2},
      {"no controller: Enter", noController, "Enter", 1},
      {"no controller: 2", noController, "2", 2},
      {"no controller: Up Up Up Enter", noController, "Up,Up,Up,Enter", 7},
      {"no controller: Alt-X", noController, "Alt-X", 0},
      {"another display: Enter", "other-display.pci", "Enter", 1},
      {"controller: Enter", controller, "Enter", 8},
      {"controller: 1", controller, "1", 8},
      {"controller: 2", controller, "2", 9},
      {"controller: Down Enter", controller, "Down,Enter", 0},
      {"controller: Alt-N", controller, "0x3100", 8},
      {"controller: Esc", controller, "Esc", 0},
  };
}

// ---- Ctrl-Break and Ctrl-C ----

struct BreakCase {
  const char* name;
  std::string tail;
  std::string keys;  // the last one breaks; the program ends with 255
};

inline std::vector<BreakCase> BreakCases() {
  return {
      {"in the menu", LauncherTail(), "Down,Break"},
      {"on the refusal screen", "", "Break"},
      {"Ctrl-C in the menu", LauncherTail(), "Ctrl-C"},
  };
}

// ---- every way START.DLL ends, for the fine timer ----

struct EndCase {
  const char* name;
  std::string tail;
  std::string keys;
  int exitCode;
};

// Each reaches a key wait; without a controller, Enter on line 1 gives 1.
inline std::vector<EndCase> EndCases() {
  const std::string accepted = LauncherTail();
  return {
      {"menu, Enter", accepted, "Enter", 1},
      {"menu, Esc", accepted, "Esc", 0},
      {"menu, Ctrl-Break", accepted, "Break", 255},
      {"menu, Ctrl-C", accepted, "Ctrl-C", 255},
      {"refusal", "", "Enter", 9},
      {"refusal, Ctrl-Break", "STANDART", "Break", 255},
  };
}

// ---- run-time errors ----

// Channel 0 of the timer in mode 3, as the fine timer puts it back at every end
// (8254 read-back status, low then high byte, binary).
constexpr int kTimerMode3 = 0x36;

// How many rows of `screen` are a run-time error report of `number`, "Runtime error N
// at SSSS:OOOO.": the report is written where the cursor is, which DOS leaves below
// the prompt and the virtual PC at the top.
template <typename Screen>
int RunTimeErrorReports(const Screen& screen, int number) {
  const std::regex report("Runtime error " + std::to_string(number) + " at [0-9A-F]{4}:[0-9A-F]{4}\\. *");
  int rows = 0;
  for (int row = 1; row <= 25; ++row) rows += std::regex_match(screen.Text(1, row, 80), report) ? 1 : 0;
  return rows;
}

// START.DLL ended with run-time error `number` before its menu, as the run-time ends
// any program: one report on the page, the number as exit code through the exit
// chain, the timer back in mode 3 and no vector left changed.
inline void ExpectEndedInRunTimeError(const run::RunResult& start, int number) {
  EXPECT_EQ(start.exitCode, number) << "the run-time error's number is the exit code";
  EXPECT_EQ(start.termination, 0) << "a normal end, through the exit chain";
  EXPECT_EQ(start.keyWaits, 0) << "no menu after a read error";
  EXPECT_EQ(RunTimeErrorReports(start.finalPage, number), 1)
      << "one \"Runtime error N at SSSS:OOOO.\" line:\n" << start.finalPage.AllText();
  EXPECT_EQ(start.finalPage.timer, kTimerMode3) << "mode 3 restored";
  EXPECT_TRUE(start.changedVectors.empty()) << start.changedVectors.size() << " vectors left changed";
}

}  // namespace start_cases
