// The command line of the C++ tools, read by CLI11, as docs/commands.md says every
// command reads its own: --opt VALUE and --opt=VALUE alike, --help and --version on
// standard output with exit status 0, and a line saying what was wrong with exit
// status 2, the same in every tool.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace tools {

constexpr int kUsageStatus = 2;

// `app` answers --help with `help` (the tool's own text) and --version with the
// tool's name and the system's version.
void SetUpCommandLine(CLI::App& app, const std::string& help);

// Parses argv; ends the tool for --help, --version and for anything wrong.
void ParseCommandLine(CLI::App& app, int argc, char** argv);

// "tool: what was wrong" and where to look, on standard error; exit status 2.
[[noreturn]] void UsageError(const std::string& tool, const std::string& message);

// Refuses, as a usage error, an input file of `option` that is a folder, missing or
// unreadable.
void CheckInputFile(const std::string& tool, const std::string& option, const std::string& path);

// `option` whose value may be an empty word (--tail '' or --tail=); every other
// option's may not.
CLI::Option* AllowEmpty(CLI::Option* option);

// `option` with a check of its value, which the help and the messages call `what`:
// `why` returns "" for a good value, else what is wrong with it (the message puts
// the option's name before it).
CLI::Option* Check(CLI::Option* option, const std::string& what, std::function<std::string(const std::string&)> why);

}  // namespace tools
