// The launch protocol: the tail the launcher builds, and how a child splits and
// accepts the tail it was started with.
#include "common/launch_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/virtual_pc.h"
#include "tests/support/strings.h"

namespace {

using test_support::Str;

// The tests hand std::string texts to the launch protocol and turn its views and tails back into
// std::string to compare them. They follow a launch from building the tail, through splitting a
// line into words, to accepting a token with its keyword, and end with the tail the virtual PC was
// given. View passes the string's own bytes with the length cast to 8 bits, so a text must not
// exceed 255 characters.
StringView View(const std::string& text) {
  return StringView(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint8_t>(text.size()));
}

std::string TailText(const CommandTail& tail) {
  return std::string(reinterpret_cast<const char*>(tail.bytes + 1), tail.bytes[0]);
}

TEST(CommandTailTest, TokenBlankKeywordAndTheClosingCr) {
  CommandTail tail;
  BuildCommandTail("TOKEN", "HIDE", tail);
  EXPECT_EQ(TailText(tail), "TOKEN HIDE");
  // The length byte counts the ten characters only; the CR follows them at bytes[11], uncounted.
  EXPECT_EQ(tail.bytes[1 + 10], 0x0D);
}

TEST(CommandTailTest, CutAtTheDosLimit) {
  CommandTail tail;
  BoundedString<120> longKeyword;
  for (int i = 0; i < 120; ++i) longKeyword.Append('K');
  BuildCommandTail("TOKEN", longKeyword, tail);
  // Five characters of token, one blank and 120 of keyword make exactly 126.
  EXPECT_EQ(tail.bytes[0], 126);
  EXPECT_EQ(tail.bytes[1 + 126], 0x0D);
  EXPECT_EQ(tail.bytes[6], ' ');
}

TEST(CommandWordTest, RunsOfCharactersAboveCode32) {
  // The literal is broken after \x01 because a hex escape takes in every hex digit that follows,
  // and the c of "cond" is one.
  const std::string line = "\t first  se\x01" "cond\x7F\xFF  \x20";
  const std::vector<std::string> words = {"first", "se", "cond\x7F\xFF"};
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(Str(CommandWord(View(line), static_cast<uint8_t>(i + 1))), words[i]) << "word " << i + 1;
  }
  EXPECT_TRUE(CommandWord(View(line), 4).Empty());
  EXPECT_TRUE(CommandWord(View(line), 0).Empty());
  EXPECT_TRUE(CommandWord("", 1).Empty());
}

TEST(AcceptLaunchTailTest, TheTokenAndExactlyOneMoreWord) {
  struct Case {
    std::string line;
    bool accepted;
    std::string keyword;
  };
  const Case cases[] = {
      {"TOKEN HIDE", true, "HIDE"},
      {" \tTOKEN\t\tSTANDART \r", true, "STANDART"},
      {"TOKEN", false, ""},
      {"", false, ""},
      {"TOKEN HIDE more", false, ""},
      {"TOKENX HIDE", false, ""},
      {"TOKE HIDE", false, ""},
      {"token HIDE", false, ""},
      {"HIDE TOKEN", false, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that a refused line passes only if the call empties the keyword.
    StringView keyword = "left over";
    EXPECT_EQ(AcceptLaunchTail(View(c.line), "TOKEN", keyword), c.accepted) << c.line;
    EXPECT_EQ(Str(keyword), c.keyword) << c.line;
  }
}

TEST(ProgramCommandLineTest, TheTailTheProgramWasStartedWith) {
  // No tail, an ordinary one and one of 126 characters, each on a fresh PC.
  for (const std::string& text : {std::string(), std::string("TOKEN STANDART"), std::string(126, 'x')}) {
    vpc::Reset();
    vpc::SetCommandTail(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint8_t>(text.size()));
    EXPECT_EQ(Str(ProgramCommandLine()), text);
  }
}

}  // namespace
