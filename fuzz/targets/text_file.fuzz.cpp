// Fuzz target: the DOS text-file reader over an arbitrary file on the virtual PC.
// The lines it reads must be the DOS line rules applied to the bytes, twice in a
// row and however often the end is tested between lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_support.h"
#include "tests/support/dos_lines.h"
#include "runtime/text_file.h"

namespace {

constexpr char kHostPath[] = "FUZZ/INPUT.TXT";
constexpr char kDosPath[] = "fuzz\\input.txt";

// Reads every line while the file is not at its end; `endTests` extra AtEnd calls
// before each line must change nothing.
std::vector<std::string> ReadAll(int endTests, size_t lineLimit) {
  std::vector<std::string> lines;
  TextFile file;
  fuzz::Check(file.Open(kDosPath), "the input file does not open");
  ShortString line;
  while (!file.AtEnd()) {
    for (int i = 0; i < endTests; ++i) fuzz::Check(!file.AtEnd(), "AtEnd changed its answer");
    file.ReadLine(line);
    lines.push_back(test_support::Str(line));
    if (lines.size() > lineLimit) fuzz::Fail("more lines than the file holds");
  }
  // Past the end a line reads as empty and the file stays at its end.
  line = "stale";
  file.ReadLine(line);
  fuzz::Check(line.Empty(), "a line read past the end is not empty");
  fuzz::Check(file.AtEnd(), "the end did not stay");
  file.Close();
  file.Close();  // a closed file closes again without effect
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(kHostPath, data, size);
  const std::vector<std::string> expected = test_support::DosLines(std::string(reinterpret_cast<const char*>(data), size));
  fuzz::Check(ReadAll(0, expected.size()) == expected, "lines differ from the DOS line rules");
  fuzz::Check(ReadAll(2, expected.size()) == expected, "a second pass read other lines");
  return 0;
}
