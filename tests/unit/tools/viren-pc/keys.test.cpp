// Key scripts, key names and the terminal escape decoder of viren-pc.
#include "tools/viren-pc/keys.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using viren_pc::TerminalKey;

class StringSource : public viren_pc::ByteSource {
 public:
  explicit StringSource(const std::string& text) : bytes_(text.begin(), text.end()) {}
  int Get() override {
    if (bytes_.empty()) return -1;
    int c = static_cast<unsigned char>(bytes_.front());
    bytes_.pop_front();
    return c;
  }
  void Unget(int byte) override { bytes_.push_front(static_cast<char>(byte)); }
  bool Empty() const { return bytes_.empty(); }

 private:
  std::deque<char> bytes_;
};

// Every key the input decodes to, by name; "quit" for the stop key.
std::vector<std::string> Decode(const std::string& input) {
  StringSource source(input);
  std::vector<std::string> keys;
  for (int guard = 0; guard < 64 && !source.Empty(); ++guard) {
    TerminalKey key = viren_pc::DecodeTerminalKey(source);
    if (key.kind == TerminalKey::kKey) keys.push_back(viren_pc::KeyName(key.key));
    if (key.kind == TerminalKey::kQuit) keys.push_back("quit");
  }
  return keys;
}

TEST(TerminalDecoder, SingleKeys) {
  struct Case {
    const char* input;
    const char* key;
  };
  const Case cases[] = {
      {"\x1b[A", "Up"},        {"\x1b[B", "Down"},      {"\x1b[C", "Right"},   {"\x1b[D", "Left"},
      {"\x1bOA", "Up"},        {"\x1b[1;5A", "Up"},     {"\x1b[5~", "PageUp"}, {"\x1b[6~", "PageDown"},
      {"\x1b[H", "Home"},      {"\x1b[4~", "End"},      {"\x1b[2~", "Ins"},    {"\x1b[3~", "Del"},
      {"\x1bOP", "F1"},        {"\x1bOS", "F4"},        {"\x1b[11~", "F1"},    {"\x1b[15~", "F5"},
      {"\x1b[17~", "F6"},      {"\x1b[21~", "F10"},     {"\x1b[[A", "F1"},     {"\x1b[[E", "F5"},
      {"\x1b", "Esc"},         {"\x1bx", "Alt-X"},      {"\x1bN", "Alt-N"},    {"\x1bm", "Alt-M"},
      {"\r", "Enter"},         {"\n", "Enter"},         {"\t", "Tab"},         {"\x7f", "Backspace"},
      {"\x03", "Ctrl-C"},      {"\x1c", "Break"},       {"\x1d", "quit"},      {" ", "Space"},
      {"1", "'1'"},            {"H", "'H'"},            {"-", "'-'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), std::vector<std::string>{c.key}) << c.key;
}

TEST(TerminalDecoder, KeyCodesOfCharacters) {
  StringSource source("1hP\xd0\x9f\xd1\x8f");  // 1 h P, Cyrillic П я
  const uint16_t expected[] = {0x0231, 0x2368, 0x1950, 0x008F, 0x00EF};
  for (uint16_t key : expected) {
    TerminalKey got = viren_pc::DecodeTerminalKey(source);
    EXPECT_EQ(got.kind, TerminalKey::kKey);
    EXPECT_EQ(got.key, key) << viren_pc::KeyName(key);
  }
}

TEST(TerminalDecoder, SequencesInARow) {
  EXPECT_EQ(Decode("\x1b[A\x1b[B\r"), (std::vector<std::string>{"Up", "Down", "Enter"}));
  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<std::string>{"Esc", "Esc"}));
  EXPECT_EQ(Decode("\x1b[99~1"), (std::vector<std::string>{"'1'"}));  // unknown sequence skipped
}

TEST(KeyScript, ItemsBecomeBiosKeys) {
  struct Case {
    const char* script;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"Up,Up,Enter", {0x4800, 0x4800, 0x1C0D}},
      {" down , ENTER ", {0x5000, 0x1C0D}},
      {"1,2,H,P,-", {0x0231, 0x0332, 0x2348, 0x1950, 0x0C2D}},
      {"Esc,Alt-X,Alt+N,Alt-m", {0x011B, 0x2D00, 0x3100, 0x3200}},
      {"F1,F10,PgUp,PageDown", {0x3B00, 0x4400, 0x4900, 0x5100}},
      {"Ctrl-C,Break", {0x2E03, viren_pc::kCtrlBreak}},
      {"'ab',Comma,Space", {0x1E61, 0x3062, 0x332C, 0x3920}},
      {"0x1234", {0x1234}},
      {"Ж", {0x0086}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_TRUE(viren_pc::ParseKeyScript(c.script, keys, error)) << c.script << ": " << error;
    EXPECT_EQ(keys, c.keys) << c.script;
  }
}

TEST(KeyScript, BadItemsAreRefused) {
  for (const char* script : {"Up,,Enter", "Up,", "Foo", "F11x", "Alt-", "0x12", "F0", "ab"}) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_FALSE(viren_pc::ParseKeyScript(script, keys, error)) << script;
    EXPECT_FALSE(error.empty()) << script;
  }
}

TEST(KeyNames, NamesReadBack) {
  for (const char* name : {"Up", "Enter", "Esc", "F10", "Alt-X", "PageUp", "Ctrl-C", "Break"}) {
    uint16_t key;
    ASSERT_TRUE(viren_pc::KeyByName(name, key)) << name;
    EXPECT_EQ(viren_pc::KeyName(key), name);
  }
  EXPECT_EQ(viren_pc::KeyName(0x1234), "0x1234");
}

}  // namespace
