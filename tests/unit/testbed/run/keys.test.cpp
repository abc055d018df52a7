// Key scripts and key names, as a Scenario, viren-pc --keys and dos-run --keys take them.
#include "testbed/run/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Checks the key script parser and the two name lookups from tables: scripts with the exact keys
// they give, scripts that must be refused with a reason, and names that must survive the trip to a
// key and back. Keys carry the scan code in the high byte and the character in the low one, so
// Enter is 0x1C0D.
TEST(KeyScript, ItemsBecomeBiosKeys) {
  struct Case {
    const char* script;
    std::vector<uint16_t> keys;
  };
  // Blanks round an item and letter case do not matter. Ж becomes its CP866 byte 0x86 with scan
  // code 0, and an empty script is valid but gives no keys.
  const Case cases[] = {
      {"Up,Up,Enter", {0x4800, 0x4800, 0x1C0D}},
      {" down , ENTER ", {0x5000, 0x1C0D}},
      {"1,2,H,P,-", {0x0231, 0x0332, 0x2348, 0x1950, 0x0C2D}},
      {"Esc,Alt-X,Alt+N,Alt-m", {0x011B, 0x2D00, 0x3100, 0x3200}},
      {"F1,F10,PgUp,PageDown", {0x3B00, 0x4400, 0x4900, 0x5100}},
      {"Ctrl-C,Break", {0x2E03, run::kCtrlBreak}},
      {"'ab',Comma,Space", {0x1E61, 0x3062, 0x332C, 0x3920}},
      {"0x1234", {0x1234}},
      {"Ж", {0x0086}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_TRUE(run::ParseKeyScript(c.script, keys, error)) << c.script << ": " << error;
    EXPECT_EQ(keys, c.keys) << c.script;
  }
}

TEST(KeyScript, BadItemsAreRefused) {
  // An empty item is an error even at the end, and letters need quotes to stand for text: ab fails
  // where 'ab' passes.
  for (const char* script : {"Up,,Enter", "Up,", "Foo", "F11x", "Alt-", "0x12", "F0", "ab"}) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_FALSE(run::ParseKeyScript(script, keys, error)) << script;
    EXPECT_FALSE(error.empty()) << script;
  }
}

TEST(KeyNames, NamesReadBack) {
  // One spelling per key, as KeyName gives it back: PageUp, not the PgUp that scripts also take.
  for (const char* name : {"Up", "Enter", "Esc", "F10", "Alt-X", "PageUp", "Ctrl-C", "Break"}) {
    uint16_t key;
    ASSERT_TRUE(run::KeyByName(name, key)) << name;
    EXPECT_EQ(run::KeyName(key), name);
  }
  EXPECT_EQ(run::KeyName(0x1234), "0x1234");
}

}  // namespace
