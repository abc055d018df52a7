// Shared pieces of the fuzz targets: a scratch directory as the virtual PC's current
// directory and files written into it. The run-time's strings and std::string
// convert as in the tests (tests/support/strings.h), and the targets check the
// readers against the tests' plain readings of the rules (tests/support/dos_lines.h,
// tests/support/name_database/model.h).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/virtual_pc.h"
#include "runtime/short_string.h"
#include "testbed/run/files.h"
#include "tests/support/strings.h"

namespace fuzz {

// Stops the run with a message; libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// A fresh directory that becomes the DOS current directory, and a fresh PC. Called
// once per process from LLVMFuzzerInitialize.
inline void EnterScratchDirectory() {
  // In memory where the machine has it: every input is written as a file.
  static std::filesystem::path path = run::ScratchFolderIn("/dev/shm", "viren-fuzz");
  if (path.empty()) path = run::ScratchFolder("viren-fuzz");
  if (path.empty() || chdir(path.c_str()) != 0) Fail("no scratch directory");
  // The directory goes when the process ends normally; crashes leave it for a look.
  std::atexit([] { run::RemoveScratchFolder(path); });
  vpc::Reset();
}

// Writes `bytes` to `hostPath` (relative to the scratch directory), making its
// folder first when the path has one.
inline void WriteFile(const std::string& hostPath, const uint8_t* bytes, size_t size) {
  if (!run::WriteFile(hostPath, std::string(reinterpret_cast<const char*>(bytes), size))) {
    Fail("cannot write the input file");
  }
}

}  // namespace fuzz
