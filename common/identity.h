// The system's identity texts: the launch token and the three display forms of the
// system's name and version, the same in every program of the system.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// The identity texts by what they are, as SystemIdentityText numbers them.
enum class Identity : uint8_t {
  kLaunchToken = 1,          // 40 characters, none of code 32 or less, never shown
  kSystemName = 2,           // the short display form, named by the refusal screen
  kRussianDisplayText = 3,   // the Russian display form (CP866), for the menu title
  kEnglishDisplayText = 4,   // the English display form
};

// Identity text `index`, 1 to 4 as above; any other index gives the empty text.
ShortString SystemIdentityText(uint8_t index);
// Identity text `text` as a view of the constant, with nothing copied.
StringView SystemIdentityView(Identity text);

// Length of the launch token, identity text 1, in characters.
constexpr uint8_t kLaunchTokenLength = 40;
