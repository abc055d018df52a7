// DOS text files, read-only, as the system's programs read them.
//
// A line ends at CR; one LF right after the CR belongs to that line end, any other
// LF is an ordinary character. Ctrl-Z (1Ah) or the physical end ends the file. A
// line goes into a short string; characters past 255 are skipped. The file is read
// in blocks of 32 KiB into one static buffer, so one text file is open at a time in
// a program.
//
// Only the open is guarded: it fails silently, unless DOS raised a critical error
// during it (the disk failed, platform.h). That open, and any read or close error,
// ends the program with the run-time error report, naming the address of the
// failing call in the caller (Open, the block-end path of AtEnd, ReadLine and Close
// are kept out of line for that). A file that is not open reads as being at its end.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/short_string.h"

class TextFile {
 public:
  // Opens `path` (DOS form, e.g. "INF\\test.inf"); false when the open fails for
  // any other reason than a critical error. Nothing is reported then.
  bool Open(const char* path);
  // True at the physical end or when the next character is Ctrl-Z.
  bool AtEnd() { return next_ == end_ && AtBlockEnd(); }
  // Reads the next line into `line` and skips the rest of it with its line end.
  // At the end of the file `line` becomes empty.
  void ReadLine(ShortString& line);
  // The bytes read ahead and not handed out yet, where they stand in the block, for
  // a caller that passes over many lines without copying them. Valid until the file
  // is read again; a Ctrl-Z and whatever follows it are never among them.
  platform::ByteScan Buffered() const { return {next_, static_cast<uint16_t>(end_ - next_)}; }
  // Hands out the buffered bytes before `at`, a position within Buffered(), unread.
  void PassOver(const uint8_t* at) { next_ = at; }
  // Closes the file; nothing happens when it is not open.
  void Close();

 private:
  static constexpr uint8_t kCarriageReturn = 0x0D;
  static constexpr uint8_t kLineFeed = 0x0A;

  bool AtBlockEnd();
  bool HaveByte(const void* caller);
  bool Fill(const void* caller);

  uint16_t handle_ = 0;
  bool open_ = false;
  bool ended_ = false;           // no bytes past end_: physical end or Ctrl-Z
  const uint8_t* next_ = nullptr;  // next byte to hand out
  const uint8_t* end_ = nullptr;   // end of the bytes in the block
};
