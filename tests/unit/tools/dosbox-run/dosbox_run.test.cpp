// tools/dosbox-run: DOSBox gets a copy of the installation as C:, and the copy is gone
// when DOSBox ends or the script is stopped; what DOSBox prints is shown only when it
// failed. A stand-in dosbox on PATH records the folder it was given and keeps a copy
// of what it found there. tests/e2e/dosbox_run runs the real DOSBox.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testbed/run/files.h"
#include "tests/support/command.h"
#include "tests/support/source_tree.h"

namespace {

namespace fs = std::filesystem;
using run::ReadFile;

const std::string kScript = test_support::SourcePath("tools/dosbox-run");

// The stand-in: takes the folder from the `mount c "FOLDER"` line of the file after
// -conf, writes it to mounted.txt, copies it to seen/ and the configuration to
// seen.conf, writes its pid and its HOME, then prints STAND_IN_SAYS on standard output
// and ALSA's noise on standard error, and stays as long as STAND_IN_WAIT says
// (DOSBox's window open); a SIGTERM ends it early, noted in stopped.txt. It ends
// with STAND_IN_STATUS.
constexpr char kStandIn[] = R"sh(#!/usr/bin/env bash
while (($#)); do
  [[ "$1" != -conf ]] || conf=$2
  shift
done
folder=$(sed -n 's/^mount c "\(.*\)"$/\1/p' "$conf")
cp -r "$folder" "$STAND_IN_LOG/seen"
cp "$conf" "$STAND_IN_LOG/seen.conf"
echo $$ > "$STAND_IN_LOG/pid"
echo "$HOME" > "$STAND_IN_LOG/home"
echo "${STAND_IN_SAYS:-DOSBox version 0.74-3}"
echo "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default" >&2
sleep "${STAND_IN_WAIT:-0}" &
trap 'kill $!; echo TERM > "$STAND_IN_LOG/stopped.txt"; exit 143' TERM
printf '%s' "$folder" > "$STAND_IN_LOG/mounted.txt"
wait $!
exit "${STAND_IN_STATUS:-0}"
)sh";

class DosboxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = run::ScratchFolder("dosbox-run-test");
    ASSERT_FALSE(folder_.empty());
    fs::create_directories(folder_ / "bin");
    fs::create_directories(folder_ / "log");
    fs::create_directories(folder_ / "dist/INF");
    std::ofstream(folder_ / "bin/dosbox") << kStandIn;
    fs::permissions(folder_ / "bin/dosbox", fs::perms::owner_all);
    std::ofstream(folder_ / "dist/LAUNCHER.COM", std::ios::binary) << std::string("\xB4\x4C\xCD\x21", 4);
    std::ofstream(folder_ / "dist/INF/test.inf") << "language=[english]\r\n";
    // A display that answers: something listening on its X port (6000 + N).
    display_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(display_, 0);
    for (int number = 20; number < 64; ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(display_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(display_, 8) == 0) {
        displayName_ = "127.0.0.1:" + std::to_string(number);
        break;
      }
    }
    ASSERT_FALSE(displayName_.empty()) << "no free X port to listen on";
  }
  void TearDown() override {
    close(display_);
    run::RemoveScratchFolder(folder_);
  }

