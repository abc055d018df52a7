// A scratch folder laid out like a user's copy of the system, with the probes in the
// place of the launcher's children.
#pragma once

#include <optional>
#include <string>

namespace launcher_e2e {

struct CaseSetup {
  std::optional<int> startExitCode = 0;  // nothing: START.DLL is missing
  bool blinkmodPresent = true;
  int blinkmodExitCode = 0;
  bool realBlinkmod = false;             // the distribution's BLINKMOD.DLL, not the probe
  std::string launcherArguments;         // the launcher's own command tail text
};

class CaseFolder {
 public:
  // Copies `launcher` (a file) and the probes from `probes` into a fresh folder.
  CaseFolder(const std::string& launcher, const std::string& launcherName, const std::string& probes,
             const CaseSetup& setup);
  ~CaseFolder();
  CaseFolder(const CaseFolder&) = delete;
  CaseFolder& operator=(const CaseFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The launch token of this build (from the build setting, never printed).
std::string LaunchToken();

}  // namespace launcher_e2e
