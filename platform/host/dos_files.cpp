// DOS file handles of the virtual PC: real files of the current directory, opened
// read-only under DOS's path rules, with read faults and critical errors injected for
// tests.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host/call_recorder.h"
#include "platform/host/dos_path.h"
#include "platform/host/process_state.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"

namespace vpc {
namespace {

constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kReadFault = 30;

// Handles 0 to 4 are DOS's standard devices; 15 files fit beside them.
constexpr int kFirstHandle = 5;
constexpr int kMaxOpenFiles = 15;

// The default member values describe a free slot: `fd` at -1 is what FileOf and DosOpenRead test,
// so assigning `OpenFile{}` frees a slot.
struct OpenFile {
  int fd = -1;
  // Advanced only by reads that succeed, so it is the offset a failed read goes back to.
  uint32_t position = 0;
  int fault = -1;  // index into the PC's read faults
  uint32_t reads = 0;  // DOS read calls, for the trace
};

// Slot i serves handle i + kFirstHandle, so the handles given out run from 5 to 19.
OpenFile files[kMaxOpenFiles];

// Whether the last file call met a critical error (DosFileCallMetCriticalError).
bool fileCallMetCriticalError;

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Compares fully resolved paths, so a file matches however its path was spelled. Returns -1 when
// no fault is set for it.
int FaultFor(const std::string& hostPath) {
  std::string real = RealPath(hostPath);
  const PcState& pc = Pc();
  for (int i = 0; i < kMaxReadFaults; ++i) {
    // Unused entries are skipped first: their empty path would otherwise equal the empty string
    // RealPath returns on failure.
    if (pc.readFaults[i].hostPath[0] && real == pc.readFaults[i].hostPath) return i;
  }
  return -1;
}

// Null for the standard devices 0 to 4, for numbers past the table and for free slots; DosRead and
// DosClose then answer error 6.
OpenFile* FileOf(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxOpenFiles) return nullptr;
  OpenFile& file = files[handle - kFirstHandle];
  return file.fd >= 0 ? &file : nullptr;
}

}  // namespace

// Ends without the trace line and recorder call that DosClose makes for each handle.
void CloseAllFiles() {
  fileCallMetCriticalError = false;
  for (OpenFile& file : files) {
    if (file.fd >= 0) close(file.fd);
    file = OpenFile{};
  }
}

namespace {

bool InjectFault(const char* dosPath, uint32_t afterBytes, uint16_t error, FaultKind kind) {
  DosPathResult resolved = ResolveDosPath(".", dosPath);
  std::string real = resolved.error ? std::string() : RealPath(resolved.hostPath);
  // A path of kPathBytes characters is refused too, since the terminating zero needs the last
  // byte; a truncated path would never match in FaultFor.
  if (real.empty() || real.size() >= static_cast<size_t>(kPathBytes)) return false;
  PcState& pc = Pc();
  for (ReadFault& fault : pc.readFaults) {
    // The first entry that is free or already names this file is taken, so a second injection
    // replaces the first. False comes back once all entries hold other files.
    if (!fault.hostPath[0] || real == fault.hostPath) {
      snprintf(fault.hostPath, sizeof fault.hostPath, "%s", real.c_str());
      fault.afterBytes = afterBytes;
      fault.error = error;
      fault.kind = kind;
      return true;
    }
  }
  return false;
}

}  // namespace

bool InjectReadFault(const char* dosPath, uint32_t afterBytes, uint16_t error) {
  // Error 0 would make DosRead report success, so it is replaced by 30.
  return InjectFault(dosPath, afterBytes, error ? error : kReadFault, FaultKind::kReadError);
}

bool InjectCriticalError(const char* dosPath, uint32_t afterBytes, bool atOpen) {
  return InjectFault(dosPath, afterBytes, platform::kDosCriticalErrorFailed,
                     atOpen ? FaultKind::kCriticalOpen : FaultKind::kCriticalRead);
}

}  // namespace vpc

