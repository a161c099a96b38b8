// Checks that stay active in every build. A failed check throws its text as a wide string:
// "Assertion failed: " + the expression as written + an empty line + the file holding the check.
#pragma once
#include <string>

// The thrown message type: a UTF-16 string.
using WideString = std::u16string;

#define TARVIK_WIDEN_(x) u"" x

// Checks `cond`; on failure throws the text built from `text` (a string literal) and the current file.
#define TARVIK_CHECK_TEXT(cond, text)                                                                   \
    do {                                                                                                \
        if (!(cond))                                                                                    \
            throw WideString(u"Assertion failed: " text "\n\n" __FILE__);                               \
    } while (0)

// Checks `expr`; the text is the expression itself.
#define TARVIK_ASSERT(expr) TARVIK_CHECK_TEXT(expr, #expr)

// Thrown when memory cannot be had.
inline const char16_t* const kOutOfMemoryText = u"Out of memory.";
[[noreturn]] inline void ThrowOutOfMemory() { throw WideString(kOutOfMemoryText); }
