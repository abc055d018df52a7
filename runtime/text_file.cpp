// The DOS text-file reader: block reads into one static buffer, DOS line rules on top.
#include "runtime/text_file.h"

#include "platform/platform.h"
#include "runtime/program.h"

namespace {

constexpr uint16_t kBlockBytes = 4096;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

// One file is read at a time, so the buffer and its fill state belong to the module.
uint8_t block[kBlockBytes];
uint16_t blockLength;   // bytes in `block`
uint16_t blockPosition; // next byte to hand out
bool physicalEnd;       // DOS returned no more bytes

}  // namespace

bool TextFile::Open(const char* path) {
  uint16_t handle = 0;
  if (platform::DosOpenRead(path, handle) != platform::kDosOk) return false;
  handle_ = handle;
  open_ = true;
  blockLength = 0;
  blockPosition = 0;
  physicalEnd = false;
  return true;
}

// Reads the next block once the buffered bytes are used up; false at the end. A read error closes the file and
// ends the program with the report for the call at `caller`. A Ctrl-Z ends the file
// where it stands, so the block is cut there once instead of testing every byte.
bool TextFile::Fill(const void* caller) {
  if (!open_ || physicalEnd) return false;
  uint16_t read = 0;
  platform::DosError error = platform::DosRead(handle_, block, kBlockBytes, read);
  if (error != platform::kDosOk) {
    platform::DosClose(handle_);  // the program ends anyway; the read error is the one reported
    open_ = false;
    RunError(static_cast<uint8_t>(error), caller);
  }
  // DOS reads a file short only at its end: no further read is needed to see it.
  if (read < kBlockBytes) physicalEnd = true;
  if (const void* ctrlZ = __builtin_memchr(block, kCtrlZ, read)) {
    read = static_cast<uint16_t>(static_cast<const uint8_t*>(ctrlZ) - block);
    physicalEnd = true;
  }
  blockLength = read;
  blockPosition = 0;
  return read != 0;
}

// True when a byte is buffered or the next block brings one; the test of the buffer
// stays inline because it runs for every line.
inline bool TextFile::HaveByte(const void* caller) { return blockPosition < blockLength || Fill(caller); }

__attribute__((noinline)) bool TextFile::AtEnd() {
  const void* caller = __builtin_return_address(0);
  return !HaveByte(caller);
}

__attribute__((noinline)) void TextFile::ReadLine(ShortString& line) {
  const void* caller = __builtin_return_address(0);
  line.Clear();
  while (HaveByte(caller)) {
    // The rest of the line within this block: up to its CR, or the whole block.
    const uint8_t* from = block + blockPosition;
    const uint16_t available = static_cast<uint16_t>(blockLength - blockPosition);
    const void* cr = __builtin_memchr(from, kCarriageReturn, available);
    const uint16_t count = cr ? static_cast<uint16_t>(static_cast<const uint8_t*>(cr) - from) : available;
    line.Append(from, count);  // past the 255th character nothing more is kept
    blockPosition = static_cast<uint16_t>(blockPosition + count);
    if (cr) {
      ++blockPosition;
      if (HaveByte(caller) && block[blockPosition] == kLineFeed) ++blockPosition;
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
