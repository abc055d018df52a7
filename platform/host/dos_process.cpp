// DOS programs on the virtual PC: exec of a child process in the current directory,
// return codes, program end, the command tail, memory, vectors and break handlers.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/controller.h"
#include "platform/host/controller_record.h"
#include "platform/host/dos_path.h"
#include "platform/host/process_state.h"
#include "platform/host/trace.h"
#include "platform/platform.h"

namespace vpc {
namespace {

constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kBadFormat = 11;

// Return-code high bytes (termination types).
constexpr uint16_t kCriticalErrorAbort = 2;

constexpr uint8_t kBreakVector = 0x1B;
constexpr uint8_t kCtrlCVector = 0x23;
constexpr uint16_t kBreakHandlerOffset = 0x0110;
constexpr uint16_t kCtrlCHandlerOffset = 0x0120;

uint16_t lastReturnCode;
int lastChildSignal;
bool breakHandlersInstalled;
uint32_t savedBreakVector;
uint32_t savedCtrlCVector;

uint16_t DosErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case ENOEXEC:
      return kBadFormat;
    default:
      return kInsufficientMemory;
  }
}

bool IsBareName(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') return false;
  }
  return true;
}

// Vectors this program set that still point into it when it ends.
std::string VectorsLeftPointingHere() {
  const PcState& pc = Pc();
  std::string list;
  for (int i = 0; i < 256; ++i) {
    if ((pc.vectors[i] >> 16) == ProgramSegment()) {
      if (!list.empty()) list += ',';
      list += std::to_string(i);
    }
  }
  return list;
}

}  // namespace

int LastChildSignal() { return lastChildSignal; }

void ResetProcessState() {
  lastReturnCode = 0;
  lastChildSignal = 0;
  breakHandlersInstalled = false;
}

}  // namespace vpc

