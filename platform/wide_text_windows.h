// UTF-8, the program's host text, and UTF-16, the text of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 as UTF-16; a malformed byte becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

}  // namespace platform
