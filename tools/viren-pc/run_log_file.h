// viren-pc --log FILE: the run log (model/run_log/run_log.h) every test machine
// writes, made from the run's trace: the records the DOS test harness writes, where
// the virtual PC observes them, and those only the virtual PC has (cursor,
// final-border, child-signal, key-read, out, trace).
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace viren_pc {

// The most port writes a log keeps: START.DLL makes about 8,000, a timer probe that
// reads in a loop millions.
constexpr size_t kMostPortWrites = 65536;

// The run log of the trace `trace` (JSON lines, the launch token shown as
// "<launch token>"), whose secret is `token`, for a run that powered on in video
// mode `startMode`.
std::string RunLogOfTrace(std::istream& trace, const std::string& token, int startMode);

// Writes the run log of the trace file `tracePath` to `logPath`; false when it cannot.
bool WriteRunLogFile(const std::string& tracePath, const std::string& logPath, const std::string& token,
                     int startMode);

}  // namespace viren_pc