  // Starts the script on dist/ with the stand-in first on PATH and a display set.
  pid_t Start(const std::string& wait) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string path = (folder_ / "bin").string() + ":" + std::getenv("PATH");
      setenv("PATH", path.c_str(), 1);
      setenv("DISPLAY", displayName_.c_str(), 1);
      setenv("STAND_IN_LOG", (folder_ / "log").c_str(), 1);
      setenv("STAND_IN_WAIT", wait.c_str(), 1);
      execl(kScript.c_str(), kScript.c_str(), (folder_ / "dist").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  fs::path Mounted() { return ReadFile(folder_ / "log/mounted.txt"); }

  fs::path folder_;
  int display_ = -1;
  std::string displayName_;
};

TEST_F(DosboxRun, DosboxGetsACopyThatIsRemovedWhenItEnds) {
  const int status = Wait(Start("0"));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const fs::path mounted = Mounted();
  ASSERT_FALSE(mounted.empty()) << "the stand-in never ran";
  EXPECT_NE(mounted, folder_ / "dist") << "DOSBox must get a copy, not the installation";
  EXPECT_EQ(ReadFile(folder_ / "log/seen/LAUNCHER.COM"), ReadFile(folder_ / "dist/LAUNCHER.COM"));
  EXPECT_EQ(ReadFile(folder_ / "log/seen/INF/test.inf"), "language=[english]\r\n");
  EXPECT_FALSE(fs::exists(mounted)) << mounted;
  EXPECT_FALSE(fs::exists(mounted.parent_path())) << mounted.parent_path();
  EXPECT_TRUE(fs::exists(folder_ / "dist/LAUNCHER.COM")) << "the installation stays";
  std::string home = ReadFile(folder_ / "log/home");
  if (!home.empty()) home.pop_back();  // echo's newline
  EXPECT_EQ(fs::path(home).parent_path(), mounted.parent_path()) << "DOSBox's home must be the run's own folder: " << home;
}

// DOSBox's output stays off the terminal while it runs well; when it fails, what it
// said is shown. DOSBox ends with 0 even when it gives up, saying "Exit to error".
TEST_F(DosboxRun, ShowsWhatDosboxSaidOnlyWhenItFailed) {
  struct Case {
    std::string says;
    std::string status;
    int exitStatus;
    bool shown;
  };
  const Case cases[] = {
      {"MIXER:No Sound Mode Selected.", "0", 0, false},
      {"Exit to error: Can't init SDL No available video device", "0", 1, true},
      {"Segmentation fault", "139", 139, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_ / "log");
    fs::create_directories(folder_ / "log");
    const std::string line = "PATH='" + (folder_ / "bin").string() + "':\"$PATH\" STAND_IN_LOG='" +
                             (folder_ / "log").string() + "' STAND_IN_SAYS=\"" + c.says + "\" STAND_IN_STATUS=" +
                             c.status + " DISPLAY=" + displayName_ + " " + kScript + " '" +
                             (folder_ / "dist").string() + "' 2>&1";
    const test_support::CommandResult result = test_support::RunCommand(line);
    EXPECT_EQ(result.status, c.exitStatus) << c.says << ": " << result.output;
    EXPECT_TRUE(fs::exists(folder_ / "log/mounted.txt")) << c.says << ": the stand-in never ran";
    if (c.shown) {
      EXPECT_NE(result.output.find("dosbox-run: DOSBox failed"), std::string::npos) << c.says << ": " << result.output;
      EXPECT_NE(result.output.find(c.says), std::string::npos) << c.says << ": " << result.output;
    } else {
      EXPECT_EQ(result.output, "") << c.says;
    }
  }
}

TEST_F(DosboxRun, StoppingTheScriptEndsDosboxAndRemovesTheCopy) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove_all(folder_ / "log");
    fs::create_directories(folder_ / "log");
    // Longer than the test waits: DOSBox ending by itself fails the test.
    const pid_t script = Start("20");
    // Until the stand-in has written its last record.
    for (int i = 0; i < 500 && !fs::exists(folder_ / "log/mounted.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(folder_ / "log/mounted.txt")) << "the stand-in never ran";
    const pid_t dosbox = std::stoi(ReadFile(folder_ / "log/pid"));
    kill(script, signal);
    const int status = Wait(script);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "signal " << signal << ": " << status;
    EXPECT_FALSE(fs::exists(Mounted().parent_path())) << "signal " << signal;
    EXPECT_EQ(ReadFile(folder_ / "log/stopped.txt"), "TERM\n") << "signal " << signal << ": DOSBox was not stopped";
    EXPECT_NE(kill(dosbox, 0), 0) << "signal " << signal << ": DOSBox still runs";
    if (kill(dosbox, 0) == 0) kill(dosbox, SIGKILL);
  }
}

TEST_F(DosboxRun, RefusesToStartWithoutWhatItNeeds) {
  struct Case {
    std::string command;
    int status;
    std::string message;
  };
  const std::string script = kScript;
  const Case cases[] = {
      {script, 2, "dosbox-run: needs DIST-FOLDER (build/dos/dist, say) or --check-display"},
      {script + " a b", 2, "dosbox-run: at most one DIST-FOLDER, not also 'b'"},
      {script + " --help", 0, "usage: tools/dosbox-run DIST-FOLDER"},
      {"DISPLAY=:99 " + script + " " + (folder_ / "bin").string(), 2, "dosbox-run: no LAUNCHER.COM in"},
      {"env -u DISPLAY -u WAYLAND_DISPLAY " + script + " " + (folder_ / "dist").string(), 1, "DOSBox needs a display"},
      {"DISPLAY=:987 " + script + " " + (folder_ / "dist").string(), 1,
       "DOSBox needs a display; the display :987 does not answer"},
      {"DISPLAY=:987 " + script + " --check-display", 1, "the display :987 does not answer"},
      {"DISPLAY=" + displayName_ + " " + script + " --check-display", 0, ""},
      {"DISPLAY=nothing " + script + " --check-display", 1, "DISPLAY=nothing names none"},
      {script + " --bogus", 2, "dosbox-run: unknown option --bogus"},
  };
  for (const Case& c : cases) {
    const std::string line = "PATH=" + test_support::ShellQuoted((folder_ / "bin").string()) + ":\"$PATH\" STAND_IN_LOG=" +
                             test_support::ShellQuoted((folder_ / "log").string()) + " " + c.command + " 2>&1";
    const test_support::CommandResult result = test_support::RunCommand(line);
    EXPECT_EQ(result.status, c.status) << c.command << ": " << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.command << ": " << result.output;
    EXPECT_FALSE(fs::exists(folder_ / "log/mounted.txt")) << c.command << ": DOSBox started";
  }
}

}  // namespace
