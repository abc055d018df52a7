// Expected texts for the start program's tests: written in UTF-8, compared as CP866.
#pragma once

#include <string>
#include <string_view>

namespace testpage {

// `utf8` in code page 866, through iconv; throws when a character has no CP866 code.
std::string Cp866(std::string_view utf8);

}  // namespace testpage
