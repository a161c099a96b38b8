/*
 * Measures, copies, compares and converts zero-terminated strings. The length functions count the
 * terminator, so copying that many elements also ends the copy. Pointers must not be null, as they
 * are read without a check.
 */
#include "foundation/Strings.h"

#include <cstring>
#include <memory>

uint32_t WideLength(const char16_t* s)
{
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n + 1;
}

char16_t* WideDuplicate(const char16_t* s)
{
    const uint32_t n = WideLength(s);
    char16_t* copy = new char16_t[n + 1];
    std::memcpy(copy, s, n * sizeof(char16_t));
    return copy;
}

bool WideEqual(const char16_t* a, const char16_t* b)
{
    for (uint32_t i = 0;; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
}

void WideCopyN(char16_t* dst, const char16_t* src, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        // Stops after copying the terminator. If the first n units of src hold no zero, dst is
        // left unterminated.
        if (src[i] == 0)
            return;
    }
}

char* WideToNarrow(const char16_t* s)
{
    const uint32_t n = WideLength(s);
    char* narrow = new char[n + 1];
    for (uint32_t i = 0; i < n; ++i)
        narrow[i] = char(s[i] & 0xFF);
    return narrow;
}

char16_t* NarrowToWide(const char* src, char16_t* dst, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        // Byte 0xE9 becomes 0xFFE9, which WideToNarrow turns back into 0xE9.
        dst[i] = char16_t(int16_t(static_cast<signed char>(src[i])));
        if (src[i] == 0)
            break;
    }
    return dst;
}

WideString NarrowToWString(const char* s)
{
    const uint32_t n = StringSize(s);
    // The smart pointer frees the temporary array even if building the result throws.
    std::unique_ptr<char16_t[]> wide(new char16_t[n]);
    NarrowToWide(s, wide.get(), int32_t(n));
    return WideString(wide.get());
}

uint32_t StringSize(const char* s) { return uint32_t(std::strlen(s)) + 1; }

bool StringEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

char* StringDuplicate(const char* s)
{
    const uint32_t n = StringSize(s);
    char* copy = new char[n + 1];
    std::memcpy(copy, s, n);
    return copy;
}
