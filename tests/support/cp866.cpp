// UTF-8 to CP866 for expected texts, through glibc's iconv.
#include "tests/support/cp866.h"

#include <iconv.h>

#include <stdexcept>

namespace test_support {

// Converts in one iconv call and throws when the converter is unavailable or the text does not
// convert.
std::string Cp866(std::string_view utf8) {
  iconv_t converter = iconv_open("CP866", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP866 in iconv");
  std::string in(utf8);
  // CP866 takes one byte a character and UTF-8 at least one, so the input's size always suffices.
  std::string out(in.size(), '\0');
  char* from = in.data();
  size_t fromLeft = in.size();
  char* to = out.data();
  size_t toLeft = out.size();
  size_t result = iconv(converter, &from, &fromLeft, &to, &toLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) throw std::runtime_error("not representable in CP866");
  out.resize(out.size() - toLeft);
  return out;
}

}  // namespace test_support
