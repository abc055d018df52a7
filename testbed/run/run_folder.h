// The run folder every machine starts from: a copy of a distribution folder with
// the scenario's test programs, files and removals applied.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testbed/run/files.h"
#include "testbed/run/run.h"

namespace run {

// The host path of DOS path `dosPath` under `root`: each component matched
// case-insensitively against what is there, as DOS does; new components as given.
std::filesystem::path Resolve(const std::filesystem::path& root, const std::string& dosPath);

// Copies `dist` to `folder`, then the scenario's test programs (each the first of that
// name in `programFolders`), takes out its removed files and writes its files. Empty
// on success, otherwise what went wrong.
std::string PrepareRunFolder(const Scenario& scenario, const std::filesystem::path& dist,
                             const std::vector<std::filesystem::path>& programFolders,
                             const std::filesystem::path& folder);

}  // namespace run
