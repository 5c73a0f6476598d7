// Marks around one statement that GCC warns about wrongly, so that the build stays free of
// warnings (the test command builds with -Werror) without switching a warning off anywhere else.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define FONTMEND_PRAGMA(text) _Pragma(#text)
#define FONTMEND_GCC_FALSE_WARNING_BEGIN(warning) \
  _Pragma("GCC diagnostic push") FONTMEND_PRAGMA(GCC diagnostic ignored warning)
#define FONTMEND_GCC_FALSE_WARNING_END _Pragma("GCC diagnostic pop")
#else
#define FONTMEND_GCC_FALSE_WARNING_BEGIN(warning)
#define FONTMEND_GCC_FALSE_WARNING_END
#endif

// GCC 12 inlines std::string's operator+(const char*, std::string&&) and its assignment from a
// one-character literal, and then warns of an overlapping memcpy that cannot happen
// (-Wrestrict; GCC bug 105329).
#define FONTMEND_GCC_BUG_105329_BEGIN FONTMEND_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
#define FONTMEND_GCC_BUG_105329_END FONTMEND_GCC_FALSE_WARNING_END
