// DOS programs on the virtual PC: exec of a child process in the current directory,
// return codes, program end, the command tail, memory blocks, vectors and the
// run-time's interrupt handlers.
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

#include "platform/host/call_recorder.h"
#include "platform/host/runner.h"
#include "platform/host/runner_record.h"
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

// A child needs room for its PSP at least; a host program has no image to load.
constexpr uint16_t kPspParagraphs = 0x10;

// The run-time's handlers: Ctrl-Break, Ctrl-C and critical error, each at an offset
// of its own in the program's segment.
struct Handler {
  uint8_t vector;
  uint16_t offset;
};
constexpr Handler kHandlers[] = {{0x1B, 0x0110}, {0x23, 0x0120}, {0x24, 0x0130}};
constexpr int kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

uint16_t lastReturnCode;
int lastChildSignal;
bool handlersInstalled;
uint32_t savedVectors[kHandlerCount];

// This program's block as DOS gave it, and what it keeps of it (DosResizeOwnBlock).
bool isProgram;
uint16_t blockParagraphs;
uint16_t keptParagraphs;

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
  handlersInstalled = false;
  isProgram = false;
  blockParagraphs = keptParagraphs = 0;
}

uint16_t TakeProgramBlock() {
  isProgram = true;
  blockParagraphs = keptParagraphs = Pc().freeParagraphs;
  return blockParagraphs;
}

}  // namespace vpc

