// Starting a host program for a test machine: its output to a file, no terminal input.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace run {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts `argv` (searched on PATH) with stdin from /dev/null, stdout and stderr
// appended to `output`, in `workingDirectory` (empty: the caller's) with `environment`
// set; its process id, or -1. The child is killed if the calling thread ends first.
// Everything the child needs is made before the fork, since another thread may hold
// the allocator's lock at that moment.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& output,
            const std::filesystem::path& workingDirectory = {}, const Environment& environment = {});

// Waits for `pid`; its exit status, or -1 when it did not end normally.
int WaitForExit(pid_t pid);

}  // namespace run
