// The run log's reader.
#include "testbed/run/run_log.h"

#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/run_log/run_log.h"
#include "platform/host/trace.h"
#include "testbed/run/launch_token.h"

namespace run {

namespace {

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
    if (text[i] == run_log::kMaskedSecret) {
      bytes += kTokenMarker;
      count += LaunchToken().size() - 1;
      ++i;
      continue;
    }
    uint32_t value = 0;
    if (i + 2 > text.size() || !ParseHex(text.substr(i, 2), value)) return false;
    bytes += static_cast<char>(value);
    i += 2;
  }
  return count == length;
}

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

// A line of the machine's own trace (the virtual PC's JSON lines) as an Event.
Event TraceEvent(const std::string& line) {
  Event event;
  const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return event;
  event.kind = json.value("ev", "");
  event.program = json.value("prog", "");
  event.depth = json.value("depth", 0);
  for (const auto& [key, value] : json.items()) {
    if (value.is_number_integer()) event.numbers[key] = value.get<int64_t>();
    if (value.is_string() && key != "page") event.texts[key] = vpc::BytesOfTraceString(value.get<std::string>());
  }
  return event;
}

}  // namespace

bool ParseRunLog(const std::string& log, const std::string& starter, RunResult& result) {
  using namespace run_log;
  std::stringstream lines(log);
  bool ended = false;
  Page wait;  // the wait record's timer, border and mode, for the screen after it
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::stringstream words(line);
    std::string keyword;
    words >> keyword;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    std::vector<uint32_t> numbers;
    for (const std::string& arg : args) {
      uint32_t value = 0;
      numbers.push_back(ParseHex(arg, value) ? value : 0);
    }
    auto bad = [&](const char* why) {
      result.error = std::string("run log: ") + why + ": " + line.substr(0, 80);
      return false;
    };
    // The record `record`, with all its fields.
    auto is = [&](const LogRecord& record) { return keyword == record.keyword; };
    auto complete = [&](const LogRecord& record) { return static_cast<int>(args.size()) == record.fields; };
    if (keyword.empty()) continue;
    if (is(kLogTrace)) {
      result.events.push_back(TraceEvent(line.substr(keyword.size() + 1)));
      continue;
    }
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
      wait.program = program >= 1 && program <= result.children.size() ? result.children[program - 1].program : "";
      wait.cursorColumn = 0;
      wait.cursorRow = 0;
    } else if (is(kLogScreen)) {
      if (!complete(kLogScreen)) return bad("bad screen");
      Page page = wait;
      if (!ParsePage(args[1], page)) return bad("bad screen bytes");
      result.waits.push_back(page);
    } else if (is(kLogCursor)) {
      // N is decimal: the cursor of the wait just read.
      if (!complete(kLogCursor) || result.waits.empty() || std::to_string(result.waits.size()) != args[0]) {
        return bad("bad cursor");
      }
      result.waits.back().cursorColumn = static_cast<int>(numbers[1]);
      result.waits.back().cursorRow = static_cast<int>(numbers[2]);
    } else if (is(kLogFinalBorder)) {
      if (!complete(kLogFinalBorder)) return bad("bad final-border");
      result.finalPage.border = static_cast<int>(numbers[0]);
    } else if (is(kLogKeyRead)) {
      if (!complete(kLogKeyRead)) return bad("bad key-read");
      result.keysRead.push_back(static_cast<int>(numbers[0]));
    } else if (is(kLogOut)) {
      PortWrite write;
      if (!complete(kLogOut) || !ParseMaskedBytes(args[2], write.program)) return bad("bad out");
      write.port = static_cast<int>(numbers[0]);
      write.value = static_cast<int>(numbers[1]);
      result.portWrites.push_back(write);
    } else if (is(kLogDroppedOuts)) {
      if (!complete(kLogDroppedOuts)) return bad("bad dropped-outs");
      const size_t kept = result.portWrites.size();
      result.error = "the run wrote " + std::to_string(kept + numbers[0]) +
                     " times to the timer's and interrupt controller's ports; the record keeps the first " +
                     std::to_string(kept);
    } else if (is(kLogExhausted) || is(kLogExhaustedPeek)) {
      result.keysExhausted = true;
    } else if (is(kLogBorder)) {
      if (!complete(kLogBorder)) return bad("bad border");
      result.borders.push_back(static_cast<int>(numbers[0]));
    } else if (is(kLogForced)) {
      result.forced = true;
    } else if (is(kLogChild)) {
      Child child;
      if (!complete(kLogChild) || numbers[0] != result.children.size() + 1 ||
          !ParseMaskedBytes(args[2], child.program) || !ParseMaskedBytes(args[3], child.tail)) {
        return bad("bad child");
      }
      child.depth = static_cast<int>(numbers[1]);
      // The parent is the last program started one level up, still running then.
      child.parent = starter;
      for (auto it = result.children.rbegin(); it != result.children.rend(); ++it) {
        if (it->depth == child.depth - 1) {
          child.parent = it->program;
          break;
        }
      }
      result.children.push_back(child);
    } else if (is(kLogChildEnd) || is(kLogChildError) || is(kLogChildReport) || is(kLogChildSignal)) {
      if (args.size() != 2 || numbers[0] < 1 || numbers[0] > result.children.size()) return bad("bad child's end");
      Child& child = result.children[numbers[0] - 1];
      if (is(kLogChildEnd)) {
        child.returnCode = static_cast<int>(numbers[1]);
      } else if (is(kLogChildError)) {
        child.execError = static_cast<int>(numbers[1]);
      } else if (is(kLogChildSignal)) {
        child.signal = static_cast<int>(numbers[1]);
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
      result.exitCode = static_cast<int>(numbers[0] & 0xFF);
      result.termination = static_cast<int>(numbers[0] >> 8);
    } else if (is(kLogFinalTimer)) {
      if (!complete(kLogFinalTimer)) return bad("bad final-timer");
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
      result.error = "harness: " + line.substr(keyword.size() + 1);
    } else if (is(kLogEnd)) {
      ended = true;
    } else {
      return bad("unknown line");
    }
  }
  if (!ended) {
    if (result.error.empty()) result.error = "run log is incomplete";
    return false;
  }
  return result.error.empty();
}

}  // namespace run
