// The 15-bit random generator and the two functions built on it.
#pragma once
#include <cstdint>

void SeedRandom(uint32_t seed);
// The next value, 0 to 32767 inclusive.
int32_t RandomNext();
// (r * n) / 32767: 0 to n inclusive.
int32_t RandomInt(int32_t n);
// r * (b - a) / 32767 + a: a to b inclusive.
float RandomFloat(float a, float b);
