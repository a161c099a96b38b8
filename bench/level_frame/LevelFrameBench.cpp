// One frame of play of each default level (the argument: the level's place among "levels/*.lvl" in name
// order; without default data, a small level made here): on the recording backend, and on the OpenGL
// backend when a display is there. Besides the mean, the counters give the median and the 99th percentile
// of the single frames' wall times in milliseconds.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/graphics/D3D9.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/graphics/recording/Recording.h"
#include "PlayFixture.h"
#include "support/FrameTiming.h"

namespace {

using namespace host;
using namespace playtest;

// The working folder of the level and the name of the level in it, chosen once per run.
class LevelFolder {
public:
    // m_Previous is taken before any change of folder. With default levels the run works in the
    // game's own folder and m_Temp stays empty; otherwise a small folder is made and m_Temp holds
    // its path.
    explicit LevelFolder(int index) : m_Previous(std::filesystem::current_path())
    {
#ifdef TARVIK_GAME_DIR
        std::vector<std::u16string> levels;
        if (std::filesystem::exists(std::string(TARVIK_GAME_DIR) + "/levels"))
            for (const auto& entry : std::filesystem::directory_iterator(std::string(TARVIK_GAME_DIR) + "/levels"))
                if (entry.path().extension() == ".lvl")
                    levels.push_back(entry.path().filename().u16string());
        // A directory iterator gives no fixed order, so sorting ties each index to the same level
        // on every run.
        std::sort(levels.begin(), levels.end());
        if (!levels.empty()) {
            // With three levels, indices 0 to 2 exist; 3 and 4 get an empty name and the caller
            // skips them.
            m_Exists = index < int(levels.size());
            std::filesystem::current_path(TARVIK_GAME_DIR);
            m_Name = m_Exists ? levels[size_t(index)] : u"";
            return;
        }
#endif
        // The made folder holds one level, so index 0 alone exists.
        m_Exists = index == 0;
        m_Temp = std::filesystem::temp_directory_path() / ("level-frame-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Temp);
        // The writers below are given no folder, so the current one has to be set first.
        std::filesystem::current_path(m_Temp);
        WriteLevelData();
        LevelSpec spec;
        spec.blocks = { Floor(), Block { -30.0f, 8.0f, -14.0f, 11.0f, 0 }, Block { 12.0f, 14.0f, 30.0f, 17.0f, 1 } };
        spec.props = { PropSpec { CVector3(-8.0f, 0.4f, -0.5f), 0.2f }, PropSpec { CVector3(9.0f, 0.4f, 0.5f), 4.0f } };
        spec.objects = { CLevelObject(LevelObjectStaticFlies, CVector2(-12.0f, 6.0f)),
                         CLevelObject(LevelObjectFastFlies, CVector2(14.0f, 8.0f)) };
        WriteLevel("bench.lvl", spec);
        WriteLevelList({ "bench.lvl" });
        m_Name = u"bench.lvl";
    }
    ~LevelFolder()
    {
        // The process leaves the folder before it is deleted. An empty m_Temp means the game's own
        // folder was used, which must stay.
        std::filesystem::current_path(m_Previous);
        if (!m_Temp.empty())
            std::filesystem::remove_all(m_Temp);
    }
    const char16_t* Name() const { return m_Name.c_str(); }
    bool Exists() const { return m_Exists; }

private:
    bool m_Exists = false;
    std::filesystem::path m_Previous;
    std::filesystem::path m_Temp;
    std::u16string m_Name;
};

// Plays the level for a second, then times single frames of 16 ms each.
void RunFrames(benchmark::State& state, CD3DManager& manager, const LevelFolder& folder, bool recording)
{
    // Declared before the rig, which keeps a pointer to it, so the clock outlives the rig.
    ScopedFakeClock clock(100000);
    SeedRandom(3);
    {
        PlayRig rig(&manager, &clock);
        rig.Level().LoadLevel(folder.Name());
        rig.Aim(0.6f, 0.5f, 160.0f);
        recording::Device* log = recording ? recording::LastDevice() : nullptr;
        // 60 frames of 16 ms are 960 ms of play, kept out of the figures.
        for (int i = 0; i < 60; ++i)
            rig.Frame(16);
        std::vector<double> times;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            rig.Frame(16);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The log would grow with every frame. Dropping it falls outside the span stored in
            // `times`, but inside the loop time that the benchmark library reports.
            if (log)
                log->ForgetLog();
        }
        benchsupport::ReportFrameTimes(state, times);
        state.SetLabel(std::string(folder.Name(), folder.Name() + std::char_traits<char16_t>::length(folder.Name())));
    }
    // The rig is gone by the end of the block above, so nothing of it still uses the manager when
    // the device goes.
    manager.Release();
}

void BM_PlayFrameRecording(benchmark::State& state)
{
    LevelFolder folder(int(state.range(0)));
    if (!folder.Exists()) {
        state.SkipWithError("no such level");
        return;
    }
    // Without a factory the manager gets the recording backend, whose device RunFrames then
    // fetches with LastDevice().
    SetDirect3DFactory(nullptr);
    CD3DManager manager;
    manager.Create(WindowDesc {});
    RunFrames(state, manager, folder, true);
}
BENCHMARK(BM_PlayFrameRecording)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlayFrameOpenGL(benchmark::State& state)
{
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    // Made on the first call and shared by the later ones; being static, it can be used in the
    // lambda below without a capture.
    static SDL_Window* window = SDL_CreateWindow("play frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    // Entered after the display checks and before the provider and factory are set, so a skipped
    // run leaves none of them changed.
    LevelFolder folder(int(state.range(0)));
    if (!folder.Exists()) {
        state.SkipWithError("no such level");
        return;
    }
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });
    {
        // The inner block destroys the manager while the factory and the window provider are still
        // in place.
        CD3DManager manager;
        manager.Create(WindowDesc {});
        RunFrames(state, manager, folder, false);
    }
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}
// Wall time counts here, since the renderer's threads do work that this thread's CPU time would
// miss.
BENCHMARK(BM_PlayFrameOpenGL)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
