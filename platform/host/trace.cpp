// Trace lines, buffered per process and appended to the PC's trace file.
#include "platform/host/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "model/text_page/page_mask.h"
#include "platform/host/pc_state.h"
#include "platform/host/virtual_pc.h"

namespace vpc {
namespace {

// Builds JSON trace lines in memory and appends them to the file at the PC's tracePath. A
// TraceEvent decides in its constructor whether it is active, gathers its fields in its own line,
// and End moves the finished line into the buffer below, which FlushTrace writes out. An event
// that never reaches End leaves nothing behind. Text fields and pages are masked while the line is
// built, so the buffer holds text that is already masked; Raw adds its JSON unchanged.
std::string buffer;
std::string programName = "program";
// Stays open between flushes; openedPath records which path it belongs to.
int traceFd = -1;
std::string openedPath;

// Tested after a whole line is added, so the buffer can pass this size by part of a line.
constexpr size_t kFlushAt = 1 << 16;

struct EventKind {
  const char* event;
  uint8_t kinds;
};
constexpr EventKind kEventKinds[] = {
    {"exec", kTraceExec},         {"exec-end", kTraceExec},      {"exit", kTraceExec},
    {"vectors-left", kTraceExec}, {"keywait", kTraceKeys | kTraceVideo}, {"key", kTraceKeys},
    {"keys-exhausted", kTraceKeys}, {"ctrl-break", kTraceKeys},  {"typematic", kTraceKeys},
    {"key-click", kTraceKeys},    {"border", kTraceVideo},       {"video-mode", kTraceVideo},
    {"cursor-shape", kTraceVideo}, {"out", kTraceTimer},         {"pci", kTracePci},
    {"open", kTraceFiles},        {"close", kTraceFiles},
};

// Whether lines of `event` are written; events of no kind always are.
bool Wanted(const char* event) {
  const uint8_t skipped = Pc().traceSkipped;
  if (!skipped) return true;
  for (const EventKind& kind : kEventKinds) {
    // An event is dropped only when all its kinds are skipped. With kTraceKeys (2) skipped,
    // "keywait" has 6 & ~2 = 4 and is written, while "key" has 2 & ~2 = 0 and is not.
    if (strcmp(kind.event, event) == 0) return (kind.kinds & ~skipped) != 0;
  }
  return true;
}

}  // namespace

bool Tracing() { return Pc().tracePath[0] != 0; }

void SetTraceMask(const uint8_t* secret, uint8_t length) {
  // Fields already added were masked with the previous secret; the new one applies only to fields
  // added later.
  FlushTrace();
  PcState& pc = Pc();
  const size_t kept = length < sizeof pc.traceSecret ? length : sizeof pc.traceSecret;
  memset(pc.traceSecret, 0, sizeof pc.traceSecret);
  if (kept > 0) memcpy(pc.traceSecret, secret, kept);
  pc.traceSecretLength = static_cast<uint8_t>(kept);
}

std::string MaskedBytes(const uint8_t* bytes, size_t count) {
  const PcState& pc = Pc();
  const size_t length = pc.traceSecretLength;
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count;) {
    // The length test comes first because an empty secret would match everywhere without moving i
    // on. A match is skipped whole, so matches never overlap: "abab" in "ababab" gives one marker,
    // then "ab".
    if (length > 0 && i + length <= count && memcmp(bytes + i, pc.traceSecret, length) == 0) {
      out += pci_model::kSecretMarker;
      i += length;
    } else {
      out += static_cast<char>(bytes[i++]);
    }
  }
  return out;
}

void MaskedPage(const uint8_t* page, uint8_t* shown) {
  const PcState& pc = Pc();
  // Masks a copy, so the PC's own page keeps its real contents.
  memcpy(shown, page, kTextPageBytes);
  pci_model::MaskSecretInPage(shown, kTextPageBytes, pc.traceSecret, pc.traceSecretLength);
}

std::string BytesOfTraceString(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // C2h and C3h lead the two-byte forms of 80h to FFh. C3h A9h gives 3 << 6 = C0h, or 29h,
      // which is E9h.
      out += static_cast<char>((c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string JsonBytes(const uint8_t* bytes, size_t count) {
  std::string out = "\"";
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Six characters and the terminating NUL fit. Each byte is escaped by itself, so a UTF-8
      // pair becomes two code points.
      char code[8];
      snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TraceEvent::TraceEvent(const char* event) : active_(Tracing() && Wanted(event)) {
  if (!active_) return;
  // End adds the closing brace. As "ev" comes first, every later field can start with a comma.
  line_ = "{\"ev\":\"";
  line_ += event;
  line_ += '"';
  Str("prog", programName);
  line_ += ",\"depth\":" + std::to_string(Pc().depth);
}

TraceEvent& TraceEvent::Num(const char* key, int64_t value) {
  // The key goes in unescaped, so it must need no JSON escaping.
  if (active_) line_ += std::string(",\"") + key + "\":" + std::to_string(value);
  return *this;
}

TraceEvent& TraceEvent::Str(const char* key, const std::string& value) {
  return Bytes(key, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

TraceEvent& TraceEvent::Bytes(const char* key, const uint8_t* bytes, size_t count) {
  if (!active_) return *this;
  // Masking must precede escaping: a secret with a quote or a high byte would no longer match its
  // escaped form.
  const std::string shown = MaskedBytes(bytes, count);
  line_ += std::string(",\"") + key + "\":" + JsonBytes(reinterpret_cast<const uint8_t*>(shown.data()), shown.size());
  return *this;
}

TraceEvent& TraceEvent::Page(const char* key, const uint8_t* page) {
  if (!active_) return *this;
  static const char digits[] = "0123456789abcdef";
  uint8_t shown[kTextPageBytes];
  MaskedPage(page, shown);
  line_ += std::string(",\"") + key + "\":\"";
  for (uint8_t byte : shown) {
    line_ += digits[byte >> 4];
    line_ += digits[byte & 15];
  }
  line_ += '"';
  return *this;
}

TraceEvent& TraceEvent::Raw(const char* key, const std::string& json) {
  if (active_) line_ += std::string(",\"") + key + "\":" + json;
  return *this;
}

void TraceEvent::End() {
  if (!active_) return;
  buffer += line_;
  buffer += "}\n";
  // Makes a second End, or a field added afterwards, do nothing.
  active_ = false;
  if (buffer.size() >= kFlushAt) FlushTrace();
}

void FlushTrace() {
  if (buffer.empty()) return;
  const char* path = Pc().tracePath;
  // Reopens when the trace path has changed, and tries again after a failed open.
  if (traceFd < 0 || openedPath != path) {
    if (traceFd >= 0) close(traceFd);
    // O_APPEND puts each write at the file's current end, so processes sharing the file do not
    // overwrite each other's lines.
    traceFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    openedPath = path;
  }
  if (traceFd >= 0) {
    size_t done = 0;
    while (done < buffer.size()) {
      // write may take only part of the data, so the loop goes on from what is done.
      ssize_t n = write(traceFd, buffer.data() + done, buffer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  // Emptied even when open or write failed: those lines are lost, but the buffer does not grow.
  buffer.clear();
}

void SetTraceProgram(const std::string& name) { programName = name; }
const std::string& TraceProgram() { return programName; }

}  // namespace vpc
