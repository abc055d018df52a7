// The identity texts as a constant table, indexed 1 to 4.
#include "common/identity.h"

#include "common/launch_token.h"

namespace {

constexpr char kShortForm[] = "System VIREN v.4.0.569 9-Okt-2004";
// "System VIREN v.4.0.569 от 9 октября 2004 г." in CP866.
constexpr char kRussianForm[] = "System VIREN v.4.0.569 \xAE\xE2 9 \xAE\xAA\xE2\xEF\xA1\xE0\xEF 2004 \xA3.";
constexpr char kEnglishForm[] = "System VIREN v.4.0.569 from Okt 9, 2004.";

// Plain pointers and lengths, so the table is constant data with no start-up code.
struct IdentityEntry {
  const char* chars;
  uint8_t length;
};

constexpr IdentityEntry kIdentityTexts[] = {
    {identity_detail::kLaunchToken, sizeof identity_detail::kLaunchToken - 1},
    {kShortForm, sizeof kShortForm - 1},
    {kRussianForm, sizeof kRussianForm - 1},
    {kEnglishForm, sizeof kEnglishForm - 1},
};

static_assert(kIdentityTexts[0].length == kLaunchTokenLength, "the launch token has 40 characters");
static_assert(kIdentityTexts[1].length == 33 && kIdentityTexts[2].length == 43 &&
                  kIdentityTexts[3].length == 40,
              "display forms of 33, 43 and 40 characters");

}  // namespace

StringView SystemIdentityView(uint8_t index) {
  if (index < 1 || index > 4) return StringView();
  const IdentityEntry& entry = kIdentityTexts[index - 1];
  return StringView(reinterpret_cast<const uint8_t*>(entry.chars), entry.length);
}

ShortString SystemIdentityText(uint8_t index) { return SystemIdentityView(index); }
