/*
 * Measures elapsed time as an unsigned millisecond difference, so a start of 0xFFFFFFF0 and a
 * clock of 0x10 give 32 ms.
 */
#include "foundation/Timer.h"

#include "host/core/Clock.h"

namespace {
constexpr float kMillisecond = 0.001f;
}

void CTimer::Start() { m_Start = host::timeGetTime(); }

float CTimer::GetSeconds() const { return float(uint32_t(host::timeGetTime() - m_Start)) * kMillisecond; }

float CTimer::GetSecondsAndRestart()
{
    // One reading serves both uses, so no time falls between two laps.
    const uint32_t now = host::timeGetTime();
    const float seconds = float(uint32_t(now - m_Start)) * kMillisecond;
    m_Start = now;
    return seconds;
}

// The step through int32_t lets negative seconds move the start back.
void CTimer::Advance(float seconds) { m_Start += uint32_t(int32_t(seconds * 1000.0f)); }
