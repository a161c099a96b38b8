// The millisecond clock behind timeGetTime: an unsigned 32-bit count that wraps at 2^32.
#pragma once
#include <cstdint>
#include <functional>

namespace host {

// Milliseconds of a monotonic clock, truncated to 32 bits (wraps every 49.7 days).
uint32_t timeGetTime();

// Replaces the clock, for tests; an empty function restores the real clock.
void SetClock(std::function<uint32_t()> clock);

// A settable clock for tests: installs itself on construction and restores the real clock on destruction.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(uint32_t start = 0);
    ~ScopedFakeClock();
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

    void Set(uint32_t now) { m_Now = now; }
    void Advance(uint32_t ms) { m_Now += ms; }
    uint32_t Now() const { return m_Now; }

private:
    uint32_t m_Now;
};

} // namespace host
