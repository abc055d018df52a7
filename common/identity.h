// The system's identity texts: the launch token and the three display forms of the
// system's name and version, the same in every program of the system.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// Identity text `index`: 1 the launch token (40 characters, never shown), 2 the short
// display form, 3 the Russian display form (CP866), 4 the English display form. Any
// other index gives the empty text.
ShortString SystemIdentityText(uint8_t index);
// The same text as a view of the constant, with nothing copied.
StringView SystemIdentityView(uint8_t index);

// Length of the launch token, identity text 1, in characters.
constexpr uint8_t kLaunchTokenLength = 40;
