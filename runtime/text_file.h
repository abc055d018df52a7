// DOS text files, read-only, as the system's programs read them.
//
// A line ends at CR; one LF right after the CR belongs to that line end, any other
// LF is an ordinary character. Ctrl-Z (1Ah) or the physical end ends the file. A
// line goes into a short string; characters past 255 are skipped. The file is read
// in blocks of 32 KiB into one static buffer, so one text file is open at a time in
// a program.
//
// Only the open is guarded: it fails silently. A read or close error ends the
// program with the run-time error report, naming the address of the failing call
// in the caller (the block-end paths of AtEnd and ReadLines, ReadLine and Close are
// kept out of line for that). A file that is not open reads as being at its end.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/short_string.h"

class TextFile {
 public:
  // Opens `path` (DOS form, e.g. "INF\\test.inf"); false when the open fails, for
  // whatever reason. Nothing is reported then.
  bool Open(const char* path);
  // True at the physical end or when the next character is Ctrl-Z.
  bool AtEnd() { return next_ == end_ && AtBlockEnd(); }
  // Reads the next line into `line` and skips the rest of it with its line end.
  // At the end of the file `line` becomes empty.
  void ReadLine(ShortString& line);
  // Reads the next `Count` lines without copying them: each stands where it is in
  // the block (LineText gives its first 255 characters) until the file is read
  // again. Past the end of the file the lines are empty. A group that runs past the
  // block's end is moved to its start and the block filled up first. False, with
  // nothing read, only when the group is longer than the block: the caller then
  // reads the lines one at a time with ReadLine.
  template <uint8_t Count>
  bool ReadLines(platform::LineBounds (&lines)[Count]);
  // Passes over the three-line records that stand wholly in the block, up to the
  // first whose kind (second character minus first) may be `kind` and whose key line
  // may be `key`, judged by its first character: see platform::SkipRecords. Reads
  // nothing; the records from there on are read as usual.
  void SkipRecords(uint8_t kind, StringView key) {
    next_ = platform::SkipRecords(next_, end_, kind, key.Empty() ? kCarriageReturn : key.At(1));
  }
  // Closes the file; nothing happens when it is not open.
  void Close();

 private:
  static constexpr uint8_t kCarriageReturn = 0x0D;
  static constexpr uint8_t kLineFeed = 0x0A;

  bool AtBlockEnd();
  bool HaveByte(const void* caller);
  bool Fill(const void* caller);
  bool ReadLinesAtBlockEnd(platform::LineBounds* lines, uint8_t count);

  uint16_t handle_ = 0;
  bool open_ = false;
  bool ended_ = false;           // no bytes past end_: physical end or Ctrl-Z
  const uint8_t* next_ = nullptr;  // next byte to hand out
  const uint8_t* end_ = nullptr;   // end of the bytes in the block
};

// A line as ReadLines hands it out, cut to the 255 characters a line keeps.
inline StringView LineText(const platform::LineBounds& line) {
  const uint16_t length = static_cast<uint16_t>(line.lineEnd - line.first);
  return StringView(line.first, length < 255 ? static_cast<uint8_t>(length) : uint8_t{255});
}

// Inline, because it runs for every record of a database: the platform finds the
// lines in the block, one string instruction each.
template <uint8_t Count>
inline bool TextFile::ReadLines(platform::LineBounds (&lines)[Count]) {
  const uint8_t* next = platform::FindLines(next_, end_, lines, Count);
  if (next == nullptr) return ReadLinesAtBlockEnd(lines, Count);
  next_ = next;
  return true;
}
