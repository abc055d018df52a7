// posix_spawn with the child's folder, standard files, environment and process group.
#include "tests/support/run/spawn.h"

#include <fcntl.h>
#include <spawn.h>

#include <cstring>

// Turns a request into one posix_spawn call. The environment and argument strings are built as
// local copies, with null-terminated pointer arrays laid over them, and both outlive the call. The
// file actions run in the child in the order they are added: input, output, errors, then the
// folder change.
extern char** environ;

namespace run {

namespace {

// This process's environment with `overrides` put in place of, or beside, its entries.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // The "=" belongs to the match, so an override of PATH drops PATH=/bin but keeps PATHEXT=x.
    for (const auto& [name, value] : overrides) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the strings' own buffers, so `texts` must stay alive and unchanged while
// they are in use.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t Spawn(const SpawnRequest& request, std::string& error) {
  std::vector<std::string> arguments = request.argv;
  std::vector<std::string> environment = Environment(request.environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, request.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (request.errors.empty()) {
    // Descriptor 1 is already open by now; the duplicate shares its file offset, so the two
    // streams don't overwrite each other.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&files, 2, request.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // After the files, so that relative names of them mean what they mean here.
  if (!request.folder.empty()) posix_spawn_file_actions_addchdir_np(&files, request.folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (request.ownProcessGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid the group's id.
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  pid_t pid = -1;
  const bool searched = request.argv[0].find('/') == std::string::npos;
  const int failure = searched ? posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), envp.data())
                               : posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns the error number itself instead of setting errno.
  if (failure != 0) {
    error = "cannot start " + request.argv[0] + " in " + request.folder + ": " + std::strerror(failure);
    return -1;
  }
  return pid;
}

}  // namespace run
