// Zero-terminated strings: wide (UTF-16 units) and narrow (bytes). Arrays returned here are allocated
// with new[] and owned by the caller.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/Assert.h"

uint32_t WideLength(const char16_t* s); // units including the terminator
char16_t* WideDuplicate(const char16_t* s);
bool WideEqual(const char16_t* a, const char16_t* b);
void WideCopyN(char16_t* dst, const char16_t* src, uint32_t n);
char* WideToNarrow(const char16_t* s); // the low byte of each unit
char16_t* NarrowToWide(const char* src, char16_t* dst, int32_t n); // bytes sign-extended
WideString NarrowToWString(const char* s);
uint32_t StringSize(const char* s); // bytes including the terminator
bool StringEqual(const char* a, const char* b);
char* StringDuplicate(const char* s);
