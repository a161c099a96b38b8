// One frame shaped like play's at 1024 x 768 on the OpenGL backend, Present included, without frame
// pacing: a full-screen shader backdrop, level blocks and 200 props through the render queues, 500
// batched textured triangles, the glow through two 512 x 512 render targets, sprites and 10 lines of
// text. Run it with a display (Xvfb with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/graphics/gl/GLDevice.h"
#include "host_graphics_gl/GLWindow.h"
#include "PlayFrame.h"
#include "support/FrameTiming.h"

namespace {

using namespace host;
using benchsupport::ProcessCpuMs;
using benchsupport::ThreadCpuMs;

SDL_Window* Window()
{
    static SDL_Window* window = devicesupport::OpenGLWindow("graphics bench", SDL_WINDOW_SHOWN);
    return window;
}

void PlayFrame(benchmark::State& state)
{
    if (!Window()) {
        state.SkipWithError("no display");
        return;
    }
    gl::SetWindowProvider([](HWND) { return Window(); });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });
    char pattern[] = "/tmp/tarvik-graphics-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<double> times;
    double cpu = 0, mainCpu = 0;
    {
        playframe::PlayFrame frame(folder);
        frame.Load(reinterpret_cast<HWND>(1));
        IDirect3DDevice9* device = frame.Manager().GetDevice();
        float t = 0;
        for (int i = 0; i < 10; ++i, t += 1.0f / 60) { // programs are linked on first use
            frame.Draw(t);
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        const double cpuStart = ProcessCpuMs(), mainStart = ThreadCpuMs();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            frame.Draw(t);
            device->Present(nullptr, nullptr, nullptr, nullptr);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            t += 1.0f / 60;
        }
        cpu = ProcessCpuMs() - cpuStart;
        mainCpu = ThreadCpuMs() - mainStart;
    }
    std::filesystem::remove_all(folder);
    SetDirect3DFactory(nullptr);
    benchsupport::ReportFrameTimes(state, times);
    if (!times.empty()) {
        // All threads' CPU per frame: what the frame costs the machine, whatever else runs on it.
        state.counters["cpu_ms"] = cpu / double(times.size());
        // The program's thread: the draws, their vertices and binning, and Present's wait not counted.
        state.counters["main_cpu_ms"] = mainCpu / double(times.size());
        state.counters["min_ms"] = times.front();
    }
}

// Timed by the wall clock: the frame's work is mostly the renderer's, not this thread's.
BENCHMARK(PlayFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
