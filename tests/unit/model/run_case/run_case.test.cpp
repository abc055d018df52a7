// The run case written for a scenario reads back as that scenario on every machine;
// a case that breaks the format's rules is refused with what is wrong.
#include "model/run_case/run_case.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testbed/run/keys.h"
#include "testbed/run/launch_token.h"
#include "testbed/run/run_case.h"

namespace {

// The case text read, or the reader's refusal in `problem`.
std::unique_ptr<run_case::Case> Read(std::string text, std::string& problem) {
  auto parsed = std::make_unique<run_case::Case>();
  // The length is passed in 16 bits, so a text has to stay below 64 KB. The text is this
  // function's own copy and is gone on return; the tests that look at the case afterwards rely on
  // it holding its strings itself.
  const char* refusal = run_case::ParseCase(text.data(), static_cast<uint16_t>(text.size()), *parsed);
  // A null refusal means the case was accepted. It becomes an empty string, since a std::string
  // cannot be made from a null pointer.
  problem = refusal ? refusal : "";
  return parsed;
}

TEST(RunCase, TheWrittenCaseReadsBackAsTheScenario) {
  run::Scenario scenario;
  scenario.program = "START.DLL";
  // A blank and a control byte, to show that the tail survives being written as text.
  scenario.tail = "A \x01Z";
  scenario.keys = "Down,Break,0x1C0D";
  scenario.failReads = {{"INF\\test.inf", 0x1000, 5}, {"PCI.DAT", 0, 30}};
  scenario.videoMode = 0x13;
  scenario.timerMode = 2;
  scenario.keptPages = 3;
  scenario.freeMemory = 0xDF70;
  std::string error;
  const std::string text = run::RunCaseText(scenario, "PCI.BIN", error);
  ASSERT_FALSE(text.empty()) << error;

  std::string problem;
  const auto c = Read(text, problem);
  ASSERT_EQ(problem, "") << text;
  EXPECT_STREQ(c->target, "START.DLL");
  // The tail comes back in the form DOS uses: the length, the characters, then 0Dh. The length
  // does not count the 0Dh, which therefore stands at 1 + 4 = 5.
  ASSERT_EQ(c->tail[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->tail + 1), 4), "A \x01Z");
  EXPECT_EQ(c->tail[5], 0x0D);
  ASSERT_EQ(c->keyCount, 3);
  EXPECT_EQ(c->keys[0].key, 0x5000);
  EXPECT_FALSE(c->keys[0].isBreak);
  EXPECT_TRUE(c->keys[1].isBreak);
  EXPECT_EQ(c->keys[2].key, 0x1C0D);
  EXPECT_STREQ(c->pciImage, "PCI.BIN");
  ASSERT_EQ(c->readFaultCount, 2);
  EXPECT_STREQ(c->readFaults[0].path, "INF\\test.inf");
  EXPECT_EQ(c->readFaults[0].offset, 0x1000u);
  EXPECT_EQ(c->readFaults[0].error, 5);
  EXPECT_EQ(c->readFaults[1].offset, 0u);
  EXPECT_EQ(c->readFaults[1].error, 30);
  EXPECT_TRUE(c->videoModeGiven);
  EXPECT_EQ(c->videoMode, 0x13);
  EXPECT_TRUE(c->timerModeGiven);
  EXPECT_EQ(c->timerMode, 2);
  EXPECT_EQ(c->screens, 3);
  EXPECT_TRUE(c->holeGiven);
  // The scenario gives bytes, the case holds paragraphs of 16: DF70h / 10h = DF7h.
  EXPECT_EQ(c->holeParagraphs, 0xDF7);
  // The scenario never mentions the token; RunCaseText puts it into the case by itself, as the
  // mask.
  const std::string& token = run::LaunchToken();
  ASSERT_EQ(c->maskLength, static_cast<int>(token.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->mask), token.size()), token);
}

TEST(RunCase, DefaultsStandWhereTheCaseIsSilent) {
  std::string problem;
  const auto c = Read("# a comment\r\ntarget A.COM\r\n\r\ntail 00 0D\r\n", problem);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(c->screens, run_case::kDefaultScreens);
  EXPECT_EQ(c->keyCount, 0);
  EXPECT_STREQ(c->pciImage, "");
  EXPECT_FALSE(c->videoModeGiven);
  EXPECT_FALSE(c->timerModeGiven);
  EXPECT_FALSE(c->holeGiven);
  EXPECT_EQ(c->readFaultCount, 0);
  const auto fault = Read("target A.COM\nfailread F.TXT 10\n", problem);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(fault->readFaults[0].error, run_case::kDefaultReadFaultError) << "no error given";
  // A written 0 is treated like a missing number, as error 0 would mean that the read succeeded.
  const auto zero = Read("target A.COM\nfailread F.TXT 10 0\n", problem);
  EXPECT_EQ(zero->readFaults[0].error, run_case::kDefaultReadFaultError) << "error 0";
}

TEST(RunCase, ACaseAgainstTheRulesIsRefused) {
  struct Refused {
    const char* text;
    const char* problem;
  };
  // Declared before the table, which keeps only a pointer to its characters. The loop runs to
  // kMaxKeys inclusive and so writes one key more than is allowed.
  const std::string manyKeys = [] {
    std::string text = "target A.COM\n";
    for (int i = 0; i <= run_case::kMaxKeys; ++i) text += "key 1C0D\n";
    return text;
  }();
  // Numbers are hexadecimal, so tail 100 no longer fits a byte and key 10000 no longer fits a
  // word. Hole A001 is one paragraph more than 640 KB. The five failread lines are each well
  // formed; it is their number that is refused, with the same message as a malformed line.
  const Refused cases[] = {
      {"tail 00 0D\n", "no target"},
      {"target TOOLONGNAME.COM\n", "bad target"},
      {"target A.COM B.COM\n", "bad target"},
      {"target A.COM\npci\n", "bad pci"},
      {"target A.COM\ntail 100\n", "bad tail"},
      {"target A.COM\ntail 0G\n", "bad tail"},
      {"target A.COM\nkey 10000\n", "bad key"},
      {"target A.COM\nkey\n", "bad key"},
      {"target A.COM\nbreak 1\n", "bad break"},
      {"target A.COM\nvideomode 100\n", "bad videomode"},
      {"target A.COM\ntimermode 6\n", "bad timermode"},
      {"target A.COM\nhole A001\n", "bad hole"},
      {"target A.COM\nscreens 21\n", "bad screens"},
      {"target A.COM\nfailread F.TXT\n", "bad failread"},
      {"target A.COM\nfailread F.TXT 10 10000\n", "bad failread"},
      {"target A.COM\nfailread F 0\nfailread F 0\nfailread F 0\nfailread F 0\nfailread F 0\n", "bad failread"},
      {"target A.COM\nmask\n", "bad mask"},
      {"target A.COM\nsecret 1\n", "unknown statement"},
      {manyKeys.c_str(), "too many keys"},
  };
  for (const Refused& c : cases) {
    std::string problem;
    Read(c.text, problem);
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

}  // namespace
