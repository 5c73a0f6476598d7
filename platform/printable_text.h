// Text from the host (an environment variable, a host error, a folder name, an argument) as the
// program writes it to standard error: one readable line that drives nothing in the terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// text with each byte a terminal could act on as a backslash escape: "\t", "\n", "\r", the other
// C0 controls and DEL as "\xHH", a backslash as "\\", the C1 controls U+0080..U+009F byte by
// byte ("\xc2\x9b") and each byte outside well-formed UTF-8 as "\xHH". Other UTF-8 stays as is.
std::string PrintableText(std::string_view text);

}  // namespace platform
