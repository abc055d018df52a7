// The run log made from a virtual PC's trace.
#include "tools/viren-pc/run_log_file.h"

#include <array>
#include <fstream>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/run_log/run_log.h"
#include "platform/host/trace.h"

namespace viren_pc {

namespace {

using namespace run_log;
// Turns a trace of JSON lines into the text of a run log. RunLogOfTrace hands the lines to one
// Converter, whose Line picks a handler by the "ev" field; the handlers write through records_,
// which adds characters to log_ by way of Append. What one event leaves behind serves later ones:
// an exec opens a child that an exec-end closes, and a key wait names the innermost open child and
// the current video mode. So the lines must arrive in trace order, and Finish comes last.
constexpr int kDecimal = RecordWriter::kDecimal;
// Must stay the same words as kLaunchTokenWords in options.h; if the two differed, Bytes would
// leave the token masked in names and tails.
constexpr char kShownToken[] = "<launch token>";

// The untyped pointer is the one records_ was built with, and it must point to a std::string.
void Append(void* text, char c) { static_cast<std::string*>(text)->push_back(c); }

// A trace string's bytes, and the launch token where the trace shows it masked.
std::string Bytes(const std::string& utf8, const std::string& token) {
  std::string out = vpc::BytesOfTraceString(utf8);
  // The search goes on behind the inserted token, so a token that itself held the shown words
  // would not be replaced over and over.
  for (size_t at = out.find(kShownToken); at != std::string::npos; at = out.find(kShownToken, at + token.size())) {
    out.replace(at, sizeof kShownToken - 1, token);
  }
  return out;
}

// Two hex digits make one cell: "4107" gives 0x41, 0x07 and zeros after them. A short or empty
// text leaves the rest zero, a lone last digit is dropped, and digits past 4000 cells are ignored.
std::array<uint8_t, 4000> Unhex(const std::string& hex) {
  std::array<uint8_t, 4000> cells{};
  for (size_t i = 0; i < cells.size() && 2 * i + 1 < hex.size(); ++i) {
    cells[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return cells;
}

// The trace read record by record into the log.
class Converter {
 public:
  Converter(const std::string& token, int startMode) : token_(token), videoMode_(startMode) {
    // The mask gets the bytes of the member, not of the parameter, which may be gone once the
    // constructor returns.
    records_.SetMask(reinterpret_cast<const uint8_t*>(token_.data()), static_cast<int>(token_.size()));
    records_.Record(kLogHarness, 1, kDecimal);
  }

  void Line(const std::string& line) {
    // With exceptions off, a malformed line, such as one cut short, comes back as discarded and is
    // passed over without a trace record.
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return;
    const std::string kind = json.value("ev", "");
    if (kind == "out") {
      // The 65536th write is still kept; the next one returns here, before Trace, so neither its
      // record nor its trace line enters the log. Counting goes on for Finish.
      if (++portWrites_ > kMostPortWrites) return;  // counted, not kept
      Out(json);
    }
    // An out record therefore stands before its trace line, while the records of the other events
    // follow theirs.
    Trace(line);
    if (kind == "exec") {
      Exec(json);
    } else if (kind == "exec-end") {
      ExecEnd(json);
    } else if (kind == "keywait") {
      KeyWait(json);
    } else if (kind == "end") {
      End(json);
    } else if (kind == "border") {
      records_.Record(kLogBorder, json.value("colour", 0u), 2);
    } else if (kind == "video-mode") {
      // Writes no record of its own; the mode shows up in the next key wait and in the final mode.
      videoMode_ = json.value("mode", 0);
    } else if (kind == "key") {
      records_.Record(kLogKeyRead, json.value("key", 0u), 4);
    } else if (kind == "vectors-left" && json.contains("vectors")) {
      for (const auto& vector : json["vectors"]) records_.Record(kLogVector, vector.get<uint32_t>(), 2, 0, 8, 0, 8);
    }
  }

  // Moves the log out, so it can be called once only. With 65540 port writes it reports 4 dropped,
  // and without an "end" event the log gets no end record.
  std::string Finish() {
    if (portWrites_ > kMostPortWrites) {
      records_.Record(kLogDroppedOuts, static_cast<uint32_t>(portWrites_ - kMostPortWrites), kDecimal);
    }
    if (ended_) records_.Record(kLogEnd);
    return std::move(log_);
  }

 private:
  // The trace line without its page, which the screen records hold.
  void Trace(std::string line) {
    const std::string field = ",\"page\":\"";
    // Cuts from the comma through the closing quote, which keeps the JSON whole:
    // {"ev":"keywait","page":"4107","row":3} becomes {"ev":"keywait","row":3}.
    if (const size_t at = line.find(field); at != std::string::npos) {
      const size_t end = line.find('"', at + field.size());
      if (end != std::string::npos) line.erase(at, end + 1 - at);
    }
    // Goes straight into log_ and not through Bytes, so the token stays in the words the trace
    // shows.
    for (const char c : std::string(kLogTrace.keyword) + " " + line) Append(&log_, c);
    Append(&log_, '\r');
    Append(&log_, '\n');
  }

  void Out(const nlohmann::json& json) {
    const std::string name = Bytes(json.value("prog", ""), token_);
    records_.Out(json.value("port", 0u), json.value("value", 0u), name.data(), static_cast<int>(name.size()));
  }

  void Exec(const nlohmann::json& json) {
    const std::string name = Bytes(json.value("file", ""), token_);
    const std::string tail = Bytes(json.value("tail", ""), token_);
    uint8_t tailBytes[128] = {};
    // A count byte and then at most 127 bytes: a tail of 200 bytes is cut and counted as 127. The
    // copy below takes its length from this byte.
    tailBytes[0] = static_cast<uint8_t>(tail.size() < 127 ? tail.size() : 127);
    tail.copy(reinterpret_cast<char*>(tailBytes + 1), tailBytes[0]);
    const int number = ++children_;
    // Grows in step with children_, so child n has its depth at index n - 1, where ExecEnd looks
    // it up.
    depths_.push_back(json.value("depth", 0));
    records_.Child(number, static_cast<uint8_t>(depths_.back()), name.data(), static_cast<int>(name.size()), tailBytes);
    open_.push_back(number);
  }

  void ExecEnd(const nlohmann::json& json) {
    // The event is matched to the innermost open child, as programs end in reverse order of their
    // start. An end with nothing open is ignored.
    if (open_.empty()) return;
    const int number = open_.back();
    open_.pop_back();
    const uint32_t error = json.value("error", 0u);
    if (error != 0) {
      records_.Record(kLogChildError, static_cast<uint32_t>(number), 4, error, 4);
    } else if (json.contains("rc")) {
      records_.Record(kLogChildEnd, static_cast<uint32_t>(number), 4, json.value("rc", 0u), 4);
    }
    if (json.value("signal", 0) != 0) records_.Record(kLogChildSignal, static_cast<uint32_t>(number), 4, json.value("signal", 0u), 2);
    // The program the virtual PC was started with.
    if (depths_[static_cast<size_t>(number - 1)] == 0 && !returned_) {
      // Set even when there is neither error nor return code, so a later child at depth 0 cannot
      // add a second result.
      returned_ = true;
      if (error != 0) {
        records_.Record(kLogExecError, error, 4);
      } else if (json.contains("rc")) {
        records_.Record(kLogReturn, json.value("rc", 0u), 4);
      }
    }
  }

  void KeyWait(const nlohmann::json& json) {
    // Waits count from 1, and the screen and cursor records below carry the same number, which
    // ties the three together.
    const int number = ++waits_;
    const uint16_t program = static_cast<uint16_t>(open_.empty() ? 0 : open_.back());
    records_.Wait(number, static_cast<uint8_t>(json.value("timer", 0)), static_cast<uint8_t>(json.value("border", 0)),
                  static_cast<uint8_t>(videoMode_), program);
    std::array<uint8_t, 4000> page = Unhex(json.value("page", ""));
    records_.Screen(kLogScreen, number, page.data(), static_cast<uint16_t>(page.size()));
    records_.Record(kLogCursor, static_cast<uint32_t>(number), kDecimal, json.value("column", 0u), 2,
                    json.value("row", 0u), 2);
  }

  void End(const nlohmann::json& json) {
    ended_ = true;
    if (json.value("keysExhausted", 0) != 0) records_.Record(kLogExhausted, static_cast<uint32_t>(waits_), kDecimal);
    records_.Record(kLogFinalTimer, json.value("timer", 0u), 2);
    records_.Record(kLogFinalMode, static_cast<uint32_t>(videoMode_), 2);
    records_.Record(kLogFinalBorder, json.value("border", 0u), 2);
    std::array<uint8_t, 4000> page = Unhex(json.value("page", ""));
    // Number 0 belongs to no key wait, as those start at 1.
    records_.Screen(kLogFinalScreen, 0, page.data(), static_cast<uint16_t>(page.size()));
  }

  std::string token_;
  std::string log_;
  // Takes the address of log_, so log_ has to be declared above it.
  RecordWriter records_{Append, &log_};
  int videoMode_;
  int children_ = 0;
  int waits_ = 0;
  std::vector<int> depths_;
  std::vector<int> open_;  // children not yet ended, innermost last
  bool returned_ = false;
  bool ended_ = false;
  size_t portWrites_ = 0;
};

}  // namespace

std::string RunLogOfTrace(std::istream& trace, const std::string& token, int startMode) {
  Converter converter(token, startMode);
  for (std::string line; std::getline(trace, line);) {
    if (!line.empty()) converter.Line(line);
  }
  return converter.Finish();
}

bool WriteRunLogFile(const std::string& tracePath, const std::string& logPath, const std::string& token,
                     int startMode) {
  std::ifstream trace(tracePath);
  if (!trace) return false;
  const std::string log = RunLogOfTrace(trace, token, startMode);
  // Opened only after the conversion, so a trace that cannot be read leaves an existing log as it
  // was. Binary mode keeps the CR LF pairs unchanged.
  std::ofstream out(logPath, std::ios::binary | std::ios::trunc);
  out << log;
  // Flushing first brings out write errors that buffering would hide; a log that could not be
  // opened also ends here as false.
  return static_cast<bool>(out.flush());
}

}  // namespace viren_pc
