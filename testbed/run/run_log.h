// The run log's reader (the format: model/run_log/run_log.h): the records every
// machine writes, read into a RunResult.
#pragma once

#include <string>

#include "testbed/run/run.h"

namespace run {

// Parses a run log into `result`; `starter` names the program that started the
// target (the parent of the children at depth 0). False with result.error set when
// the log is not complete or the machine could not do its job.
bool ParseRunLog(const std::string& log, const std::string& starter, RunResult& result);

}  // namespace run
