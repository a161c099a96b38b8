// The release program as a player starts it: from the call of its run to the first picture it presents
// (the start picture), and its resident memory after a minute of play of the first level, walking,
// leaping and firing wires. Each run works in a fresh copy of the game's working folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/Game.h"
#include "game/GameFolder.h"
#include "game/Opening.h"
#include "game/Program.h"
#include "host/core/Clock.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/window/DirectInput.h"
#include "host/window/HostTesting.h"
#include "host/window/ScriptedInput.h"
#include "host/window/Win32.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

const int kNoBusLaunch = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);

// A copy of the working folder to run in while it lives.
class Folder {
public:
    Folder()
    {
        (void)kNoBusLaunch;
        char pattern[] = "/tmp/tarvik-game-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made ? made : "";
        if (!made)
            return;
        gamerun::CopyGameFolder(TARVIK_GAME_DIR, m_Path);
        m_Old = fs::current_path();
        fs::current_path(m_Path);
    }
    ~Folder()
    {
        if (m_Path.empty())
            return;
        fs::current_path(m_Old);
        fs::remove_all(m_Path);
    }
    bool Ok() const { return !m_Path.empty(); }

private:
    fs::path m_Path, m_Old;
};

// A run starts in its copy of the working folder with the host as a fresh process has it; without the
// copy the benchmark ends.
bool EnterFolder(benchmark::State& state, const Folder& folder)
{
    if (!folder.Ok()) {
        state.SkipWithError("no temporary folder");
        return false;
    }
    ResetHostForTests();
    return true;
}

// A run that showed a message box failed, and ends the benchmark.
bool Failed(benchmark::State& state, const MessageBoxRecorder& boxes)
{
    if (boxes.Calls().empty())
        return false;
    state.SkipWithError("the program failed");
    return true;
}

// Resident memory of this process in megabytes.
double ResidentMegabytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

void StartToFirstFrame(benchmark::State& state)
{
    UseDisplayBackends();
    bool first = true;
    for (auto _ : state) {
        Folder folder;
        if (!EnterFolder(state, folder))
            return;
        MessageBoxRecorder boxes;
        using Clock = std::chrono::steady_clock;
        Clock::time_point firstFrame {};
        double afterDevice = 0, atFirstFrame = 0;
        ProgramHooks hooks;
        hooks.introTurn = [&afterDevice](COpening&, CD3DManager&, int) { afterDevice = ResidentMegabytes(); };
        // The hook of the second game turn runs right after the first game frame was presented.
        hooks.gameTurn = [&firstFrame, &atFirstFrame](CGame&, CD3DManager&, int turn) {
            if (turn == 1) {
                firstFrame = Clock::now();
                atFirstFrame = ResidentMegabytes();
                PostQuitMessage(0);
            }
        };
        const auto start = Clock::now();
        RunTarvik(false, &hooks);
        if (Failed(state, boxes))
            return;
        state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
        // Resident memory of the first run, with the window, the device and the intro, and with the whole
        // game loaded (later runs in the same process keep what the graphics driver holds on to).
        if (first) {
            state.counters["resident_intro_MB"] = afterDevice;
            state.counters["resident_first_frame_MB"] = atFirstFrame;
            first = false;
        }
    }
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A minute of play at 60 frames a second on the test clock: walking right and left, leaping, firing and
// pulling the wires. Reports the resident memory at the end.
void MemoryAfterAMinuteOfPlay(benchmark::State& state)
{
    UseDisplayBackends();
    gl::SetFramePacing(false);
    for (auto _ : state) {
        Folder folder;
        if (!EnterFolder(state, folder))
            return;
        MessageBoxRecorder boxes;
        ScopedFakeClock clock(10000);
        double megabytes = 0, atStart = 0;
        constexpr int kFrames = 60 * 60;
        ProgramHooks hooks;
        hooks.gameTurn = [&](CGame& game, CD3DManager&, int turn) {
            clock.Advance(16 + (turn % 3 == 0 ? 1 : 0));
            // Hold a key on the start picture to play the first level of the list.
            if (turn == 2)
                script::KeyDown(DIK_D);
            const int t = turn - 10;
            if (t >= 0 && t % 240 == 0)
                script::KeyUp(t % 480 == 0 ? DIK_A : DIK_D), script::KeyDown(t % 480 == 0 ? DIK_D : DIK_A);
            if (t >= 0 && t % 90 == 0)
                script::KeyDown(DIK_W);
            if (t >= 0 && t % 90 == 5)
                script::KeyUp(DIK_W);
            if (t >= 0 && t % 60 == 0)
                script::MouseMove((t / 60) % 2 ? 40 : -40, -30), script::MouseButton(t % 120 ? 0 : 1, true);
            if (t >= 0 && t % 60 == 40)
                script::MouseButton(0, false), script::MouseButton(1, false);
            if (t >= 0 && t % 60 == 20)
                script::KeyDown(DIK_SPACE);
            if (t >= 0 && t % 60 == 35)
                script::KeyUp(DIK_SPACE);
            if (turn == 10)
                atStart = ResidentMegabytes();
            if (turn == 10 + kFrames) {
                megabytes = ResidentMegabytes();
                PostQuitMessage(0);
            }
            if (turn > 10 && game.GetScreenState() != ScreenPlay && game.GetScreenState() != ScreenEndPicture)
                script::KeyDown(DIK_D);
        };
        RunTarvik(false, &hooks);
        if (Failed(state, boxes))
            return;
        state.counters["resident_MB"] = megabytes;
        state.counters["resident_at_start_MB"] = atStart;
    }
}
BENCHMARK(MemoryAfterAMinuteOfPlay)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
