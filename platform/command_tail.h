// The command tail as the program sees it on a PC: the text after the program's name.
#pragma once

#include <string>

namespace platform {

// The arguments after argv[0] joined by single blanks, leading blanks removed and a-z turned
// into A-Z; every other byte stays as it is.
std::string CommandTail(int argc, char** argv);

}  // namespace platform
