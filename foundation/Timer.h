// Elapsed time in seconds from the millisecond clock; correct across the clock's 2^32 wrap.
#pragma once
#include <cstdint>

class CTimer {
public:
    void Start();
    float GetSeconds() const;
    float GetSecondsAndRestart();
    // Consumes time in fixed steps: start += seconds * 1000, truncated toward zero.
    void Advance(float seconds);

    uint32_t m_Start = 0;
};
