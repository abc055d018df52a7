// The command line of the C++ tools.
#include "tools/command_line/command_line.h"

#include <cstdio>
#include <cstdlib>

namespace tools {

// Sets up, parses and checks a tool's command line through CLI11. SetUpCommandLine comes before
// ParseCommandLine, which prints the texts it registered and turns parse errors into UsageError.
void SetUpCommandLine(CLI::App& app, const std::string& help) {
  app.formatter_fn([help](const CLI::App*, std::string, CLI::AppFormatMode) { return help; });
  app.set_version_flag("--version", app.get_name() + " (System VIREN " VIREN_VERSION ")");
}

void ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    // The order of the handlers matters: CallForHelp and CallForVersion derive from ParseError,
    // whose handler would otherwise catch them and exit with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    exit(0);
  } catch (const CLI::CallForVersion&) {
    printf("%s\n", app.version().c_str());
    exit(0);
  } catch (const CLI::ParseError& error) {
    UsageError(app.get_name(), error.what());
  }
}

void UsageError(const std::string& tool, const std::string& message) {
  fprintf(stderr, "%s: %s\n%s: see %s --help\n", tool.c_str(), message.c_str(), tool.c_str(), tool.c_str());
  exit(kUsageStatus);
}

CLI::Option* Check(CLI::Option* option, const std::string& what, std::function<std::string(const std::string&)> why) {
  // CLI11 takes an empty string as success.
  return option->check(CLI::Validator([why](std::string& value) { return why(value); }, ""))->type_name(what);
}

}  // namespace tools
