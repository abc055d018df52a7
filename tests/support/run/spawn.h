// Starting a machine's program from a test whose runs go side by side on threads.
// The child is made with posix_spawn, which runs no code of ours between fork and
// exec: after a plain fork, a child that allocates or sets the environment can
// block for ever on a lock that another thread held at the fork (the sanitizers'
// allocator takes no care of fork at all).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace run {

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program, looked up on PATH when it has no slash
  std::string folder;             // the child's working directory
  std::string output;             // its standard output, created or emptied
  std::string errors;             // its standard error; empty: into `output` as well
  std::vector<std::pair<std::string, std::string>> environment;  // set over this process's environment
  bool ownProcessGroup = false;   // a group of its own, so that a kill of -pid takes its whole tree
};

// The child's pid; -1 with `error` set when it could not be started (its folder, a
// file or the program missing). Standard input is /dev/null.
pid_t Spawn(const SpawnRequest& request, std::string& error);

}  // namespace run
