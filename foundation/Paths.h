// The one place where a name taken from data or from a folder listing becomes a narrow file path.
#pragma once
#include <string>
#include <string_view>

#include "foundation/Assert.h"

enum class PathRule {
    // The name must narrow without loss (every unit below 0x100, or a sign-extended byte 0xFF80-0xFFFF).
    Lossless,
    // Lossless, and the narrowed name must stay inside its folder: no leading separator, no ':', no ".."
    // component, no component named after a DOS device (CON, PRN, AUX, NUL, COM1-9, LPT1-9).
    Contained,
};

// True when `name` may be opened under the rule.
bool IsAcceptablePathName(std::u16string_view name, PathRule rule);

// folder + name, narrowed by keeping the low byte of each unit; throws "File problem" when the name is
// refused. `folder` is a constant of the program, such as u"levels/".
std::string BuildDataPath(std::u16string_view folder, std::u16string_view name, PathRule rule);

// The narrowed form of a whole wide path (the low byte of each unit), without checks.
std::string NarrowPath(std::u16string_view path);

inline const char16_t* const kFileProblemText = u"File problem";
[[noreturn]] inline void ThrowFileProblem() { throw WideString(kFileProblemText); }
