// One frame of play of the first default level (or, without default data, of a small level made here):
// on the recording backend, and on the OpenGL backend when a display is there.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "PlayFixture.h"
#include "graphics/D3D9.h"
#include "graphics/Recording.h"
#include "graphics/gl/GLDevice.h"

namespace {

using namespace host;
using namespace playtest;

struct WindowDesc {
    CVector2 GetSize() const { return CVector2(1024, 768); }
    HWND GetWindowHandle() const { return reinterpret_cast<HWND>(1); }
    int GetStartupFlag() const { return 0; }
};

// The working folder of the level and the name of the level in it, chosen once per run.
class LevelFolder {
public:
    LevelFolder() : m_Previous(std::filesystem::current_path())
    {
#ifdef TARVIK_GAME_DIR
        std::ifstream list(std::string(TARVIK_GAME_DIR) + "/levels/list", std::ios::binary);
        std::string first;
        std::getline(list, first);
        if (!first.empty() && first.back() == '\r')
            first.pop_back();
        if (!first.empty()) {
            std::filesystem::current_path(TARVIK_GAME_DIR);
            m_Name = std::u16string(first.begin(), first.end());
            return;
        }
#endif
        m_Temp = std::filesystem::temp_directory_path() / ("level-frame-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Temp);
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
        std::filesystem::current_path(m_Previous);
        if (!m_Temp.empty())
            std::filesystem::remove_all(m_Temp);
    }
    const char16_t* Name() const { return m_Name.c_str(); }

private:
    std::filesystem::path m_Previous;
    std::filesystem::path m_Temp;
    std::u16string m_Name;
};

// Plays the level for a second, then times single frames of 16 ms each.
void RunFrames(benchmark::State& state, CD3DManager& manager, const LevelFolder& folder, bool recording)
{
    ScopedFakeClock clock(100000);
    SeedRandom(3);
    {
        PlayRig rig(&manager, &clock);
        rig.Level().LoadLevel(folder.Name());
        rig.Aim(0.6f, 0.5f, 160.0f);
        recording::Device* log = recording ? recording::LastDevice() : nullptr;
        for (int i = 0; i < 60; ++i)
            rig.Frame(16);
        for (auto _ : state) {
            rig.Frame(16);
            if (log)
                log->ForgetLog();
        }
    }
    manager.Release();
}

void BM_PlayFrameRecording(benchmark::State& state)
{
    LevelFolder folder;
    SetDirect3DFactory(nullptr);
    CD3DManager manager;
    manager.Create(WindowDesc {});
    RunFrames(state, manager, folder, true);
}
BENCHMARK(BM_PlayFrameRecording)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlayFrameOpenGL(benchmark::State& state)
{
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    static SDL_Window* window = SDL_CreateWindow("play frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    LevelFolder folder;
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });
    {
        CD3DManager manager;
        manager.Create(WindowDesc {});
        RunFrames(state, manager, folder, false);
    }
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}
BENCHMARK(BM_PlayFrameOpenGL)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
