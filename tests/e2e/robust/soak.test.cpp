// Soak of the whole system on the virtual PC: launcher runs with random key scripts
// (Ctrl-Break and Ctrl-C among them), random PCI descriptions, settings files and name
// databases, and injected read errors, all from fixed seeds. Every run must end in
// time with the exit codes the system allows, the timer back in mode 3, no vector
// left pointing into an ended program and no file written into the run folder.
//
// VIREN_SOAK_RUNS sets the number of runs (default 1000); the runs are spread over
// worker processes, each running one run after another. A suite of the virtual PC
// alone: a thousand runs take DOSBox a quarter of an hour, and the checks need the
// children's tails and the timer's port writes, which the DOS harness does not see.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/launcher/launcher_cases.h"
#include "tests/e2e/robust/robust_cases.h"
#include "testbed/machines/virtual_pc.h"
#include "testbed/run/run_folder.h"

namespace {

namespace fs = std::filesystem;
using launcher_e2e::HexByte;
using robust::IsLaunchTail;
using run::ReadFile;
using run::RunResult;
using run::Scenario;

constexpr uint32_t kSeed = 20041009;
constexpr int kDefaultRuns = 1000;
constexpr int kRunTimeoutSeconds = 20;
constexpr const char kFolderChanged[] = "run folder changed";

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// ---- Random scenarios -------------------------------------------------------

class Dice {
 public:
  explicit Dice(uint32_t seed) : generator_(seed) {}
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator_); }
  bool Chance(int percent) { return Below(100) < percent; }
  std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(Below(256));
    return bytes;
  }

 private:
  std::mt19937 generator_;
};

struct SoakRun {
  Scenario scenario;
  std::set<int> injectedErrors;  // DOS errors of the read faults: possible run-time error numbers
  std::string description;
};

const char* const kClasses[] = {"030000", "038000", "030100", "020000", "060000", "060100",
                                "010180", "0C0330", "040100", "FF0000"};

std::string RandomMachine(Dice& dice, std::string& description) {
  const int kind = dice.Below(10);
  if (kind == 0) {
    description += " no-bios";
    return "bios none\n";
  }
  std::string text;
  if (kind == 1) {
    description += " bad-signature";
    uint32_t signature = static_cast<uint32_t>(dice.Below(1 << 30)) * 4 + 1;  // never "PCI "
    text += "bios signature " + Hex(signature, 8) + "\n";
  }
  if (dice.Chance(20)) text += "bios version " + Hex(dice.Below(4), 2) + " " + Hex(dice.Below(256), 2) + "\n";
  if (dice.Chance(10)) text += "bios lastbus " + Hex(dice.Below(4), 2) + "\n";
  std::set<int> used;
  std::vector<std::string> addresses;
  const int devices = dice.Below(9);
  const int controllerAt = dice.Chance(35) ? dice.Below(devices + 1) : -1;
  for (int i = 0; i <= devices; ++i) {
    int address;
    do address = dice.Below(4 * 32 * 8);
    while (!used.insert(address).second);
    const std::string at = Hex(address / 256, 2) + ":" + Hex(address / 8 % 32, 2) + "." + std::to_string(address % 8);
    if (i == controllerAt || i < devices) addresses.push_back(at);
    if (i == controllerAt) {
      description += " controller@" + at;
      text += "device " + at + " class 030000 vendor 4B57 id 4D52 rev 01\n";
    } else if (i < devices) {
      const std::string cls = dice.Chance(10) ? Hex(dice.Below(1 << 24), 6) : kClasses[dice.Below(10)];
      text += "device " + at + " class " + cls + " vendor " + Hex(dice.Below(65536), 4) + " id " +
              Hex(dice.Below(65536), 4) + "\n";
    }
  }
  if (!addresses.empty() && dice.Chance(20)) {
    const int offsets[] = {0x00, 0x02, 0x08, 0x09, 0x0A, 0x0B, 0x0E, 0x3C};
    const std::string at = addresses[dice.Below(static_cast<int>(addresses.size()))];
    text += "failread " + at + " " + Hex(offsets[dice.Below(8)], 2) + "\n";
    description += " failread@" + at;
  }
  return text;
}

