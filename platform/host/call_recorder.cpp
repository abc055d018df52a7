// The recorder of this process's platform calls (call_recorder.h).
#include "platform/host/call_recorder.h"

namespace vpc {
namespace {

CallRecorder* recorder = nullptr;

}  // namespace

void SetCallRecorder(CallRecorder* next) { recorder = next; }

CallRecorder* Recorder() { return recorder; }

}  // namespace vpc
