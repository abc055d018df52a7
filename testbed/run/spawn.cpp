// Starting a host program for a test machine: fork, then only system calls until exec.
#include "testbed/run/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace run {

namespace {

// This process's environment with `overrides` put in place of, or beside, its entries.
std::vector<std::string> EnvironmentWith(const Environment& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : overrides) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The file that `program` names: itself when it has a slash, else the first
// executable of that name on PATH; empty when there is none.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry is the current folder.
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// In the child: tells the parent why it cannot go on, and ends.
[[noreturn]] void ChildFails(int report) {
  const int failure = errno;
  [[maybe_unused]] ssize_t written = write(report, &failure, sizeof failure);
  _exit(127);
}

// In the child: `file` opened as descriptor `target`.
void OpenAs(int target, const char* file, int flags, int report) {
  const int fd = open(file, flags, 0644);
  if (fd < 0) ChildFails(report);
  if (fd != target) {
    if (dup2(fd, target) < 0) ChildFails(report);
    close(fd);
  }
}

}  // namespace

pid_t Spawn(const SpawnRequest& request, std::string& error) {
  const std::string& program = request.argv.at(0);
  const std::string where = request.folder.empty() ? std::string() : " in " + request.folder;
  const std::string file = ProgramPath(program);
  if (file.empty()) {
    error = "cannot start " + program + where + ": " + std::strerror(ENOENT);
    return -1;
  }
  std::vector<std::string> arguments = request.argv;
  std::vector<std::string> environment = EnvironmentWith(request.environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  // The child writes its errno here when it cannot exec; the pipe closes on exec.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = "cannot start " + program + ": " + std::strerror(errno);
    return -1;
  }

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (request.ownProcessGroup) setpgid(0, 0);
    // The files first, so that relative names of them mean what they mean here.
    const int appended = O_WRONLY | O_CREAT | O_APPEND;
    if (request.input >= 0) {
      if (dup2(request.input, 0) < 0) ChildFails(report[1]);
    } else {
      OpenAs(0, "/dev/null", O_RDONLY, report[1]);
    }
    if (request.outputDescriptor >= 0) {
      if (dup2(request.outputDescriptor, 1) < 0) ChildFails(report[1]);
    } else {
      OpenAs(1, request.output.c_str(), appended, report[1]);
    }
    if (request.errors.empty()) {
      if (dup2(1, 2) < 0) ChildFails(report[1]);
    } else {
      OpenAs(2, request.errors.c_str(), appended, report[1]);
    }
    if (!request.folder.empty() && chdir(request.folder.c_str()) != 0) ChildFails(report[1]);
    execve(file.c_str(), argv.data(), envp.data());
    ChildFails(report[1]);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    error = "cannot start " + program + ": " + std::strerror(errno);
    return -1;
  }
  int failure = 0;
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    WaitForExit(pid);
    error = "cannot start " + program + where + ": " + std::strerror(failure);
    return -1;
  }
  return pid;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace run
