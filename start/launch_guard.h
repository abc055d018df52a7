// The launch guard: does the command line carry the launcher's token and keyword?
#pragma once

#include "common/launch_protocol.h"
#include "runtime/short_string.h"

// True when the first word (see CommandWord) is `launchToken` byte for byte, the
// second is "STANDART" exactly, and there is no third word.
bool LaunchGuardAccepts(StringView commandLine, StringView launchToken);
