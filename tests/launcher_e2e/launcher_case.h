// How a launcher e2e case lays out the children: which probes stand in, with which
// exit codes, and the launch token the suites compare tails with.
#pragma once

#include <optional>
#include <string>

namespace launcher_e2e {

struct CaseSetup {
  std::optional<int> startExitCode = 0;  // nothing: START.DLL is missing
  bool blinkmodPresent = true;
  int blinkmodExitCode = 0;
  bool realBlinkmod = false;             // the distribution's BLINKMOD.DLL, not the probe
  std::string launcherArguments{};       // the launcher's own command tail text
};

// The launch token of this build, from the build setting. Compared, never printed.
inline std::string LaunchToken() {
  std::string hex = VIREN_LAUNCH_TOKEN_HEX, token;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) token += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return token;
}

}  // namespace launcher_e2e
