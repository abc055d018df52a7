// Path resolution for the virtual PC's DOS: components matched as DOS matches them.
#include "platform/host/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace vpc {
namespace {

constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;

uint8_t Fold(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

std::vector<std::string> SplitComponents(const char* path) {
  // Starting with one empty part means a leading, doubled or trailing separator shows up as an
  // empty component, which ResolveDosPath rejects.
  std::vector<std::string> parts(1);
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') {
      parts.emplace_back();
    } else {
      parts.back().push_back(*p);
    }
  }
  return parts;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a directory counts as one.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of `directory` that `name` names: an exact match first, else the first
// entry, in name order, that matches by DOS's case rule. Empty when none does.
std::string FindEntry(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  // A directory that cannot be opened looks the same as one without a match.
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == name) {
      found = candidate;
      break;
    }
    // readdir returns entries in no fixed order, so the smallest matching name is kept to make the
    // choice repeatable.
    if (DosNamesEqual(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  closedir(dir);
  return found;
}

}  // namespace

bool DosNamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<uint8_t>(a[i])) != Fold(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

DosPathResult ResolveDosPath(const std::string& base, const char* dosPath) {
  if (!dosPath || !*dosPath) return {kFileNotFound, {}};
  std::vector<std::string> parts = SplitComponents(dosPath);
  // A leading separator leaves the first part empty. The colon is looked for in the first part
  // only.
  if (parts.front().empty() || parts.front().find(':') != std::string::npos) return {kPathNotFound, {}};

  std::string path = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    // A trailing separator, as in `A\`, gives 2, while a doubled one inside, as in `A\\B`, gives
    // 3.
    if (part.empty()) return {last ? kFileNotFound : kPathNotFound, {}};
    if (part == "." || part == "..") {
      // Dot components are passed to the host as they are, but as the last part they name a
      // directory, hence 5.
      if (last) return {kAccessDenied, {}};
      path += "/" + part;
      continue;
    }
    std::string entry = FindEntry(path, part);
    if (entry.empty()) return {last ? kFileNotFound : kPathNotFound, {}};
    // The entry's own spelling is appended, so `SUB\A.TXT` can become `./sub/a.txt` on a
    // case-sensitive host.
    path += "/" + entry;
    const bool directory = IsDirectory(path);
    if (!last && !directory) return {kPathNotFound, {}};
    if (last && directory) return {kAccessDenied, {}};
  }
  return {0, path};
}

}  // namespace vpc
