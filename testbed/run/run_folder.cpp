// Run folders: DOS paths on a host file system, and the scenario's files.
#include "testbed/run/run_folder.h"


#include <cctype>
#include <sstream>

namespace run {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
  // toupper is only defined for unsigned char values and EOF, so a byte above 7Fh must not reach
  // it as a negative char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Walks the path one component at a time, so `\INF\TEST.INF` finds an existing `inf/test.inf`.
// Empty components are skipped, which keeps a leading separator from leaving `root`. Once a
// component does not exist, nothing below it can be listed and the rest is appended as given.
fs::path Resolve(const fs::path& root, const std::string& dosPath) {
  std::string normalised = dosPath;
  for (char& c : normalised) {
    if (c == '\\') c = '/';
  }
  std::stringstream parts(normalised);
  fs::path at = root;
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    fs::path next = at / part;
    std::error_code ignored;
    if (fs::is_directory(at, ignored)) {
      for (const auto& entry : fs::directory_iterator(at, ignored)) {
        if (Upper(entry.path().filename().string()) == Upper(part)) {
          next = entry.path();
          break;
        }
      }
    }
    at = next;
  }
  return at;
}

// `folder` must not already hold files of the distribution, because the recursive copy reports an
// existing file as an error.
std::string PrepareRunFolder(const Scenario& scenario, const fs::path& dist,
                             const std::vector<fs::path>& programFolders, const fs::path& folder) {
  std::error_code failure;
  fs::create_directories(folder, failure);
  fs::copy(dist, folder, fs::copy_options::recursive, failure);
  if (failure) return "cannot copy " + dist.string() + ": " + failure.message();
  auto copy = [&](std::string program, const std::string& as, bool orDist) -> std::string {
    std::vector<fs::path> folders = programFolders;
    // Only `programCopies` may name a distribution file: `dist/START.DLL` is then looked up as
    // `START.DLL` in `dist` alone.
    if (orDist && program.rfind("dist/", 0) == 0) {
      program = program.substr(5);
      folders = {dist};
    }
    for (const fs::path& programFolder : folders) {
      if (!fs::exists(programFolder / program, failure)) continue;
      // Going through Resolve replaces a file whose name differs only in letter case instead of
      // adding a second one.
      fs::copy_file(programFolder / program, Resolve(folder, as), fs::copy_options::overwrite_existing, failure);
      return failure ? "cannot copy " + program + ": " + failure.message() : "";
    }
    return "no test program " + program + " in this build";
  };
  for (const std::string& program : scenario.testPrograms) {
    if (std::string error = copy(program, program, false); !error.empty()) return error;
  }
  for (const auto& [as, program] : scenario.programCopies) {
    if (std::string error = copy(program, as, true); !error.empty()) return error;
  }
  // Removal comes before writing, so a path in both lists ends up with the scenario's bytes.
  // Removing something absent is no error.
  for (const std::string& path : scenario.removed) fs::remove_all(Resolve(folder, path), failure);
  for (const auto& [path, bytes] : scenario.files) {
    if (!WriteFile(Resolve(folder, path), bytes)) return "cannot write " + path;
  }
  return "";
}

}  // namespace run
