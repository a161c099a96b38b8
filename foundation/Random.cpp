#include "foundation/Random.h"

namespace {
uint32_t g_RandomState = 1;
}

void SeedRandom(uint32_t seed) { g_RandomState = seed; }

int32_t RandomNext()
{
    g_RandomState = g_RandomState * 214013u + 2531011u;
    return int32_t((g_RandomState >> 16) & 0x7FFF);
}

int32_t RandomInt(int32_t n)
{
    const int32_t r = RandomNext();
    // Signed 32-bit arithmetic that wraps like the original instead of overflowing.
    const int32_t product = int32_t(uint32_t(r) * uint32_t(n));
    return product / 32767;
}

float RandomFloat(float a, float b) { return float(RandomNext()) * (b - a) / 32767.0f + a; }
