// The trace of a run: JSON lines that tests read back, one event a line.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

// One event under construction: Trace("exec").Str("file", name).Num("rc", 0).End().
class TraceEvent {
 public:
  explicit TraceEvent(const char* event);
  TraceEvent& Num(const char* key, int64_t value);
  TraceEvent& Str(const char* key, const std::string& value);
  // Raw bytes as a JSON string whose code points are the byte values.
  TraceEvent& Bytes(const char* key, const uint8_t* bytes, size_t count);
  TraceEvent& Hex(const char* key, const uint8_t* bytes, size_t count);
  TraceEvent& Raw(const char* key, const std::string& json);
  void End();

 private:
  std::string line_;
  bool active_;
};

inline TraceEvent Trace(const char* event) { return TraceEvent(event); }
bool Tracing();

// A JSON string literal of `text`, bytes >= 7Fh and controls as \u00XX.
std::string JsonBytes(const uint8_t* bytes, size_t count);

// Writes out what is buffered; before a fork, an exit and a key wait.
void FlushTrace();

// The name and depth this process shows in the trace.
void SetTraceProgram(const std::string& name);
const std::string& TraceProgram();

}  // namespace vpc
