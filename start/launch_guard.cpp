// The launch guard: the launch protocol's tail with START.DLL's one keyword.
#include "start/launch_guard.h"

bool LaunchGuardAccepts(StringView commandLine, StringView launchToken) {
  StringView keyword;
  return AcceptLaunchTail(commandLine, launchToken, keyword) && keyword == kStandartKeyword;
}
