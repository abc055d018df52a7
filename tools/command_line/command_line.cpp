// The command line of the C++ tools.
#include "tools/command_line/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace tools {
namespace {

std::set<const CLI::Option*>& EmptyAllowed() {
  static std::set<const CLI::Option*> options;
  return options;
}

std::string ValueName(const CLI::Option* option) {
  const std::string name = option->get_type_name();
  return name.empty() ? "a value" : name;
}

// What CLI11 would let through or word in its own way, in the contract's words: a
// value for --help, --version or a flag; an option where a value belongs; an empty
// value (in either form); a single-valued option given twice.
void CheckWords(const CLI::App& app, int argc, char** argv) {
  const std::string& tool = app.get_name();
  std::map<std::string, int> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") return;
    if (word.size() < 2 || word[0] != '-') continue;
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const bool inline_value = equals != std::string::npos;
    if (name == "--help" || name == "-h" || name == "--version") {
      if (inline_value) UsageError(tool, name + " takes no value");
      continue;
    }
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr) UsageError(tool, "unknown option " + name);
    if (option->get_expected_max() == 0) {  // a flag
      if (inline_value) UsageError(tool, name + " takes no value");
      continue;
    }
    std::string value;
    if (inline_value) {
      value = word.substr(equals + 1);
    } else {
      if (i + 1 >= argc) UsageError(tool, name + " needs " + ValueName(option));
      value = argv[++i];
      // An option's shape: -x or --x. "-,Esc" (the minus key, then Esc) is a value.
      if (value.size() > 1 && value[0] == '-' && (value[1] == '-' || isalpha(static_cast<unsigned char>(value[1])))) {
        const std::string longName = option->get_lnames().empty() ? name : "--" + option->get_lnames().front();
        UsageError(tool, name + " needs " + ValueName(option) + ", not the option " + value +
                             " (a value that starts with - goes as " + longName + "=VALUE)");
      }
    }
    if (value.empty() && !EmptyAllowed().count(option)) {
      UsageError(tool, name + " needs " + ValueName(option) + ", not an empty word");
    }
    if (++seen[option->get_name()] > 1 && option->get_expected_max() <= 1) {
      UsageError(tool, name + " given twice: give it once");
    }
  }
}

}  // namespace

// Sets up, parses and checks a tool's command line through CLI11. SetUpCommandLine comes before
// ParseCommandLine, which prints the texts it registered and turns parse errors into UsageError.
void SetUpCommandLine(CLI::App& app, const std::string& help) {
  app.formatter_fn([help](const CLI::App*, std::string, CLI::AppFormatMode) { return help; });
  app.set_version_flag("--version", app.get_name() + " (System VIREN " VIREN_VERSION ")");
}

void ParseCommandLine(CLI::App& app, int argc, char** argv) {
  CheckWords(app, argc, argv);
  // CLI11 reads "--opt=" as --opt without its value and takes the next word; as two
  // words, "--opt" and "", it reads the empty value the option allows.
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      words.insert(words.end(), argv + i, argv + argc);
      break;
    }
    const bool emptyValue = word.size() > 3 && word.compare(0, 2, "--") == 0 && word.back() == '=' &&
                            word.find('=') == word.size() - 1;
    words.push_back(emptyValue ? word.substr(0, word.size() - 1) : word);
    if (emptyValue) words.emplace_back();
  }
  std::reverse(words.begin(), words.end());  // CLI11 takes the words last first
  try {
    app.parse(words);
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

void CheckInputFile(const std::string& tool, const std::string& option, const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) UsageError(tool, option + ": no file " + path);
  if (S_ISDIR(info.st_mode)) UsageError(tool, option + ": " + path + " is a folder, not a file");
  if (access(path.c_str(), R_OK) != 0) UsageError(tool, option + ": cannot read " + path);
}

CLI::Option* AllowEmpty(CLI::Option* option) {
  EmptyAllowed().insert(option);
  return option;
}

CLI::Option* Check(CLI::Option* option, const std::string& what, std::function<std::string(const std::string&)> why) {
  // CLI11 takes an empty string as success.
  return option->check(CLI::Validator([why](std::string& value) { return why(value); }, ""))->type_name(what);
}

}  // namespace tools
