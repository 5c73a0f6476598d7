// The exact search of one text in a block of bytes held in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace patch {

// 0-based index of the first occurrence of text that begins at or after from in block, or
// std::string_view::npos; an empty text occurs nowhere.
std::size_t FindInBlock(std::string_view block, std::string_view text, std::size_t from);

// The same search, comparing only the places that hold the text's first and last byte (many at
// a time): the part of FindInBlock that takes over where the first byte turns out common.
std::size_t FindByFirstAndLastByte(std::string_view block, std::string_view text, std::size_t from);

// Whether that search takes 32 places at a time here: an x86-64 processor with AVX2 whose
// system saves the AVX registers. Asked on the first call, not at start-up.
bool SearchesWithAvx2();

}  // namespace patch