namespace vpc {
namespace {

using platform::DosError;
using platform::kDosOk;

// A program that cannot be started is a run too: the trace and the summary say so.
DosError Refused(const char* program, const uint8_t* tail, size_t textBytes, DosError error) {
  Trace("exec-end").Str("file", program).Num("error", error).End();
  FlushTrace();
  EndRunRecord(Pc(), StartRunRecord(Pc(), program, tail + 1, textBytes), error, 0, 0);
  return error;
}

// DOS loads the child into the largest free block: a program's is what it gave
// back of its own block, less the paragraph of the new block's memory control block;
// nothing until it has shrunk its block.
uint16_t ChildHole(const PcState& pc) {
  const uint16_t given = static_cast<uint16_t>(blockParagraphs - keptParagraphs);
  return !isProgram ? pc.freeParagraphs : given > 0 ? static_cast<uint16_t>(given - 1) : 0;
}

// The tail goes over byte for byte: length byte, text, 0Dh, as far as DOS keeps it.
void HandOverTail(PcState& pc, const uint8_t* tail) {
  const size_t length = tail[0];
  const size_t bytes = length + 2 < sizeof pc.pendingTail ? length + 2 : sizeof pc.pendingTail;
  memset(pc.pendingTail, 0, sizeof pc.pendingTail);
  memcpy(pc.pendingTail, tail, bytes);
  pc.pendingTailSet = 1;
}

// In the forked child: becomes the program, one level deeper; errno goes back
// through `failure` when it cannot.
[[noreturn]] void BecomeProgram(PcState& pc, const std::string& hostPath, const char* program, int failure,
                                pid_t parent, uint8_t parentDepth) {
  // A program does not outlive the one that started it: when viren-pc goes, its
  // whole tree of programs goes with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  pc.depth = static_cast<uint8_t>(parentDepth + 1);
  execl(hostPath.c_str(), program, static_cast<char*>(nullptr));
  int error = errno;
  ssize_t ignored = write(failure, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// How the child that ran `program` ended, from its wait status: the return code
// and signal kept, traced and recorded.
void NoteEnd(PcState& pc, RunRecord* run, const char* program, int status) {
  lastChildSignal = 0;
  if (WIFEXITED(status)) {
    lastReturnCode = static_cast<uint16_t>(WEXITSTATUS(status) & 0xFF);
    Trace("exec-end").Str("file", program).Num("rc", lastReturnCode).Num("code", WEXITSTATUS(status)).Num("type", 0).End();
  } else {
    // Killed: not a normal end, so not reported as one; DOS's nearest is an abort.
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    lastReturnCode = static_cast<uint16_t>(kCriticalErrorAbort << 8);
    lastChildSignal = signal;
    Trace("exec-end").Str("file", program).Num("rc", lastReturnCode).Num("code", 0).Num("type", kCriticalErrorAbort).Num("signal", signal).End();
  }
  EndRunRecord(pc, run, 0, lastReturnCode, lastChildSignal);
}

// Runs the resolved program as a child process and waits for its end.
DosError RunChild(const char* program, const std::string& hostPath, const uint8_t* tail, size_t textBytes,
                  uint16_t hole) {
  PcState* pc = &Pc();
  HandOverTail(*pc, tail);
  int failure[2];
  if (pipe2(failure, O_CLOEXEC) != 0) return kInsufficientMemory;
  const uint8_t parentDepth = pc->depth;
  RunRecord* run = StartRunRecord(*pc, program, tail + 1, textBytes);
  const uint16_t freeBefore = pc->freeParagraphs;
  pc->freeParagraphs = hole;
  fflush(stdout);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    close(failure[0]);
    close(failure[1]);
    pc->freeParagraphs = freeBefore;
    EndRunRecord(*pc, run, kInsufficientMemory, 0, 0);
    return kInsufficientMemory;
  }
  if (child == 0) {
    close(failure[0]);
    BecomeProgram(*pc, hostPath, program, failure[1], parent, parentDepth);
  }
  close(failure[1]);
  int execError = 0;
  ssize_t got = read(failure[0], &execError, sizeof execError);
  close(failure[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pc->depth = parentDepth;
  pc->freeParagraphs = freeBefore;
  pc->pendingTailSet = 0;
  pc->breakFlag = 0;
  pc->timer.interruptsOn = 1;
  if (got == static_cast<ssize_t>(sizeof execError)) {
    Trace("exec-end").Str("file", program).Num("error", DosErrorOf(execError)).End();
    EndRunRecord(*pc, run, DosErrorOf(execError), 0, 0);
    return DosErrorOf(execError);
  }
  NoteEnd(*pc, run, program, status);
  return kDosOk;
}

}  // namespace
}  // namespace vpc

namespace platform {

DosError DosExec(const char* program, const uint8_t* tail) {
  vpc::PcState* pc = &vpc::Pc();
  const uint8_t length = tail[0];
  const size_t textBytes = length < sizeof pc->pendingTail - 1 ? length : sizeof pc->pendingTail - 1;
  vpc::Trace("exec").Str("file", program).Bytes("tail", tail + 1, textBytes).End();
  vpc::CallRecorder* recorder = vpc::Recorder();
  if (recorder) recorder->ExecCalled(program, tail);
  if (!vpc::IsBareName(program)) return vpc::Refused(program, tail, textBytes, vpc::kFileNotFound);
  vpc::DosPathResult resolved = vpc::ResolveDosPath(".", program);
  if (resolved.error) return vpc::Refused(program, tail, textBytes, resolved.error);
  const uint16_t hole = vpc::ChildHole(*pc);
  if (hole < vpc::kPspParagraphs) return vpc::Refused(program, tail, textBytes, vpc::kInsufficientMemory);
  DosError answeredError = kDosOk;
  uint16_t answeredCode = 0;
  if (recorder && recorder->RunChild(program, tail, answeredError, answeredCode)) {
    if (answeredError != kDosOk) return vpc::Refused(program, tail, textBytes, answeredError);
    vpc::lastReturnCode = answeredCode;
    vpc::lastChildSignal = 0;
    vpc::Trace("exec-end").Str("file", program).Num("rc", answeredCode).End();
    return kDosOk;
  }
  if (!vpc::EnsureShared()) return vpc::Refused(program, tail, textBytes, vpc::kInsufficientMemory);
  vpc::FlushTrace();
  return vpc::RunChild(program, resolved.hostPath, tail, textBytes, hole);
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

DosError DosResizeOwnBlock(uint16_t paragraphs) {
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->OwnBlockResized(paragraphs);
  if (paragraphs == 0) return vpc::kInsufficientMemory;
  if (vpc::isProgram) {
    if (paragraphs > vpc::blockParagraphs) return vpc::kInsufficientMemory;
    vpc::keptParagraphs = paragraphs;
  }
  return kDosOk;
}

// ResidentParagraphs() is the program's own: the build writes it for each program
// (cmake/viren-host.cmake).

uint32_t DosGetVector(uint8_t number) { return vpc::Pc().vectors[number]; }

void DosSetVector(uint8_t number, uint32_t vector) { vpc::Pc().vectors[number] = vector; }

void InstallInterruptHandlers() {
  if (vpc::handlersInstalled) return;
  const uint32_t segment = static_cast<uint32_t>(vpc::ProgramSegment()) << 16;
  for (int i = 0; i < vpc::kHandlerCount; ++i) {
    vpc::savedVectors[i] = DosGetVector(vpc::kHandlers[i].vector);
    DosSetVector(vpc::kHandlers[i].vector, segment | vpc::kHandlers[i].offset);
  }
  vpc::handlersInstalled = true;
}

void RemoveInterruptHandlers() {
  if (!vpc::handlersInstalled) return;
  for (int i = 0; i < vpc::kHandlerCount; ++i) DosSetVector(vpc::kHandlers[i].vector, vpc::savedVectors[i]);
  vpc::handlersInstalled = false;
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
