// Fuzz target: the launch guard's command-line split on any DOS command tail. The
// input is the tail's length byte and up to 127 characters; a flag byte may put the
// real launch token and "STANDART" in front so that accepted starts are reached.
// Words must be the runs of characters above code 32, and the guard must accept
// exactly the token, "STANDART" and nothing more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/identity.h"
#include "common/launch_protocol.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/host/process_state.h"
#include "start/launch_guard.h"
#include "start/start_program.h"

namespace {

constexpr size_t kTailCharacters = 127;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : line) {
    if (c > 32) {
      word += static_cast<char>(c);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const uint8_t flags = data[0];
  const std::string token = test_support::Str(SystemIdentityText(1));
  std::string text;
  if (flags & 1) text = token + ((flags & 2) ? "\t" : " ");
  if (flags & 4) text += kStandartKeyword;
  text.append(reinterpret_cast<const char*>(data + 2), size - 2);
  if (text.size() > kTailCharacters) text.resize(kTailCharacters);
  // The length byte is the caller's: any value, also one past the 127 characters
  // the tail has room for; the characters after the text are the 0Dh and zeros.
  const uint8_t lengthByte = (flags & 8) ? data[1] : static_cast<uint8_t>(text.size());

  uint8_t* tail = vpc::ProgramTail();
  std::memset(tail, 0, kTailCharacters + 1);
  tail[0] = lengthByte;
  std::memcpy(tail + 1, text.data(), text.size());
  if (text.size() < kTailCharacters) tail[1 + text.size()] = 0x0D;

  const StringView commandLine = ProgramCommandLine();
  const size_t expectedLength = lengthByte < kTailCharacters ? lengthByte : kTailCharacters;
  fuzz::Check(commandLine.Length() == expectedLength, "command line length is not the tail's, up to 127");
  const std::string line = test_support::Str(commandLine);
  fuzz::Check(line == std::string(reinterpret_cast<const char*>(tail + 1), expectedLength),
              "command line is not the tail's characters");

  const std::vector<std::string> words = Words(line);
  for (size_t number = 1; number <= words.size() + 1; ++number) {
    const std::string want = number <= words.size() ? words[number - 1] : std::string();
    fuzz::Check(test_support::Str(CommandWord(commandLine, static_cast<uint8_t>(number))) == want,
                "a word differs from the runs above code 32");
  }
  fuzz::Check(CommandWord(commandLine, 0).Empty(), "word 0 is not empty");
  fuzz::Check(CommandWord(commandLine, 255).Empty(), "word 255 is not empty");  // 127 characters hold 64 words at most

  const bool accept = words.size() == 2 && words[0] == token && words[1] == kStandartKeyword;
  fuzz::Check(LaunchGuardAccepts(commandLine, SystemIdentityText(1)) == accept, "the guard's answer is wrong");
  // With the words themselves as the token, the guard answers by the keyword and count alone.
  if (!words.empty() && words[0].size() <= 255) {
    const bool acceptOwn = words.size() == 2 && words[1] == kStandartKeyword;
    fuzz::Check(LaunchGuardAccepts(commandLine, test_support::View(words[0])) == acceptOwn,
                "the guard's answer with the first word as token is wrong");
  }
  return 0;
}
