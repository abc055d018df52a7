// Fuzz target: ConvertNumber on any text of up to 255 characters, against the
// number-text rules; a failure names a position within the text or just past it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/targets/fuzz_support.h"
#include "fuzz/targets/number_text.h"
#include "runtime/number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return -1;  // a short string holds no more
  const std::string text(reinterpret_cast<const char*>(data), size);
  const NumberConversion got = ConvertNumber(test_support::View(text));
  const fuzz::ExpectedNumber expected = fuzz::ExpectedConversion(text);

  fuzz::Check(got.ok == expected.ok, "success differs from the number rules");
  if (got.ok) {
    fuzz::Check(got.value == expected.value, "value differs from the number rules");
  } else {
    fuzz::Check(got.errorPosition >= 1 && got.errorPosition <= size + 1, "error position outside the text");
    fuzz::Check(got.errorPosition == expected.errorPosition, "error position differs from the number rules");
  }
  return 0;
}
