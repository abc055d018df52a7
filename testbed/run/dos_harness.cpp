// The DOS-harness machines' shared half: case folder, case file, log.
#include "testbed/run/dos_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "testbed/run/keys.h"
#include "testbed/run/launch_token.h"
#include "testbed/run/run_folder.h"
#include "testbed/dos_harness/case_format.h"
#include "model/pci/pci_description.h"

#ifndef VIREN_DOS_BUILD
#error "VIREN_DOS_BUILD must name the dos build tree"
#endif

namespace run {

namespace fs = std::filesystem;

namespace {

// Carries a Scenario to a harness program running in DOS and brings a RunResult back. Run checks
// the scenario and builds the case text before it makes a scratch folder, then fills the drive,
// writes the case file, and leaves the actual start to RunPrepared. ParseHarnessLog turns the log
// that comes back into the result. The log's order matters: children are numbered as they appear,
// later records refer to them by that number, and a screen takes its timer, border and mode from
// the wait before it. Failures travel as false or an empty string, with the reason in an error
// string.
constexpr char kPciImageName[] = "PCI.BIN";

// Fills the digits from the right, so the text has a fixed width: Hex(0xA, 2) is "0A". Higher
// digits that do not fit are dropped: Hex(0x1234, 2) is "34".
std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// Takes one to eight digits, which is what fits 32 bits, in either case. On a bad digit `value`
// keeps what was read so far ("1G" leaves 1), so callers must look at the return value first.
bool ParseHex(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    const int digit = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                               : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// Needs exactly two digits per cell; the size check up front means each substr below yields a full
// pair. Only the cells are written, and a bad pair leaves those before it already changed.
bool ParsePage(const std::string& text, Page& page) {
  if (text.size() != 2 * page.cells.size()) return false;
  for (size_t i = 0; i < page.cells.size(); ++i) {
    uint32_t value;
    if (!ParseHex(text.substr(2 * i, 2), value)) return false;
    page.cells[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// A child's name or tail as the harness logs it: a length byte, then that many bytes,
// in hex, with kMaskedSecret where the launch token stood.
bool ParseMaskedBytes(const std::string& text, std::string& bytes) {
  bytes.clear();
  uint32_t length = 0;
  if (text.size() < 2 || !ParseHex(text.substr(0, 2), length)) return false;
  size_t count = 0;
  for (size_t i = 2; i < text.size(); ++count) {
    if (text[i] == dosharness::kMaskedSecret) {
      bytes += kTokenMarker;
      // One mask character stands for the whole token, while the logged length counts the real
      // bytes. The loop's own ++count adds the last one. With an 8-byte token, 0A, 41, the mask
      // and 42 count 1 + 8 + 1 = 10, which matches 0Ah.
      count += LaunchToken().size() - 1;
      ++i;
      continue;
    }
    uint32_t value = 0;
    // A lone digit at the end fails here instead of being read as a short byte.
    if (i + 2 > text.size() || !ParseHex(text.substr(i, 2), value)) return false;
    bytes += static_cast<char>(value);
    i += 2;
  }
  return count == length;
}

// Unlike ParseMaskedBytes there is no length byte and no mask; empty text is valid and gives empty
// bytes.
bool ParseHexText(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t value = 0;
    if (!ParseHex(text.substr(i, 2), value)) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

}  // namespace

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // Empty PATH entries are skipped, not taken as the current folder.
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

fs::path DosHarnessMachine::DosBuild() { return VIREN_DOS_BUILD; }

std::string DosHarnessMachine::Missing() const {
  const fs::path build = DosBuild();
  // With an error_code these calls do not throw: a folder that cannot be examined is reported as
  // missing.
  std::error_code ignored;
  if (!fs::is_directory(build / "dist", ignored)) return "no dos build at " + build.string() + " (build the dos preset)";
  if (!fs::exists(build / "dostest" / dosharness::kHarnessFileName, ignored)) {
    return "no " + std::string(dosharness::kHarnessFileName) + " in " + (build / "dostest").string();
  }
  // The machine's own tool is asked for last, once the build is known to be there.
  return MissingTool();
}

std::string DosHarnessMachine::CannotObserve(Observation what) const {
  switch (what) {
    case Observation::kPortWrites:
      return "the DOS harness does not trap port I/O; it reads the timer's status back at key waits";
    case Observation::kTraceEvents:
      return "the DOS harness logs key waits, borders, vectors and memory, no trace of BIOS calls";
    case Observation::kScreenDump:
      return "the DOS harness logs pages as bytes only";
    case Observation::kCursorAndFinalBorder:
      return "the DOS harness logs neither the cursor nor the border after the end";
    case Observation::kFailingSectors:
      return "the drive is a folder of the host: no sector of it can be made to fail";
    default:
      return "";
  }
}

int DosHarnessMachine::MemoryNeed(const std::string& program) const {
  return NeedInFile((DosBuild() / "needs" / "dist" / (program + ".need")).string());
}

// Builds the case file line by line, with DOS line ends and hex numbers. An empty return means
// failure with the reason in `error`; a good text starts with "target", so the two cannot be
// confused.
std::string HarnessCaseText(const Scenario& scenario, const std::string& pciImage, std::string& error) {
  // DOS keeps the tail in 128 bytes of the PSP: a length byte, the characters and a carriage
  // return, which leaves 126.
  if (scenario.tail.size() > 126) {
    error = "a command tail has at most 126 characters";
    return "";
  }
  if (scenario.failReads.size() > 4) {
    error = "the harness serves at most four read faults";
    return "";
  }
  std::vector<uint16_t> keys;
  if (!ParseKeyScript(scenario.keys, keys, error)) {
    error = "key script: " + error;
    return "";
  }
  if (keys.size() > static_cast<size_t>(dosharness::kMaxScriptEntries)) {
    error = "the harness takes at most " + std::to_string(dosharness::kMaxScriptEntries) + " keys";
    return "";
  }
  // The tail goes out as hex bytes, so blanks in it survive. The length does not count the closing
  // 0D: "/A" becomes "tail 02 2F 41 0D".
  std::string text = "target " + scenario.program + "\r\ntail " + Hex(static_cast<unsigned>(scenario.tail.size()), 2);
  for (unsigned char byte : scenario.tail) text += " " + Hex(byte, 2);
  text += " 0D\r\n";
  for (uint16_t key : keys) text += key == kCtrlBreak ? "break\r\n" : "key " + Hex(key, 4) + "\r\n";
  if (!pciImage.empty()) text += "pci " + pciImage + "\r\n";
  for (const ReadFault& fault : scenario.failReads) {
    // The fields of a failread line are separated by blanks, so a blank inside the path would
    // shift the offset and the error code.
    if (fault.path.empty() || fault.path.size() > 63 || fault.path.find_first_of(" \t\r\n#") != std::string::npos) {
      error = "a read fault's path is 1 to 63 characters without blanks: " + fault.path;
      return "";
    }
    text += "failread " + fault.path + " " + Hex(fault.offset, 8) + " " + Hex(fault.error, 4) + "\r\n";
  }
  if (scenario.videoMode) text += "videomode " + Hex(static_cast<unsigned>(*scenario.videoMode), 2) + "\r\n";
  if (scenario.timerMode) text += "timermode " + Hex(static_cast<unsigned>(*scenario.timerMode), 2) + "\r\n";
  text += "screens " + Hex(static_cast<unsigned>(scenario.keptPages), 2) + "\r\n";
  // The size goes out in 16-byte paragraphs, rounded down: 65536 bytes become 1000.
  if (scenario.freeMemory) text += "hole " + Hex(*scenario.freeMemory / 16, 4) + "\r\n";
  // Gives the harness the token's bytes to mask in its log. ParseMaskedBytes counts with the same
  // LaunchToken(), so both sides must see the same token.
  text += "mask";
  for (unsigned char byte : run::LaunchToken()) text += " " + Hex(byte, 2);
  return text + "\r\n";
}

// Reads the log in one pass and stops at the first malformed line. Records are appended to the
// lists in `result`, so it expects a fresh one. True needs both the end record and no error.
bool ParseHarnessLog(const std::string& log, RunResult& result) {
  using namespace dosharness;
  std::stringstream lines(log);
  bool ended = false;
  Page wait;  // the wait record's timer, border and mode, for the screen after it
  for (std::string line; std::getline(lines, line);) {
    // getline takes off only the line feed of a DOS line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::stringstream words(line);
    std::string keyword;
    words >> keyword;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    // Runs parallel to `args`, so numbers[i] belongs to args[i]. Fields that are not hex numbers,
    // such as a page's bytes, get 0 as a placeholder and are read from `args` instead.
    std::vector<uint32_t> numbers;
    for (const std::string& arg : args) {
      uint32_t value = 0;
      numbers.push_back(ParseHex(arg, value) ? value : 0);
    }
    auto bad = [&](const char* why) {
      result.error = std::string("harness log: ") + why + ": " + line.substr(0, 80);
      return false;
    };
    // The record `record`, with all its fields.
    auto is = [&](const LogRecord& record) { return keyword == record.keyword; };
    // Must be checked before a record's numbers are indexed, because a short line has fewer of
    // them.
    auto complete = [&](const LogRecord& record) { return static_cast<int>(args.size()) == record.fields; };
    if (keyword.empty()) continue;
    // Known records that add nothing to the result; without this branch they would end as unknown
    // lines.
    if (is(kLogHarness) || is(kLogKey) || is(kLogBreak) || is(kLogDroppedScreens) || is(kLogDroppedBorders)) {
      continue;
    } else if (is(kLogWait)) {
      if (!complete(kLogWait)) return bad("bad wait");
      ++result.keyWaits;
      // The status read back has the control word's access, mode and BCD bits.
      wait.timer = static_cast<int>(numbers[1] & 0x3F);
      wait.border = static_cast<int>(numbers[2]);
      wait.videoMode = static_cast<int>(numbers[3]);
      // The children come before the waits in the log.
      const uint32_t program = numbers[4];
      // Program numbers count from 1. Zero, or a number with no child behind it, gives an empty
      // name, not an error.
      wait.program = program >= 1 && program <= result.children.size() ? result.children[program - 1].program : "";
    } else if (is(kLogScreen)) {
      if (!complete(kLogScreen)) return bad("bad screen");
      // ParsePage fills the copy's cells, so `wait` stays unchanged for a further screen of the
      // same wait.
      Page page = wait;
      if (!ParsePage(args[1], page)) return bad("bad screen bytes");
      result.waits.push_back(page);
    } else if (is(kLogExhausted) || is(kLogExhaustedPeek)) {
      result.keysExhausted = true;
    } else if (is(kLogBorder)) {
      if (!complete(kLogBorder)) return bad("bad border");
      result.borders.push_back(static_cast<int>(numbers[0]));
    } else if (is(kLogForced)) {
      result.forced = true;
    } else if (is(kLogChild)) {
      Child child;
      // Children must arrive numbered 1, 2, 3 without gaps; the lookups by children[number - 1]
      // rest on that.
      if (!complete(kLogChild) || numbers[0] != result.children.size() + 1 ||
          !ParseMaskedBytes(args[2], child.program) || !ParseMaskedBytes(args[3], child.tail)) {
        return bad("bad child");
      }
      child.depth = static_cast<int>(numbers[1]);
      // The parent is the last program started one level up, still running then.
      child.parent = dosharness::kHarnessFileName;
      // Searching backwards finds the latest candidate: with depths 1, 2, 1, 2 the fourth child
      // belongs to the third, not the first. With nobody one level up, the harness itself stays
      // the parent.
      for (auto it = result.children.rbegin(); it != result.children.rend(); ++it) {
        if (it->depth == child.depth - 1) {
          child.parent = it->program;
          break;
        }
      }
      result.children.push_back(child);
    } else if (is(kLogChildEnd) || is(kLogChildError) || is(kLogChildReport)) {
      // The range check comes before the lookup, so an end record must follow its child's record.
      if (args.size() != 2 || numbers[0] < 1 || numbers[0] > result.children.size()) return bad("bad child's end");
      Child& child = result.children[numbers[0] - 1];
      if (is(kLogChildEnd)) {
        child.returnCode = static_cast<int>(numbers[1]);
      } else if (is(kLogChildError)) {
        child.execError = static_cast<int>(numbers[1]);
      } else if (!ParseHexText(args[1], child.runtimeErrorReport)) {
        return bad("bad child-report");
      }
    } else if (is(kLogDroppedChildren)) {
      if (!complete(kLogDroppedChildren)) return bad("bad dropped-children");
      result.droppedChildren = static_cast<int>(numbers[0]);
    } else if (is(kLogExecError)) {
      if (!complete(kLogExecError)) return bad("bad exec-error");
      result.execError = static_cast<int>(numbers[0]);
    } else if (is(kLogReturn)) {
      if (!complete(kLogReturn)) return bad("bad return");
      // DOS returns both in one word, the exit code in the low byte and the kind of termination in
      // the high byte: 0301 is code 1, termination 3.
      result.exitCode = static_cast<int>(numbers[0] & 0xFF);
      result.termination = static_cast<int>(numbers[0] >> 8);
    } else if (is(kLogFinalTimer)) {
      if (!complete(kLogFinalTimer)) return bad("bad final-timer");
      // Drops the top two status bits, the output level and the null count, as for a wait: B6
      // becomes 36.
      result.finalPage.timer = static_cast<int>(numbers[0] & 0x3F);
    } else if (is(kLogFinalBreak)) {
      if (!complete(kLogFinalBreak)) return bad("bad final-break");
      result.biosBreakFlag = numbers[0] != 0;
    } else if (is(kLogStartMode)) {
      if (!complete(kLogStartMode)) return bad("bad start-mode");
      result.startMode = static_cast<int>(numbers[0]);
    } else if (is(kLogFinalMode)) {
      if (!complete(kLogFinalMode)) return bad("bad final-mode");
      result.finalPage.videoMode = static_cast<int>(numbers[0]);
    } else if (is(kLogFinalScreen)) {
      // The final page is put together from separate timer, mode and screen records, each setting
      // its own part.
      if (!complete(kLogFinalScreen) || !ParsePage(args[0], result.finalPage)) return bad("bad final-screen");
    } else if (is(kLogVector)) {
      if (!complete(kLogVector)) return bad("bad vector");
      result.changedVectors.push_back({static_cast<int>(numbers[0]), numbers[1], numbers[2]});
    } else if (is(kLogMemory)) {
      if (!complete(kLogMemory)) return bad("bad memory");
      result.memoryBefore = static_cast<int>(numbers[0]);
      result.memoryAfter = static_cast<int>(numbers[1]);
    } else if (is(kLogGuard)) {
      if (!complete(kLogGuard)) return bad("bad guard");
      result.guardChecked = static_cast<int>(numbers[0]);
      result.guardChanged = static_cast<int>(numbers[1]);
    } else if (is(kLogError)) {
      // Parsing goes on after an error record, so the result still gets what the later lines hold.
      result.error = "harness: " + line.substr(keyword.size() + 1);
    } else if (is(kLogEnd)) {
      ended = true;
    } else {
      return bad("unknown line");
    }
  }
  if (!ended) {
    // An error the harness reported itself says more than the missing end, so it is kept.
    if (result.error.empty()) result.error = "harness log is incomplete";
    return false;
  }
  return result.error.empty();
}

// The checks come before the scratch folder is made, so their early returns have nothing to clean
// up. Once it exists, failures are noted in result.error and control runs on to the removal at the
// end.
RunResult DosHarnessMachine::Run(const Scenario& scenario) const {
  RunResult result;
  result.machine = Name();
  if (std::string missing = Missing(); !missing.empty()) {
    result.error = missing;
    return result;
  }
  if (!scenario.failingSectors.empty() && !CannotObserve(Observation::kFailingSectors).empty()) {
    result.error = "no failing sectors here: " + CannotObserve(Observation::kFailingSectors);
    return result;
  }
  std::string pciImage;
  std::vector<uint8_t> image;
  std::string error;
  if (HarnessServesPciBios()) {
    // Without a PCI description the harness would pass the calls on to the
    // machine's own BIOS; a scenario without one means no PCI BIOS at all.
    const std::string description = scenario.pciDescription.value_or("bios none\n");
    pci_model::PciDescription pci;
    if (!pci_model::ParsePciDescription(description, pci, error)) {
      result.error = "PCI description: " + error;
      return result;
    }
    image = pci_model::PciDescriptionImage(pci);
    if (image.size() > dosharness::kPciMaxImageBytes) {
      result.error = "PCI description has too many devices for the harness";
      return result;
    }
    // Set only when an image was built; while it is empty, neither the pci line nor the file is
    // written.
    pciImage = kPciImageName;
  }
  const std::string caseText = HarnessCaseText(scenario, pciImage, error);
  if (caseText.empty()) {
    result.error = error;
    return result;
  }
  PreparedCase prepared;
  prepared.root = ScratchFolder("viren-dos");
  if (prepared.root.empty()) {
    result.error = "cannot make a scratch folder";
    return result;
  }
  prepared.drive = prepared.root / "c";
  prepared.timeoutSeconds = scenario.timeoutSeconds;
  prepared.fullSpeed = scenario.fullSpeed;
  prepared.keptScreens = scenario.keptPages;
  prepared.pciDescription = scenario.pciDescription;
  prepared.failingSectors = scenario.failingSectors;
  const fs::path build = DosBuild();
  Scenario withHarness = scenario;
  // Added to a copy so that the harness lands on the drive too; the case text was made from the
  // original scenario.
  withHarness.testPrograms.push_back(dosharness::kHarnessFileName);
  result.error = PrepareRunFolder(withHarness, build / "dist", {build / "dostest", build / "launcher-probes"},
                                  prepared.drive);
  if (result.error.empty()) {
    if (!pciImage.empty()) {
      WriteFile(Resolve(prepared.drive, pciImage), std::string(image.begin(), image.end()));
    }
    WriteFile(Resolve(prepared.drive, dosharness::kCaseFileName), caseText);
    // ParseHarnessLog sets result.error itself, while a failed start reports through `error`.
    if (RunPrepared(prepared, result.log, result.output, error)) {
      result.completed = ParseHarnessLog(result.log, result);
    } else {
      result.error = error;
    }
  }
  RemoveScratchFolder(prepared.root);
  return result;
}

}  // namespace run
