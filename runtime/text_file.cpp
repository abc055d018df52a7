// The DOS text-file reader: block reads into one static buffer, DOS line rules on top.
#include "runtime/text_file.h"

#include "runtime/program.h"

namespace {

// 32 KiB a read: DOS's cost is mostly per call, and a name database is read whole.
constexpr uint16_t kBlockBytes = 32768;
constexpr uint8_t kCtrlZ = 0x1A;

// One file is read at a time, so the buffer belongs to the module.
uint8_t block[kBlockBytes];

}  // namespace

// An open that fails because the disk failed under it (a critical error) is not the
// missing file that the guard stands for: it ends the program like a failed read.
__attribute__((noinline)) bool TextFile::Open(const char* path) {
  uint16_t handle = 0;
  const platform::DosError error = platform::DosOpenRead(path, handle);
  if (error != platform::kDosOk) {
    if (platform::DosFileCallMetCriticalError()) RunError(static_cast<uint8_t>(error), __builtin_return_address(0));
    return false;
  }
  handle_ = handle;
  open_ = true;
  ended_ = false;
  next_ = block;
  end_ = block;
  return true;
}

// Moves the bytes not yet handed out to the block's start and reads on behind them;
// false when no byte was added. A read error closes the file and ends the program
// with the report for the call at `caller`. A Ctrl-Z ends the file where it stands,
// so the new bytes are searched for it once instead of testing every byte later.
bool TextFile::Fill(const void* caller) {
  if (!open_ || ended_) return false;
  const uint16_t kept = static_cast<uint16_t>(end_ - next_);
  if (next_ != block) __builtin_memmove(block, next_, kept);
  uint8_t* const added = block + kept;
  const uint16_t wanted = static_cast<uint16_t>(kBlockBytes - kept);
  if (wanted == 0) return false;
  uint16_t read = 0;
  platform::DosError error = platform::DosRead(handle_, added, wanted, read);
  if (error != platform::kDosOk) {
    platform::DosClose(handle_);  // the program ends anyway; the read error is the one reported
    open_ = false;
    RunError(static_cast<uint8_t>(error), caller);
  }
  // DOS reads a file short only at its end: no further read is needed to see it.
  if (read < wanted) ended_ = true;
  const uint8_t* addedEnd = platform::FindByte(added, added + read, kCtrlZ);
  if (addedEnd != added + read) ended_ = true;
  next_ = block;
  end_ = addedEnd;
  return addedEnd != added;
}

// True when a byte is buffered or the next block brings one; the test of the buffer
// stays inline because it runs for every line.
inline bool TextFile::HaveByte(const void* caller) { return next_ != end_ || Fill(caller); }

__attribute__((noinline)) bool TextFile::AtBlockEnd() { return !Fill(__builtin_return_address(0)); }

__attribute__((noinline)) void TextFile::ReadLine(ShortString& line) {
  const void* caller = __builtin_return_address(0);
  line.Clear();
  while (HaveByte(caller)) {
    // The rest of the line within this block: up to its CR, or the whole block.
    const uint8_t* lineEnd = platform::FindByte(next_, end_, kCarriageReturn);
    line.Append(next_, static_cast<uint16_t>(lineEnd - next_));  // past the 255th character nothing more is kept
    next_ = lineEnd;
    if (lineEnd != end_) {
      ++next_;
      if (HaveByte(caller) && *next_ == kLineFeed) ++next_;
      return;
    }
  }
}

__attribute__((noinline)) void TextFile::Close() {
  const void* caller = __builtin_return_address(0);
  if (!open_) return;
  open_ = false;
  platform::DosError error = platform::DosClose(handle_);
  if (error != platform::kDosOk) RunError(static_cast<uint8_t>(error), caller);
}
