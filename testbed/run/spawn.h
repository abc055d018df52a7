// Starting a machine's program from a test whose runs go side by side on threads.
//
// Everything the child needs (arguments, environment, the program's path) is made
// before the fork, and the child runs only system calls until exec: after a fork in
// a threaded process, a child that allocates or sets the environment can block for
// ever on a lock that another thread held at the fork (the sanitizers' allocator
// takes no care of fork at all). A machine never outlives the test that started it:
// the child is killed when the thread that started it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace run {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program, looked up on PATH when it has no slash
  std::string folder;             // the child's working directory; empty: the caller's
  std::string output;             // its standard output, created or appended to
  int outputDescriptor = -1;      // a descriptor of this process for its standard output instead
  int input = -1;                 // a descriptor of this process for its standard input; -1: /dev/null
  std::string errors;             // its standard error; empty: into `output` as well
  Environment environment;        // set over this process's environment
  bool ownProcessGroup = false;   // a group of its own, so that a kill of -pid takes its whole tree
};

// The child's pid; -1 with `error` set when it could not be started (its folder, a
// file or the program missing). Relative names of the
// files mean what they mean for the caller.
pid_t Spawn(const SpawnRequest& request, std::string& error);

// Whether `program` is on PATH.
bool OnPath(const std::string& program);

// Waits for `pid`; its exit status, or -1 when it did not end normally.
int WaitForExit(pid_t pid);

}  // namespace run