std::string RandomSettings(Dice& dice, std::string& description) {
  const char* const languages[] = {"russian", "english", "English", "", "deutsch", "russian "};
  switch (dice.Below(5)) {
    case 0: {
      description += " inf:lines";
      std::string text;
      for (int i = dice.Below(6); i >= 0; --i) {
        text += std::string("language=[") + languages[dice.Below(6)] + "]\r\n";
        text += "chtimer" + std::to_string(1 + dice.Below(2)) + "=[" + std::to_string(dice.Below(1200) - 100) + "]\r\n";
      }
      return text;
    }
    case 1:
      description += " inf:random";
      return dice.Bytes(1 + dice.Below(9000));
    case 2: {
      description += " inf:large";
      std::string text;
      while (text.size() < 5000 + static_cast<size_t>(dice.Below(5000))) text += dice.Bytes(dice.Below(300)) + "\r\n";
      return text + "language=[english]\r\n";
    }
    default:
      return "";  // the shipped file
  }
}

std::string RandomNameDatabase(Dice& dice, const std::string& shipped, std::string& description) {
  switch (dice.Below(5)) {
    case 0:
      description += " dat:random";
      return dice.Bytes(1 + dice.Below(12000));
    case 1:
      description += " dat:cut";
      return shipped.substr(0, dice.Below(static_cast<int>(shipped.size())));
    case 2: {
      description += " dat:large";
      std::string text;
      while (text.size() < 4096 * static_cast<size_t>(1 + dice.Below(6))) {
        text += "!w\r\n" + Hex(dice.Below(65536), 4) + "\r\n" + dice.Bytes(dice.Below(40)) + "\r\n";
      }
      return text + shipped;
    }
    default:
      return "";
  }
}

std::string RandomKeys(Dice& dice, std::string& description) {
  const char* const pool[] = {"Up", "Down", "Enter", "Esc", "Alt-X", "1", "2", "H", "P", "-", "Space",
                              "F1", "Tab", "a", "Left", "PgDn", "Break", "Ctrl-C"};
  std::string script;
  for (int i = dice.Below(12); i > 0; --i) {
    std::string key = dice.Chance(8) ? "0x" + Hex(dice.Below(65536), 4) : pool[dice.Below(18)];
    if (key == "Break" || key == "Ctrl-C") description += " " + key;
    script += (script.empty() ? "" : ",") + key;
  }
  return script;
}

SoakRun RandomRun(int index, const std::string& shippedDatabase) {
  Dice dice(kSeed + static_cast<uint32_t>(index));
  SoakRun run;
  Scenario& s = run.scenario;
  s.timeoutSeconds = kRunTimeoutSeconds;
  s.portWrites = true;  // the fine timer's modes are checked from them
  s.keys = RandomKeys(dice, run.description);
  if (std::string machine = RandomMachine(dice, run.description); !machine.empty()) s.pciDescription = machine;
  // Each file: removed, replaced by a random one, or the shipped one.
  std::vector<const char*> present;
  if (dice.Chance(10)) {
    run.description += " no-inf";
    s.removed.push_back("INF/test.inf");
  } else {
    present.push_back("INF\\test.inf");
    if (std::string settings = RandomSettings(dice, run.description); !settings.empty()) {
      s.files["INF/test.inf"] = settings;
    }
  }
  if (dice.Chance(10)) {
    run.description += " no-dat";
    s.removed.push_back("DATA/PCI.DAT");
  } else {
    present.push_back("DATA\\PCI.DAT");
    if (std::string database = RandomNameDatabase(dice, shippedDatabase, run.description); !database.empty()) {
      s.files["DATA/PCI.DAT"] = database;
    }
  }
  if (!present.empty() && dice.Chance(20)) {
    const char* file = present[dice.Below(static_cast<int>(present.size()))];
    const int error = dice.Chance(40) ? 30 : 1 + dice.Below(255);
    const int offset = dice.Below(4) == 0 ? 0 : dice.Below(12000);
    s.failReads.push_back({file, static_cast<uint32_t>(offset), static_cast<uint16_t>(error)});
    run.injectedErrors.insert(error);
    run.description += " fail-read " + std::string(file) + ":" + std::to_string(offset) + ":" + std::to_string(error);
  }
  if (dice.Chance(10)) s.tail = dice.Bytes(dice.Below(40));  // the launcher ignores its own tail
  return run;
}

