// The identity texts: the four rows, the empty text for every other index, and the
// launch token as the build sets it.
#include "common/identity.h"

#include <gtest/gtest.h>

#include <string>

#include "testbed/run/launch_token.h"
#include "tests/support/strings.h"

namespace {

using test_support::Str;

TEST(SystemIdentityTextTest, DisplayForms) {
  struct Case {
    uint8_t index;
    std::string text;
  };
  const Case cases[] = {
      {2, "System VIREN v.4.0.569 9-Okt-2004"},
      // "System VIREN v.4.0.569 от 9 октября 2004 г.": о=AE т=E2 к=AA я=EF б=A1 р=E0 г=A3.
      {3, "System VIREN v.4.0.569 \xAE\xE2 9 \xAE\xAA\xE2\xEF\xA1\xE0\xEF 2004 \xA3."},
      {4, "System VIREN v.4.0.569 from Okt 9, 2004."},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(SystemIdentityText(c.index)), c.text) << "index " << int(c.index);
  EXPECT_EQ(SystemIdentityText(2).Length(), 33);
  EXPECT_EQ(SystemIdentityText(3).Length(), 43);
  EXPECT_EQ(SystemIdentityText(4).Length(), 40);
}

TEST(SystemIdentityTextTest, OtherIndexesGiveTheEmptyText) {
  for (int index : {0, 5, 6, 128, 255}) EXPECT_TRUE(SystemIdentityText(static_cast<uint8_t>(index)).Empty()) << index;
}

// Compared without printing: the token never appears in a test's output either.
TEST(SystemIdentityTextTest, LaunchTokenIsTheBuildSetting) {
  std::string token = Str(SystemIdentityText(1));
  EXPECT_EQ(token.size(), 40u);
  for (unsigned char c : token) EXPECT_GT(c, 32) << "a character of code 32 or less";
  EXPECT_TRUE(token == run::LaunchToken()) << "identity text 1 differs from VIREN_LAUNCH_TOKEN";
  EXPECT_TRUE(Str(SystemIdentityText(1)) == token) << "the same text at every call";
}

}  // namespace
