// The trace of a run: JSON lines that tests read back, one event a line.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

// Kinds of trace lines, to leave some out (SetTraceKinds); "start" and "end" are
// always written.
enum TraceKind : uint8_t {
  kTraceExec = 1,    // exec, exec-end, exit, vectors-left
  kTraceKeys = 2,    // keywait, key, keys-exhausted, ctrl-break, typematic, key-click
  kTraceVideo = 4,   // border, video-mode, cursor-shape, keywait
  kTraceTimer = 8,   // out (ports 40h, 43h, 20h, 21h)
  kTracePci = 16,    // pci (each PCI BIOS call)
  kTraceFiles = 32,  // open, close
};

// One event under construction: Trace("exec").Str("file", name).Num("rc", 0).End().
class TraceEvent {
 public:
  explicit TraceEvent(const char* event);
  TraceEvent& Num(const char* key, int64_t value);
  TraceEvent& Str(const char* key, const std::string& value);
  // Raw bytes as a JSON string whose code points are the byte values. Like every
  // text field, the secret set with SetTraceMask shows as "<launch token>".
  TraceEvent& Bytes(const char* key, const uint8_t* bytes, size_t count);
  // A text page (kTextPageBytes) as hex digits, two a byte, the secret masked.
  TraceEvent& Page(const char* key, const uint8_t* page);
  // JSON built by the caller, as it stands: mask what it holds first (MaskedPage).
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

// A trace string's bytes from its UTF-8, as a JSON parser reads it back (the code
// points 0-255 that JsonBytes wrote for them).
std::string BytesOfTraceString(const std::string& utf8);

// `bytes` with every exact occurrence of the PC's trace secret replaced by
// "<launch token>"; as they are when no secret is set.
std::string MaskedBytes(const uint8_t* bytes, size_t count);
// A copy of a text page (kTextPageBytes) with the secret's cells masked.
void MaskedPage(const uint8_t* page, uint8_t* shown);

// Writes out what is buffered; before a fork, an exit and a key wait.
void FlushTrace();

// The name and depth this process shows in the trace.
void SetTraceProgram(const std::string& name);
const std::string& TraceProgram();

}  // namespace vpc
