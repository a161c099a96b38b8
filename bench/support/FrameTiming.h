// What the frame benchmarks measure besides wall time: CPU of the whole process and of the calling thread,
// and the spread of the frame times.
#pragma once
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchsupport {

// CPU time of the whole process (the renderer's threads included), in milliseconds.
inline double ProcessCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// CPU time of the calling thread alone, in milliseconds.
inline double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median, p90 and p99 of the frame times (milliseconds) as the benchmark's counters.
inline void ReportFrameTimes(benchmark::State& state, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    const size_t last = times.size() - 1;
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[std::min(last, times.size() * 9 / 10)];
    state.counters["p99_ms"] = times[std::min(last, times.size() * 99 / 100)];
}

} // namespace benchsupport
