// The identity texts as a constant table, indexed 1 to 4.
#include "common/identity.h"

#include "common/launch_token.h"
#include "runtime/cp866.h"

namespace {

// Constant data with no start-up code: views of the token and of texts made by the compiler.
constexpr StringView kIdentityTexts[] = {
    StringView(identity_detail::kLaunchToken, sizeof identity_detail::kLaunchToken),  // the launch token
    Cp866<"System VIREN v.4.0.569 9-Okt-2004">,                                       // short display form
    Cp866<"System VIREN v.4.0.569 от 9 октября 2004 г.">,                             // Russian display form
    Cp866<"System VIREN v.4.0.569 from Okt 9, 2004.">,                                // English display form
};

static_assert(kIdentityTexts[0].Length() == kLaunchTokenLength, "the launch token has 40 characters");
static_assert(kIdentityTexts[1].Length() == 33 && kIdentityTexts[2].Length() == 43 &&
                  kIdentityTexts[3].Length() == 40,
              "display forms of 33, 43 and 40 characters");

}  // namespace

StringView SystemIdentityView(Identity text) { return kIdentityTexts[static_cast<uint8_t>(text) - 1]; }

ShortString SystemIdentityText(uint8_t index) {
  if (index < 1 || index > 4) return ShortString();
  return SystemIdentityView(static_cast<Identity>(index));
}