// ---- Checks -----------------------------------------------------------------

// What a run did wrong; empty when nothing. Texts never hold the launch token.
std::vector<std::string> Problems(const SoakRun& run, const RunResult& r, int& startCode) {
  std::vector<std::string> problems;
  startCode = -1;
  if (!r.completed) problems.push_back(r.error);
  if (r.exitCode != 0) problems.push_back("launcher exit code " + std::to_string(r.exitCode) + ": " + r.output);
  if (r.output.find(kFolderChanged) != std::string::npos) problems.push_back("a file was written: " + r.output);
  for (const auto& event : r.events) {
    if (event.kind == "vectors-left") problems.push_back(event.program + " left vectors pointing into itself");
  }
  for (const auto& exec : r.children) {
    if (exec.signal != 0) problems.push_back(exec.program + " killed by signal " + std::to_string(exec.signal));
    if (exec.execError != 0) problems.push_back(exec.program + " exec error " + std::to_string(exec.execError));
    if (exec.returnCode < 0) problems.push_back(exec.program + " never ended");
  }
  const auto starts = r.ChildrenRunning("START.DLL");
  if (starts.size() != 1) {
    problems.push_back("START.DLL ran " + std::to_string(starts.size()) + " times");
    return problems;
  }
  const int rc = starts[0].returnCode;
  startCode = rc & 0xFF;
  const bool allowed = startCode <= 9 || startCode == 255 || run.injectedErrors.count(startCode) > 0;
  if ((rc >> 8) != 0) problems.push_back("START.DLL termination type " + std::to_string(rc >> 8));
  if (!allowed) problems.push_back("START.DLL exit code " + std::to_string(startCode));

  // BLINKMOD.DLL HIDE, START.DLL STANDART, VIRMAIN.DLL unless the code is 0 or 9,
  // BLINKMOD.DLL STANDART.
  std::vector<std::pair<std::string, std::string>> expected = {{"BLINKMOD.DLL", "HIDE"}, {"START.DLL", "STANDART"}};
  if (startCode != 0 && startCode != 9) expected.push_back({"VIRMAIN.DLL", HexByte(startCode)});
  expected.push_back({"BLINKMOD.DLL", "STANDART"});
  std::vector<run::Child> children;
  for (const auto& exec : r.children) {
    if (exec.depth == 1) children.push_back(exec);  // the launcher's, not viren-pc's
  }
  bool sequence = children.size() == expected.size();
  for (size_t i = 0; sequence && i < expected.size(); ++i) {
    sequence = children[i].program == expected[i].first && IsLaunchTail(children[i].tail, expected[i].second);
  }
  if (!sequence) {
    std::string shown;
    for (const auto& exec : children) shown += " " + exec.program;
    problems.push_back("child runs not as expected for code " + std::to_string(startCode) + ":" + shown);
  }

  // The fine timer: mode 2 while START.DLL runs, mode 3 the last mode written.
  int lastMode = -1;
  bool mode2 = false;
  for (const auto& write : r.portWrites) {
    if (write.port != 0x43 || write.value == 0x00) continue;  // 00h latches the count
    lastMode = write.value;
    mode2 = mode2 || (write.value == 0x34 && write.program == "START.DLL");
  }
  if (!mode2) problems.push_back("START.DLL never set mode 2");
  if (lastMode != 0x36) {
    problems.push_back(lastMode < 0 ? "no timer mode written" : "timer left with mode command " + Hex(static_cast<unsigned>(lastMode), 2));
  }
  return problems;
}

// A viren-pc stand-in for the scenario's dist folder: lists the run folder (its
// working directory), runs the real viren-pc, lists again and reports a difference
// on standard error.
std::string WatchScript(const std::string& realPc) {
  return "#!/bin/sh\n"
         "list() { find . -mindepth 1 -printf '%y %P %s %T@\\n' | sort; }\n"
         "before=$(list)\n"
         "'" + realPc + "' \"$@\"\n"
         "status=$?\n"
         "after=$(list)\n"
         "if [ \"$before\" != \"$after\" ]; then\n"
         "  printf '%s:\\nbefore:\\n%s\\nafter:\\n%s\\n' '" + kFolderChanged + "' \"$before\" \"$after\" >&2\n"
         "fi\n"
         "exit $status\n";
}

