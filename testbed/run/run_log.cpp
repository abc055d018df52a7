// The run log's reader.
#include "testbed/run/run_log.h"

#include <sstream>
#include <string>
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

// One line of the log: its keyword's fields, as words and as hex numbers (0 where
// a word is none), and the text after the keyword for the records that hold one.
struct LogLine {
  std::string text;
  std::string rest;
  std::vector<std::string> args;
  std::vector<uint32_t> numbers;
};

// The run as the lines read so far left it.
struct LogReading {
  const std::string& starter;  // the program the machine started (a child's parent at depth 0)
  RunResult& result;
  Page wait;  // the last wait record's timer, border and mode, for the screen after it
  bool ended = false;
};

// Reads one record into the reading; false for a record that is not as it should be.
using RecordReader = bool (*)(const LogLine&, LogReading&);

bool Skip(const LogLine&, LogReading&) { return true; }

bool ReadTrace(const LogLine& line, LogReading& r) {
  r.result.events.push_back(TraceEvent(line.rest));
  return true;
}

bool ReadWait(const LogLine& line, LogReading& r) {
  ++r.result.keyWaits;
  // The status read back has the control word's access, mode and BCD bits.
  r.wait.timer = static_cast<int>(line.numbers[1] & 0x3F);
  r.wait.border = static_cast<int>(line.numbers[2]);
  r.wait.videoMode = static_cast<int>(line.numbers[3]);
  // The children come before the waits in the log.
  const std::vector<Child>& children = r.result.children;
  const uint32_t program = line.numbers[4];
  r.wait.program = program >= 1 && program <= children.size() ? children[program - 1].program : "";
  r.wait.cursorColumn = 0;
  r.wait.cursorRow = 0;
  return true;
}

bool ReadScreen(const LogLine& line, LogReading& r) {
  Page page = r.wait;
  if (!ParsePage(line.args[1], page)) return false;
  r.result.waits.push_back(page);
  return true;
}

// N is decimal: the cursor of the wait just read.
bool ReadCursor(const LogLine& line, LogReading& r) {
  std::vector<Page>& waits = r.result.waits;
  if (waits.empty() || std::to_string(waits.size()) != line.args[0]) return false;
  waits.back().cursorColumn = static_cast<int>(line.numbers[1]);
  waits.back().cursorRow = static_cast<int>(line.numbers[2]);
  return true;
}

bool ReadPortWrite(const LogLine& line, LogReading& r) {
  PortWrite write;
  if (!ParseMaskedBytes(line.args[2], write.program)) return false;
  write.port = static_cast<int>(line.numbers[0]);
  write.value = static_cast<int>(line.numbers[1]);
  r.result.portWrites.push_back(write);
  return true;
}

bool ReadDroppedPortWrites(const LogLine& line, LogReading& r) {
  const size_t kept = r.result.portWrites.size();
  r.result.error = "the run wrote " + std::to_string(kept + line.numbers[0]) +
                   " times to the timer's and interrupt controller's ports; the record keeps the first " +
                   std::to_string(kept);
  return true;
}

bool ReadChild(const LogLine& line, LogReading& r) {
  std::vector<Child>& children = r.result.children;
  Child child;
  if (line.numbers[0] != children.size() + 1 || !ParseMaskedBytes(line.args[2], child.program) ||
      !ParseMaskedBytes(line.args[3], child.tail)) {
    return false;
  }
  child.depth = static_cast<int>(line.numbers[1]);
  // The parent is the last program started one level up, still running then.
  child.parent = r.starter;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (it->depth == child.depth - 1) {
      child.parent = it->program;
      break;
    }
  }
  children.push_back(child);
  return true;
}

// The child that a child-end, child-error, child-signal or child-report names.
Child* NamedChild(const LogLine& line, LogReading& r) {
  const uint32_t n = line.numbers[0];
  return n >= 1 && n <= r.result.children.size() ? &r.result.children[n - 1] : nullptr;
}

bool ReadChildEnd(const LogLine& line, LogReading& r) {
  Child* child = NamedChild(line, r);
  if (child) child->returnCode = static_cast<int>(line.numbers[1]);
  return child != nullptr;
}

bool ReadChildError(const LogLine& line, LogReading& r) {
  Child* child = NamedChild(line, r);
  if (child) child->execError = static_cast<int>(line.numbers[1]);
  return child != nullptr;
}

bool ReadChildSignal(const LogLine& line, LogReading& r) {
  Child* child = NamedChild(line, r);
  if (child) child->signal = static_cast<int>(line.numbers[1]);
  return child != nullptr;
}

bool ReadChildReport(const LogLine& line, LogReading& r) {
  Child* child = NamedChild(line, r);
  return child != nullptr && ParseHexText(line.args[1], child->runtimeErrorReport);
}

bool ReadReturn(const LogLine& line, LogReading& r) {
  r.result.exitCode = static_cast<int>(line.numbers[0] & 0xFF);
  r.result.termination = static_cast<int>(line.numbers[0] >> 8);
  return true;
}

bool ReadFinalScreen(const LogLine& line, LogReading& r) { return ParsePage(line.args[0], r.result.finalPage); }

bool ReadVector(const LogLine& line, LogReading& r) {
  r.result.changedVectors.push_back({static_cast<int>(line.numbers[0]), line.numbers[1], line.numbers[2]});
  return true;
}

bool ReadMemory(const LogLine& line, LogReading& r) {
  r.result.memoryBefore = static_cast<int>(line.numbers[0]);
  r.result.memoryAfter = static_cast<int>(line.numbers[1]);
  return true;
}

