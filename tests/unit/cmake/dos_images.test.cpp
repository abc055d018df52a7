// The build's promises, in a copy of the sources. The inner loop never runs stale
// DOS images: an edit of a DOS-side source followed by the fixture of the e2e suites
// gives the edited image, in the very dos tree that the host tree's DOS machines
// run. A refused launch token is not kept in the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testbed/run/run_folder.h"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

// Text of the image that the edit changes: the run-time error report of START.DLL.
constexpr char kSource[] = "runtime/program.cpp";
constexpr char kOldText[] = "\"Runtime error \"";
constexpr char kNewText[] = "\"Runtime fault \"";

class DosImages : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = run::ScratchFolder("viren-dos-images");
    ASSERT_FALSE(scratch_.empty());
    sources_ = scratch_ / "sources";
    fs::create_directory(sources_);
    // The sources as a checkout has them: no build trees, no history.
    for (const fs::directory_entry& entry : fs::directory_iterator(VIREN_SOURCE_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("build") || name == ".git") continue;
      fs::copy(entry.path(), sources_ / name, fs::copy_options::recursive);
    }
  }
  void TearDown() override { run::RemoveScratchFolder(scratch_); }

  // Runs `command` in the copy, standard error with its output.
  test_support::CommandResult Run(const std::string& command) const {
    return test_support::RunCommand("cd " + test_support::ShellQuoted(sources_.string()) + " && " + command + " 2>&1");
  }

  // The fixture `dos_images_up_to_date`, run by ctest as the inner loop does.
  void RunFixture() {
    const test_support::CommandResult ctest =
        Run(test_support::ShellQuoted(VIREN_CTEST) + " --test-dir build/host -R '^dos_images_up_to_date$' --output-on-failure");
    ASSERT_EQ(ctest.status, 0) << ctest.output;
    ASSERT_NE(ctest.output.find("0 tests failed out of 1"), std::string::npos) << ctest.output;
  }

  std::string Image() const { return run::ReadFile(sources_ / "build/dos/dist/START.DLL"); }

  fs::path scratch_;
  fs::path sources_;
};

TEST_F(DosImages, AnEditedDosSourceIsBuiltBeforeTheSuitesRun) {
  const test_support::CommandResult configure = Run(test_support::ShellQuoted(VIREN_CMAKE) + " --preset host");
  ASSERT_EQ(configure.status, 0) << configure.output;
  ASSERT_FALSE(fs::exists(sources_ / "build/dos")) << "configuring the host tree made the dos tree";

  // A host tree without its dos tree: the fixture configures and builds one.
  RunFixture();
  const std::string before = Image();
  ASSERT_NE(before.find("Runtime error "), std::string::npos) << "no dos image built";

  std::string code = run::ReadFile(sources_ / kSource);
  const size_t at = code.find(kOldText);
  ASSERT_NE(at, std::string::npos) << kSource << " no longer holds " << kOldText;
  code.replace(at, std::string(kOldText).size(), kNewText);
  ASSERT_TRUE(run::WriteFile(sources_ / kSource, code));

  RunFixture();
  const std::string after = Image();
  EXPECT_NE(after.find("Runtime fault "), std::string::npos) << "START.DLL is the image from before the edit";
  EXPECT_EQ(after.find("Runtime error "), std::string::npos);

  // The DOS machines of the host tree run exactly that tree.
  std::ifstream commands(sources_ / "build/host/compile_commands.json");
  const nlohmann::json entries = nlohmann::json::parse(commands);
  const std::string definition = "VIREN_DOS_BUILD=\\\"" + (sources_ / "build/dos").string() + "\\\"";
  bool found = false;
  for (const nlohmann::json& entry : entries) {
    const std::string file = entry.at("file");
    if (!file.ends_with("/testbed/machines/dos_harness_machine.cpp")) continue;
    found = true;
    EXPECT_NE(entry.at("command").get<std::string>().find(definition), std::string::npos) << entry.at("command");
  }
  EXPECT_TRUE(found) << "testbed/machines/dos_harness_machine.cpp is not compiled in the host tree";
}

}  // namespace

// A launch token the build refuses does not stay in the cache: the next configure
// without it builds with the default token instead of failing on it again.
TEST_F(DosImages, ARefusedLaunchTokenIsNotKeptForTheNextConfigure) {
  const std::string cmake = test_support::ShellQuoted(VIREN_CMAKE);
  const test_support::CommandResult refused = Run(cmake + " --preset dos -DVIREN_LAUNCH_TOKEN=short");
  EXPECT_NE(refused.status, 0) << refused.output;
  EXPECT_NE(refused.output.find("exactly 40 characters"), std::string::npos) << refused.output;
  EXPECT_EQ(run::ReadFile(sources_ / "build/dos/CMakeCache.txt").find("VIREN_LAUNCH_TOKEN:"), std::string::npos);

  const test_support::CommandResult again = Run(cmake + " --preset dos");
  EXPECT_EQ(again.status, 0) << again.output;
}