// A copy of the host dist folder whose viren-pc is the watching stand-in.
fs::path WatchedDist(const fs::path& scratch) {
  const fs::path dist = scratch / "dist";
  fs::copy(VIREN_HOST_DIST, dist, fs::copy_options::recursive);
  fs::rename(dist / "viren-pc", scratch / "viren-pc");
  std::ofstream(dist / "viren-pc") << WatchScript((scratch / "viren-pc").string());
  fs::permissions(dist / "viren-pc", fs::perms::owner_all, fs::perm_options::add);
  return dist;
}

int SoakRuns() {
  const char* text = std::getenv("VIREN_SOAK_RUNS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : kDefaultRuns;
}

TEST(SoakOnVirtualPc, RandomRunsEndCleanWithAllowedCodes) {
  const fs::path scratch = run::ScratchFolder("viren-soak");
  ASSERT_FALSE(scratch.empty());
  const fs::path dist = WatchedDist(scratch);
  const std::string shippedDatabase = ReadFile(dist / "DATA" / "PCI.DAT");
  ASSERT_FALSE(shippedDatabase.empty());
  const int runs = SoakRuns();
  const int workers = std::max(1, std::min(12, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))));
  const run::VirtualPc watched(dist.string());

  // Each worker process takes every workers-th run and writes a line per run:
  // "index code problems...". Processes, not threads: the virtual PC copies the programs
  // it starts, and a fork in another thread during a copy would make the start fail.
  std::vector<pid_t> children;
  for (int w = 0; w < workers; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::ofstream out(scratch / ("worker" + std::to_string(w)));
      for (int i = w; i < runs; i += workers) {
        const SoakRun run = RandomRun(i, shippedDatabase);
        const RunResult result = watched.Run(run.scenario);
        int code = -1;
        const std::vector<std::string> problems = Problems(run, result, code);
        const bool breaks = run.description.find(" Break") != std::string::npos ||
                            run.description.find(" Ctrl-C") != std::string::npos;
        out << i << '\t' << code << '\t' << result.keysExhausted << '\t' << breaks << '\t' << !run.injectedErrors.empty();
        for (std::string problem : problems) {
          std::replace(problem.begin(), problem.end(), '\n', ' ');
          std::replace(problem.begin(), problem.end(), '\t', ' ');
          out << '\t' << problem;
        }
        if (!problems.empty()) out << "\t[" << run.description << " keys " << run.scenario.keys << "]";
        out << '\n';
      }
      out.flush();
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a soak worker died";
  }

  int seen = 0, failed = 0, exhausted = 0, withBreaks = 0, withFaults = 0;
  std::map<int, int> codes;
  for (int w = 0; w < workers; ++w) {
    std::istringstream lines(ReadFile(scratch / ("worker" + std::to_string(w))));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string index, code, keysExhausted, breaks, fault, problems;
      std::getline(fields, index, '\t');
      std::getline(fields, code, '\t');
      std::getline(fields, keysExhausted, '\t');
      std::getline(fields, breaks, '\t');
      std::getline(fields, fault, '\t');
      std::getline(fields, problems);
      ++seen;
      ++codes[std::stoi(code)];
      exhausted += keysExhausted == "1";
      withBreaks += breaks == "1";
      withFaults += fault == "1";
      if (!problems.empty()) {
        ++failed;
        ADD_FAILURE() << "run " << index << ": " << problems;
      }
    }
  }
  EXPECT_EQ(seen, runs) << "runs reported by the workers";
  std::cout << "soak: " << seen << " launcher runs, " << failed << " failed; " << withBreaks
            << " with Ctrl-Break or Ctrl-C in the keys, " << withFaults << " with an injected read error, " << exhausted
            << " ended by a used-up key script; START.DLL exit codes (code x runs):";
  for (const auto& [code, count] : codes) std::cout << " " << code << "x" << count;
  std::cout << "\n";
  RecordProperty("soak_runs", seen);
  RecordProperty("soak_failures", failed);
  run::RemoveScratchFolder(scratch);
}

}  // namespace