bool ReadGuard(const LogLine& line, LogReading& r) {
  r.result.guardChecked = static_cast<int>(line.numbers[0]);
  r.result.guardChanged = static_cast<int>(line.numbers[1]);
  return true;
}

bool ReadError(const LogLine& line, LogReading& r) {
  r.result.error = "harness: " + line.rest;
  return true;
}

bool ReadEnd(const LogLine&, LogReading& r) {
  r.ended = true;
  return true;
}

// A record whose one field is a number that goes straight into the result.
template <auto Field>
bool ReadNumber(const LogLine& line, LogReading& r) {
  r.result.*Field = static_cast<int>(line.numbers[0]);
  return true;
}

template <auto Field>
bool ReadFlag(const LogLine&, LogReading& r) {
  r.result.*Field = true;
  return true;
}

template <auto Field>
bool ReadAppend(const LogLine& line, LogReading& r) {
  (r.result.*Field).push_back(static_cast<int>(line.numbers[0]));
  return true;
}

bool ReadFinalBorder(const LogLine& line, LogReading& r) {
  r.result.finalPage.border = static_cast<int>(line.numbers[0]);
  return true;
}

bool ReadFinalTimer(const LogLine& line, LogReading& r) {
  r.result.finalPage.timer = static_cast<int>(line.numbers[0] & 0x3F);
  return true;
}

bool ReadFinalMode(const LogLine& line, LogReading& r) {
  r.result.finalPage.videoMode = static_cast<int>(line.numbers[0]);
  return true;
}

bool ReadBreakFlag(const LogLine& line, LogReading& r) {
  r.result.biosBreakFlag = line.numbers[0] != 0;
  return true;
}

// Every record the log may hold and how it is read. `text`: the record's field is
// the rest of the line, blanks and all; any other record has exactly its fields.
struct RecordRule {
  const run_log::LogRecord& record;
  RecordReader read;
  bool text = false;
};

using namespace run_log;
const RecordRule kRecordRules[] = {
    {kLogHarness, Skip},
    {kLogKey, Skip},
    {kLogBreak, Skip},
    {kLogDroppedScreens, Skip},
    {kLogDroppedBorders, Skip},
    {kLogTrace, ReadTrace, true},
    {kLogWait, ReadWait},
    {kLogScreen, ReadScreen},
    {kLogCursor, ReadCursor},
    {kLogFinalBorder, ReadFinalBorder},
    {kLogKeyRead, ReadAppend<&RunResult::keysRead>},
    {kLogOut, ReadPortWrite},
    {kLogDroppedOuts, ReadDroppedPortWrites},
    {kLogExhausted, ReadFlag<&RunResult::keysExhausted>},
    {kLogExhaustedPeek, ReadFlag<&RunResult::keysExhausted>},
    {kLogBorder, ReadAppend<&RunResult::borders>},
    {kLogForced, ReadFlag<&RunResult::forced>},
    {kLogChild, ReadChild},
    {kLogChildEnd, ReadChildEnd},
    {kLogChildError, ReadChildError},
    {kLogChildSignal, ReadChildSignal},
    {kLogChildReport, ReadChildReport},
    {kLogDroppedChildren, ReadNumber<&RunResult::droppedChildren>},
    {kLogExecError, ReadNumber<&RunResult::execError>},
    {kLogReturn, ReadReturn},
    {kLogFinalTimer, ReadFinalTimer},
    {kLogFinalBreak, ReadBreakFlag},
    {kLogStartMode, ReadNumber<&RunResult::startMode>},
    {kLogFinalMode, ReadFinalMode},
    {kLogFinalScreen, ReadFinalScreen},
    {kLogVector, ReadVector},
    {kLogMemory, ReadMemory},
    {kLogGuard, ReadGuard},
    {kLogError, ReadError, true},
    {kLogEnd, ReadEnd},
};

LogLine SplitLine(const std::string& text, std::string& keyword) {
  LogLine line;
  line.text = text;
  std::stringstream words(text);
  words >> keyword;
  if (text.size() > keyword.size()) line.rest = text.substr(keyword.size() + 1);
  for (std::string word; words >> word;) line.args.push_back(word);
  for (const std::string& arg : line.args) {
    uint32_t value = 0;
    line.numbers.push_back(ParseHex(arg, value) ? value : 0);
  }
  return line;
}

}  // namespace

bool ParseRunLog(const std::string& log, const std::string& starter, RunResult& result) {
  std::stringstream lines(log);
  LogReading reading{starter, result, Page{}, false};
  for (std::string text; std::getline(lines, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string keyword;
    const LogLine line = SplitLine(text, keyword);
    if (keyword.empty()) continue;
    const RecordRule* rule = nullptr;
    for (const RecordRule& candidate : kRecordRules) {
      if (keyword == candidate.record.keyword) rule = &candidate;
    }
    if (rule == nullptr) {
      result.error = "run log: unknown line: " + text.substr(0, 80);
      return false;
    }
    const bool complete = rule->text || static_cast<int>(line.args.size()) == rule->record.fields;
    if (!complete || !rule->read(line, reading)) {
      result.error = "run log: bad " + keyword + ": " + text.substr(0, 80);
      return false;
    }
  }
  if (!reading.ended) {
    if (result.error.empty()) result.error = "run log is incomplete";
    return false;
  }
  return result.error.empty();
}

}  // namespace run
