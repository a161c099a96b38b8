/*
 * Gives milliseconds from a replacement function when one is set, otherwise from CLOCK_MONOTONIC,
 * which does not jump when the system time is set.
 */
#include "host/core/Clock.h"

#include <ctime>

namespace host {
namespace {
std::function<uint32_t()>& Override()
{
    static std::function<uint32_t()> clock;
    return clock;
}
} // namespace

uint32_t timeGetTime()
{
    if (auto& clock = Override())
        return clock();
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

void SetClock(std::function<uint32_t()> clock) { Override() = std::move(clock); }

ScopedFakeClock::ScopedFakeClock(uint32_t start)
    : m_Now(start)
{
    // The lambda reads m_Now through this, so Set and Advance take effect at once.
    SetClock([this] { return m_Now; });
}

ScopedFakeClock::~ScopedFakeClock() { SetClock({}); }

} // namespace host
