// Program start and end: the exit chain, Halt, the run-time error report, RunProgram.
#include "runtime/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "tests/support/text_page.h"
#include "tests/unit/runtime/test_support.h"

namespace {

// Checks how a program ends: each EXPECT_EXIT runs its statement in a child process and matches
// that child's exit code and stderr, where the handlers print as they run. SetUp empties the exit
// chain before each test. Error reports go to the text page, so tests of their wording install
// DumpScreenToStderr as the handler that carries the screen over to stderr.
void Say(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

// Two modules' exit handlers, installed the way a module does it: keep the head
// found, put it back first when the handler runs.
ExitHandler keptByFirst;
ExitHandler keptBySecond;
bool secondRaisesError;

void FirstExit() {
  SetExitChainHead(keptByFirst);
  Say("first exit");
}

// The kept head goes back first, so the RunError below finds FirstExit at the head and not this
// handler, which would otherwise start again.
void SecondExit() {
  SetExitChainHead(keptBySecond);
  Say("second exit");
  if (secondRaisesError) RunError(7, reinterpret_cast<const void*>(0x0000BEEF));
}

// FirstExit must go in first: keptBySecond then holds it, and the chain runs SecondExit,
// FirstExit, then the null that SetUp left.
void InstallBoth() {
  keptByFirst = ExitChainHead();
  SetExitChainHead(&FirstExit);
  keptBySecond = ExitChainHead();
  SetExitChainHead(&SecondExit);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vpc::Reset();
    console::Startup();
    SetExitChainHead(nullptr);
    secondRaisesError = false;
  }
};

TEST_F(ProgramTest, HaltRunsTheLaterHandlerFirstThenEndsWithTheCode) {
  EXPECT_EXIT(
      {
        InstallBoth();
        Halt(42);
      },
      ::testing::ExitedWithCode(42), "^second exit\nfirst exit\n$");
}

TEST_F(ProgramTest, HaltWithoutHandlersEndsWithTheCode) {
  for (int code : {0, 1, 9, 255}) {
    EXPECT_EXIT(Halt(static_cast<uint8_t>(code)), ::testing::ExitedWithCode(code), "^$") << "code " << code;
  }
}

TEST_F(ProgramTest, RunErrorPrintsTheReportAndEndsWithItsNumber) {
  struct Case {
    uint8_t number;
    uintptr_t address;
    std::string offset;
  };
  const Case cases[] = {
      {2, 0x0000, "0000"},
      {5, 0x0123, "0123"},
      {103, 0xABCD, "ABCD"},
      {255, 0x7FFF1234FFFF, "FFFF"},  // only the low word is the offset
  };
  for (const auto& c : cases) {
    std::string expected = "^row 1: Runtime error " + std::to_string(c.number) + " at " +
                           runtime_test::CodeSegmentText() + ":" + c.offset + "\\.\n$";
    EXPECT_EXIT(
        {
          SetExitChainHead(&testpage::DumpScreenToStderr);
          RunError(c.number, reinterpret_cast<const void*>(c.address));
        },
        ::testing::ExitedWithCode(c.number), expected);
  }
}

TEST_F(ProgramTest, TheReportStandsOnALineOfItsOwn) {
  EXPECT_EXIT(
      {
        console::Write("half a line");
        SetExitChainHead(&testpage::DumpScreenToStderr);
        RunError(100, reinterpret_cast<const void*>(0x0042));
      },
      ::testing::ExitedWithCode(100),
      "^row 1: half a line\nrow 2: Runtime error 100 at [0-9A-F]{4}:0042\\.\n$");
}

// Error 7 raised inside SecondExit replaces Halt's code 0, and FirstExit still gets its one run.
TEST_F(ProgramTest, ARunErrorInAnExitHandlerRunsTheRestOnceAndEnds) {
  EXPECT_EXIT(
      {
        InstallBoth();
        secondRaisesError = true;
        Halt(0);
      },
      ::testing::ExitedWithCode(7), "^second exit\nfirst exit\n$");
}

TEST_F(ProgramTest, ARunErrorInTheOnlyHandlerDoesNotRunItAgain) {
  // With no FirstExit installed, keptBySecond is null: error 7 finds an empty chain and replaces
  // 30 as the exit code.
  EXPECT_EXIT(
      {
        keptBySecond = ExitChainHead();
        SetExitChainHead(&SecondExit);
        secondRaisesError = true;
        RunError(30, reinterpret_cast<const void*>(0x1000));
      },
      ::testing::ExitedWithCode(7), "^second exit\n$");
}

// RunProgram's program: the start-up step installs an exit handler, the main
// sequence reports what it finds.
bool mainWaitsForKey;

void ProgramExit() {
  Say("program exit");
  char line[64];
  std::snprintf(line, sizeof line, "video mode %d", vpc::VideoMode());
  Say(line);
}

}  // namespace

// Stands outside the unnamed namespace, like ProgramMain, so that RunProgram can link to it.
void ProgramStartup() {
  Say("startup");
  SetExitChainHead(&ProgramExit);
}

void ProgramMain() {
  Say("main");
  if (mainWaitsForKey) console::ReadKey();
}

namespace {

TEST_F(ProgramTest, RunProgramRunsStartupMainAndTheExitChainAndEndsWithZero) {
  // Mode 0x13 would print as 19, so "video mode 3" shows that the mode has changed by the time
  // ProgramExit runs.
  vpc::SetVideoMode(0x13);
  EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(0), "^startup\nmain\nprogram exit\nvideo mode 3\n$");
}

TEST_F(ProgramTest, RunProgramHooksCtrlBreakForTheKeyWaits) {
  mainWaitsForKey = true;
  vpc::PushCtrlBreak();
  EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(255), "^startup\nmain\nprogram exit\nvideo mode 3\n$");
  // SetUp does not clear this flag; left set, it would make ProgramMain wait for a key in a later
  // RunProgram test of the same process.
  mainWaitsForKey = false;
}

}  // namespace