namespace platform {

namespace {

// Every outcome of DosOpenRead passes through here; the recorder hears only of opens that
// succeeded.
DosError TracedOpen(const char* path, DosError error, uint16_t handle) {
  vpc::TraceEvent event = vpc::Trace("open");
  event.Str("path", path).Num("error", error);
  if (!error) event.Num("handle", handle);
  event.End();
  if (!error && vpc::Recorder()) vpc::Recorder()->Opened(handle);
  return error;
}

}  // namespace

// An injected open error is checked before the table, so it shows even when no slot is free.
// `handle` is written only on success.
DosError DosOpenRead(const char* path, uint16_t& handle) {
  vpc::fileCallMetCriticalError = false;
  vpc::DosPathResult resolved = vpc::ResolveDosPath(".", path);
  if (resolved.error) return TracedOpen(path, resolved.error, 0);
  const int fault = vpc::FaultFor(resolved.hostPath);
  if (fault >= 0 && vpc::Pc().readFaults[fault].kind == vpc::FaultKind::kCriticalOpen) {
    vpc::fileCallMetCriticalError = true;
    return TracedOpen(path, kDosCriticalErrorFailed, 0);
  }
  for (int i = 0; i < vpc::kMaxOpenFiles; ++i) {
    vpc::OpenFile& file = vpc::files[i];
    if (file.fd >= 0) continue;
    int fd = open(resolved.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    // ResolveDosPath has already reported missing files, so whatever the host still refuses
    // becomes 5, access denied.
    if (fd < 0) return TracedOpen(path, 5, 0);
    file.fd = fd;
    file.position = 0;
    file.reads = 0;
    // The entry is chosen once, at open, but DosRead looks at its contents on each call, so
    // replacing that entry also affects this open handle.
    file.fault = fault;
    handle = static_cast<uint16_t>(vpc::kFirstHandle + i);
    return TracedOpen(path, kDosOk, handle);
  }
  return TracedOpen(path, vpc::kTooManyOpenFiles, 0);
}

DosError DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& read) {
  vpc::fileCallMetCriticalError = false;
  read = 0;
  if (vpc::Recorder()) vpc::Recorder()->ReadCalled(handle);
  vpc::OpenFile* file = vpc::FileOf(handle);
  if (!file) return vpc::kInvalidHandle;
  ++file->reads;
  uint8_t* to = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    // The host may deliver fewer bytes than asked for; looping until 0 makes a short count mean
    // end of file.
    ssize_t n = ::read(file->fd, to + done, count - done);
    if (n < 0) return vpc::kReadFault;
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  if (file->fault >= 0) {
    const vpc::ReadFault& fault = vpc::Pc().readFaults[file->fault];
    // With afterBytes 100 and position 60, a read that gets 40 bytes succeeds and one that gets 41
    // fails. The buffer has been written by then, though `read` stays 0.
    if (fault.kind != vpc::FaultKind::kCriticalOpen && file->position + done > fault.afterBytes) {
      // The read fails as a whole; the file position stays where it was. A critical
      // error's short read fails the same way.
      lseek(file->fd, file->position, SEEK_SET);
      vpc::fileCallMetCriticalError = fault.kind == vpc::FaultKind::kCriticalRead;
      return fault.error;
    }
  }
  file->position += done;
  read = done;
  return kDosOk;
}

DosError DosClose(uint16_t handle) {
  vpc::fileCallMetCriticalError = false;
  vpc::OpenFile* file = vpc::FileOf(handle);
  if (!file) return vpc::kInvalidHandle;
  // Traced before the slot is reset, because the counts come from it.
  vpc::Trace("close").Num("handle", handle).Num("reads", file->reads).Num("bytes", file->position).End();
  close(file->fd);
  *file = vpc::OpenFile{};
  if (vpc::Recorder()) vpc::Recorder()->Closed(handle);
  return kDosOk;
}

// Open, read and close each clear the flag on entry, so ask before making the next file call.
bool DosFileCallMetCriticalError() { return vpc::fileCallMetCriticalError; }

}  // namespace platform
