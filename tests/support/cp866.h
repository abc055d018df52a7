// Expected texts of the tests: written in UTF-8, compared as the CP866 bytes the programs show.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// `utf8` in code page 866, through iconv; throws when a character has no CP866 code.
std::string Cp866(std::string_view utf8);

}  // namespace test_support