namespace platform {

DosError DosExec(const char* program, const uint8_t* tail) {
  vpc::PcState* pc = &vpc::Pc();
  const uint8_t length = tail[0];
  const size_t textBytes = length < sizeof pc->pendingTail - 1 ? length : sizeof pc->pendingTail - 1;
  vpc::Trace("exec").Str("file", program).Bytes("tail", tail + 1, textBytes).End();
  // A program that cannot be started is a run too: the trace and the summary say so.
  auto refused = [&](DosError error) {
    vpc::Trace("exec-end").Str("file", program).Num("error", error).End();
    vpc::FlushTrace();
    vpc::EndRunRecord(vpc::Pc(), vpc::StartRunRecord(vpc::Pc(), program, tail + 1, textBytes), error, 0, 0);
    return error;
  };
  if (!vpc::IsBareName(program)) return refused(vpc::kFileNotFound);
  vpc::DosPathResult resolved = vpc::ResolveDosPath(".", program);
  if (resolved.error) return refused(resolved.error);
  if (!vpc::EnsureShared()) return refused(vpc::kInsufficientMemory);
  pc = &vpc::Pc();
  vpc::FlushTrace();

  // The tail goes over byte for byte: length byte, text, 0Dh, as far as DOS keeps it.
  size_t bytes = static_cast<size_t>(length) + 2 < sizeof pc->pendingTail ? length + 2 : sizeof pc->pendingTail;
  memset(pc->pendingTail, 0, sizeof pc->pendingTail);
  memcpy(pc->pendingTail, tail, bytes);
  pc->pendingTailSet = 1;

  int failure[2];
  if (pipe2(failure, O_CLOEXEC) != 0) return vpc::kInsufficientMemory;
  const uint8_t parentDepth = pc->depth;
  vpc::RunRecord* run = vpc::StartRunRecord(*pc, program, tail + 1, textBytes);
  fflush(stdout);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    close(failure[0]);
    close(failure[1]);
    vpc::EndRunRecord(*pc, run, vpc::kInsufficientMemory, 0, 0);
    return vpc::kInsufficientMemory;
  }
  if (child == 0) {
    close(failure[0]);
    // A program does not outlive the one that started it: when viren-pc goes, its
    // whole tree of programs goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    pc->depth = static_cast<uint8_t>(parentDepth + 1);
    execl(resolved.hostPath.c_str(), program, static_cast<char*>(nullptr));
    int error = errno;
    ssize_t ignored = write(failure[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(failure[1]);
  int execError = 0;
  ssize_t got = read(failure[0], &execError, sizeof execError);
  close(failure[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pc->depth = parentDepth;
  pc->pendingTailSet = 0;
  pc->breakFlag = 0;
  pc->timer.interruptsOn = 1;
  if (got == static_cast<ssize_t>(sizeof execError)) {
    vpc::Trace("exec-end").Str("file", program).Num("error", vpc::DosErrorOf(execError)).End();
    vpc::EndRunRecord(*pc, run, vpc::DosErrorOf(execError), 0, 0);
    return vpc::DosErrorOf(execError);
  }

  vpc::lastChildSignal = 0;
  if (WIFEXITED(status)) {
    vpc::lastReturnCode = static_cast<uint16_t>(WEXITSTATUS(status) & 0xFF);
    vpc::Trace("exec-end").Str("file", program).Num("rc", vpc::lastReturnCode).Num("code", WEXITSTATUS(status)).Num("type", 0).End();
  } else {
    // Killed: not a normal end, so not reported as one; DOS's nearest is an abort.
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    vpc::lastReturnCode = static_cast<uint16_t>(vpc::kCriticalErrorAbort << 8);
    vpc::lastChildSignal = signal;
    vpc::Trace("exec-end").Str("file", program).Num("rc", vpc::lastReturnCode).Num("code", 0).Num("type", vpc::kCriticalErrorAbort).Num("signal", signal).End();
  }
  vpc::EndRunRecord(*pc, run, 0, vpc::lastReturnCode, vpc::lastChildSignal);
  return kDosOk;
}

uint16_t DosChildReturnCode() { return vpc::lastReturnCode; }

void DosTerminate(uint8_t code) {
  vpc::CloseAllFiles();
  std::string left = vpc::VectorsLeftPointingHere();
  if (!left.empty()) vpc::Trace("vectors-left").Raw("vectors", "[" + left + "]").End();
  vpc::Trace("exit").Num("code", code).End();
  vpc::FlushTrace();
  fflush(stdout);
  _exit(code);
}

const uint8_t* DosCommandTail() {
  vpc::Pc();  // attaches first, which takes the tail meant for this program
  return vpc::ProgramTail();
}

DosError DosResizeOwnBlock(uint16_t paragraphs) { return paragraphs == 0 ? vpc::kInsufficientMemory : kDosOk; }

// A host program has no DOS image; this is the size of a small COM program with
// its stack, so that callers compute sensible figures.
uint16_t ResidentParagraphs() { return 0x1000; }

uint32_t DosGetVector(uint8_t number) { return vpc::Pc().vectors[number]; }

void DosSetVector(uint8_t number, uint32_t vector) { vpc::Pc().vectors[number] = vector; }

void InstallBreakHandlers() {
  if (vpc::breakHandlersInstalled) return;
  const uint32_t segment = static_cast<uint32_t>(vpc::ProgramSegment()) << 16;
  vpc::savedBreakVector = DosGetVector(vpc::kBreakVector);
  vpc::savedCtrlCVector = DosGetVector(vpc::kCtrlCVector);
  DosSetVector(vpc::kBreakVector, segment | vpc::kBreakHandlerOffset);
  DosSetVector(vpc::kCtrlCVector, segment | vpc::kCtrlCHandlerOffset);
  vpc::breakHandlersInstalled = true;
}

void RemoveBreakHandlers() {
  if (!vpc::breakHandlersInstalled) return;
  DosSetVector(vpc::kBreakVector, vpc::savedBreakVector);
  DosSetVector(vpc::kCtrlCVector, vpc::savedCtrlCVector);
  vpc::breakHandlersInstalled = false;
}

bool TakeBreakRequest() {
  vpc::PcState& pc = vpc::Pc();
  if (!pc.breakFlag) return false;
  pc.breakFlag = 0;
  return true;
}

uint16_t CodeSegment() { return vpc::ProgramSegment(); }

uint16_t CodeOffset(const void* address) {
  // A host program is loaded wherever address randomisation puts it: the offset
  // from its load address is what stays (addr2line -e PROGRAM 0xOFFSET maps it to
  // the source). An address in no loaded image is taken as it is.
  Dl_info image;
  if (dladdr(address, &image) == 0 || image.dli_fbase == nullptr) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address));
  }
  const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(image.dli_fbase);
  char hex[20];
  snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(offset));
  const char* file = strrchr(image.dli_fname, '/');
  vpc::Trace("run-error").Str("image", file ? file + 1 : image.dli_fname).Str("offset", hex).End();
  vpc::FlushTrace();
  return static_cast<uint16_t>(offset);
}

}  // namespace platform
