// Scratch case folders for the launcher e2e suites.
#include "tests/launcher_e2e/case_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace launcher_e2e {

namespace fs = std::filesystem;

// Lays out a fresh temporary directory with the launcher, under the name the case gives it, and
// probe programs as its children; the destructor deletes the tree. START.DLL and BLINKMOD.DLL are
// copied only when the setup has them, each with an .RC file holding its exit code as decimal
// text.
CaseFolder::CaseFolder(const std::string& launcher, const std::string& launcherName, const std::string& probes,
                       const CaseSetup& setup) {
  std::string pattern = (fs::temp_directory_path() / "launcher-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
  path_ = pattern;
  fs::copy_file(launcher, fs::path(path_) / launcherName);
  fs::copy_file(fs::path(probes) / "VIRMAIN.DLL", fs::path(path_) / "VIRMAIN.DLL");
  if (setup.startExitCode) {
    fs::copy_file(fs::path(probes) / "START.DLL", fs::path(path_) / "START.DLL");
    std::ofstream(fs::path(path_) / "START.RC") << *setup.startExitCode << "\r\n";
  }
  if (setup.blinkmodPresent) {
    fs::copy_file(fs::path(probes) / "BLINKMOD.DLL", fs::path(path_) / "BLINKMOD.DLL");
    std::ofstream(fs::path(path_) / "BLINKMOD.RC") << setup.blinkmodExitCode << "\r\n";
  }
}

CaseFolder::~CaseFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string LaunchToken() {
  std::string hex = VIREN_LAUNCH_TOKEN_HEX, token;
  // Two digits make one character, "41" giving 'A'; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) token += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return token;
}

}  // namespace launcher_e2e
