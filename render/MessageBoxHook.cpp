/*
 * Default target of the message box pointer: it folds UTF-16 text to ASCII and prints "caption:
 * text" as one line.
 */
#include "render/MessageBoxHook.h"

#include <cstdio>
#include <string>

namespace {

int WriteToStandardError(host::HWND, const char16_t* text, const char16_t* caption, host::UINT)
{
    std::string out;
    for (const char16_t* p = caption ? caption : u"Error"; *p; ++p)
        out += *p < 0x80 ? char(*p) : '?';
    out += ": ";
    // A null text prints as empty; a surrogate pair becomes two question marks.
    for (const char16_t* p = text; p && *p; ++p)
        out += *p < 0x80 ? char(*p) : '?';
    std::fprintf(stderr, "%s\n", out.c_str());
    return 1; // IDOK
}

} // namespace

MessageBoxFunction ShowMessageBox = WriteToStandardError;
