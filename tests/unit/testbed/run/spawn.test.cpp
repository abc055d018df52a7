// Starting the machines' programs: what the child gets, what cannot start, and
// children started from many threads while others allocate.
#include "testbed/run/spawn.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testbed/run/run_folder.h"

namespace {

namespace fs = std::filesystem;

class Spawn : public testing::Test {
 protected:
  void SetUp() override { folder_ = run::ScratchFolder("viren-spawn"); }
  void TearDown() override { fs::remove_all(folder_); }

  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // As Wait, but a child still there after a minute is stuck: killed, and -1.
  static int WaitUnlessStuck(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path folder_;
};

TEST_F(Spawn, TheChildGetsItsFolderFilesEnvironmentAndGroup) {
  fs::create_directory(folder_ / "work");
  run::SpawnRequest request;
  request.argv = {"sh", "-c", "pwd; echo \"$VIREN_SPAWN_A $HOME\" >&2; cat; echo end"};
  request.folder = (folder_ / "work").string();
  request.output = (folder_ / "out").string();
  request.errors = (folder_ / "err").string();
  request.environment = {{"VIREN_SPAWN_A", "a b"}, {"HOME", "/elsewhere"}};
  request.ownProcessGroup = true;
  std::string error;
  const pid_t pid = run::Spawn(request, error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(getpgid(pid), pid) << "a process group of its own";
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(run::ReadFile(folder_ / "out"), fs::canonical(folder_ / "work").string() + "\nend\n")
      << "its folder, and /dev/null as standard input";
  EXPECT_EQ(run::ReadFile(folder_ / "err"), "a b /elsewhere\n") << "the settings in place of the inherited ones";
}

TEST_F(Spawn, StandardErrorGoesWithStandardOutputUnlessNamed) {
  run::SpawnRequest request;
  request.argv = {"/bin/sh", "-c", "echo out; echo err >&2"};
  request.output = (folder_ / "both").string();
  std::string error;
  const pid_t pid = run::Spawn(request, error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(getpgid(pid), getpgrp()) << "the caller's group unless asked";
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(run::ReadFile(folder_ / "both"), "out\nerr\n");
}

TEST_F(Spawn, WhatCannotStartIsReported) {
  struct Case {
    const char* name;
    std::string program, folder, output;
  };
  const std::vector<Case> table = {
      {"no such program on PATH", "viren-no-such-program", "", "out"},
      {"no such program file", (folder_ / "missing").string(), "", "out"},
      {"no such folder", "true", (folder_ / "missing").string(), "out"},
      {"output in no folder", "true", "", "missing/out"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    run::SpawnRequest request;
    request.argv = {c.program};
    request.folder = c.folder;
    request.output = (folder_ / c.output).string();
    std::string error;
    EXPECT_EQ(run::Spawn(request, error), -1);
    EXPECT_NE(error.find("cannot start " + c.program), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  }
}

// The machines start their children from the threads of a batch while the other
// threads allocate; a child that took an allocator's lock before exec could block
// for ever (the sanitizer build's allocator shows it: a fork that allocated in the
// child lost one child or more here in three runs of four). Every child must start
// and end; a stuck one is given a minute.
TEST_F(Spawn, ChildrenStartWhileOtherThreadsAllocate) {
  constexpr int kStarters = 6;
  constexpr int kChildrenEach = 200;
  std::atomic<bool> starting{true};
  std::vector<std::thread> allocators;
  for (int i = 0; i < 4; ++i) {
    allocators.emplace_back([&starting] {
      while (starting) {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (size_t size = 8; size <= 512; size += 8) {
          for (int n = 0; n < 16; ++n) blocks.emplace_back(new char[size]);
        }
      }
    });
  }
  std::atomic<int> ended{0};
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([&, i] {
      for (int n = 0; n < kChildrenEach; ++n) {
        run::SpawnRequest request;
        request.argv = {"true"};
        request.folder = folder_.string();
        request.output = (folder_ / ("out" + std::to_string(i))).string();
        request.ownProcessGroup = true;
        std::string error;
        const pid_t pid = run::Spawn(request, error);
        if (pid > 0 && WaitUnlessStuck(pid) == 0) ++ended;
      }
    });
  }
  for (std::thread& starter : starters) starter.join();
  starting = false;
  for (std::thread& allocator : allocators) allocator.join();
  EXPECT_EQ(ended, kStarters * kChildrenEach);
}

}  // namespace
