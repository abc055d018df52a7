// Files of a test or a run: whole files written and read, and scratch folders of
// their own under $TMPDIR (/tmp when unset).
#pragma once

#include <filesystem>
#include <string>

namespace run {

// Writes `bytes` to `path`, making its folders first.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);
bool ReadFile(const std::filesystem::path& path, std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A fresh folder under $TMPDIR named after `prefix`; empty when none could be made.
std::filesystem::path ScratchFolder(const std::string& prefix);
// The same under `parent` (such as /dev/shm, for a folder in memory).
std::filesystem::path ScratchFolderIn(const std::filesystem::path& parent, const std::string& prefix);

// Removes a scratch folder unless VIREN_KEEP_RUNS is set (to look at it afterwards).
void RemoveScratchFolder(const std::filesystem::path& folder);

// A scratch folder that is the current directory while this lives (on the virtual
// PC, the DOS current directory); then the directory before is current again and
// the folder is removed.
class CurrentScratchFolder {
 public:
  explicit CurrentScratchFolder(const std::string& prefix);
  ~CurrentScratchFolder();
  CurrentScratchFolder(const CurrentScratchFolder&) = delete;
  CurrentScratchFolder& operator=(const CurrentScratchFolder&) = delete;

  // Empty when no folder could be made or entered.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace run
