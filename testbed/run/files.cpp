// Whole files and scratch folders.
#include "testbed/run/files.h"

#include <stdlib.h>
#include <cstdio>

#include <fstream>
#include <sstream>

namespace run {

namespace fs = std::filesystem;

// Moves whole files in and out of strings, byte for byte, and makes and removes scratch folders.
// CurrentScratchFolder ties such a folder to the working directory for its lifetime.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

// A file that cannot be opened reads as empty; use the other overload to tell the two apart.
std::string ReadFile(const fs::path& path) {
  std::string bytes;
  ReadFile(path, bytes);
  return bytes;
}

fs::path ScratchFolderIn(const fs::path& parent, const std::string& prefix) {
  // mkdtemp replaces the X's in place, so it needs a writable string.
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

fs::path ScratchFolder(const std::string& prefix) {
  const char* temporary = std::getenv("TMPDIR");
  return ScratchFolderIn(temporary && *temporary ? temporary : "/tmp", prefix);
}

void RemoveScratchFolder(const fs::path& folder) {
  if (folder.empty()) return;
  if (std::getenv("VIREN_KEEP_RUNS") != nullptr) {
    fprintf(stderr, "VIREN_KEEP_RUNS: kept %s\n", folder.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

CurrentScratchFolder::CurrentScratchFolder(const std::string& prefix) : path_(ScratchFolder(prefix)) {
  std::error_code failure;
  previous_ = fs::current_path(failure);
  // Any failure here ends with an empty path_, which tells the destructor there is nothing to
  // undo.
  if (!path_.empty() && !failure) fs::current_path(path_, failure);
  if (failure) {
    RemoveScratchFolder(path_);
    path_.clear();
  }
}

CurrentScratchFolder::~CurrentScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Leaves the folder before removing it, so the process is not left in a deleted directory.
  fs::current_path(previous_, ignored);
  RemoveScratchFolder(path_);
}

}  // namespace run
