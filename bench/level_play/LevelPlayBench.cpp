// The level object's Init as a whole, and LoadLevel of each level of the list: with the folder's own
// pictures (again, after the level before it, and as the first load), then with the pictures replaced by
// tiny ones, so that the figure is the level's own work (reading, set-up, meshes, bodies).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "level_play/LevelFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace levelfixture;

// A level of many shapes, flies and quicksave points, for the folder without the game's data.
LevelSpec GeneratedLevel(int shapes)
{
    LevelSpec spec { .start = { 0, 10 }, .bounds = { -500, 200, 500, -200 }, .season = 0 };
    for (int i = 0; i < shapes; ++i) {
        const float x = float(i % 20) * 25.0f - 250.0f, y = float(i / 20) * 25.0f - 100.0f;
        spec.shapes.push_back({ { { x, y }, { x - 2, y + 8 }, { x + 4, y + 12 }, { x + 9, y + 10 }, { x + 12, y + 4 },
                                  { x + 6, y + 5 }, { x + 10, y } },
                                uint8_t(i % 5) });
        spec.objects.push_back({ LevelObjectType(i % 2 == 0 ? 0 : 6), { x, y + 20 } });
    }
    spec.objects.push_back({ LevelObjectExit, { 100, 0 } });
    return spec;
}

// The working folder, the device and an initialised level, made once for the whole run.
struct Bench {
    Bench()
    {
        host::CoInitialize(nullptr);
        fs::current_path(m_Dir.Path());
        WriteWorkingFolder();
#ifdef TARVIK_GAME_DIR
        if (fs::exists(fs::path(TARVIK_GAME_DIR) / "levels" / "list"))
            CopyWorkingFolder(TARVIK_GAME_DIR);
#endif
        if (!fs::exists("levels/01_generated.lvl") && testsupport::ReadFileBytes("levels/list").empty()) {
            WriteLevel("01_generated.lvl", GeneratedLevel(60));
            WriteLevel("02_generated.lvl", GeneratedLevel(200));
            WriteList("01_generated.lvl\r\n02_generated.lvl\r\n[end]\r\n");
        }
        m_Manager.Create(rendertest::FakeWindowDesc {});
    }
    ~Bench()
    {
        m_Level.reset();
        m_Manager.Release();
        fs::current_path(fs::temp_directory_path());
    }

    // Every picture in "data/" becomes a 4 x 4 one of its own type.
    void UseTinyPictures()
    {
        for (const auto& entry : fs::directory_iterator("data")) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".png" || ext == ".jpg" || ext == ".tga" || ext == ".bmp")
                testsupport::WriteFileBytes(entry.path().string(), ImageBytes(ext.substr(1)));
        }
    }

    // The level object's Init on the run's device and objects.
    void Init(CLevel& level)
    {
        level.Init(nullptr, &m_Manager, &m_CursorTexture, &m_Cursor, &m_Keys, &m_Props, &m_Music);
    }

    CLevel& Level()
    {
        if (!m_Level) {
            UseTinyPictures();
            m_Level = std::make_unique<CLevel>();
            Init(*m_Level);
        }
        return *m_Level;
    }

    testsupport::TempDir m_Dir;
    CD3DManager m_Manager;
    CTexture m_CursorTexture;
    CCursor m_Cursor;
    CKeyStates m_Keys;
    CPropLibrary m_Props;
    CMediaPlayer m_Music;
    std::unique_ptr<CLevel> m_Level;
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

// Skips the run once Level() has replaced the folder's pictures by tiny ones.
bool PicturesReplaced(benchmark::State& state, const Bench& bench)
{
    if (!bench.m_Level)
        return false;
    state.SkipWithError("run before the load benchmarks, with the folder's own pictures");
    return true;
}

// The level of the list at the benchmark's argument; null, the run skipped, past the end of the list.
const char16_t* ListedLevel(benchmark::State& state, CLevel& level)
{
    const uint32_t index = uint32_t(state.range(0));
    if (index >= level.m_LevelList.Count()) {
        state.SkipWithError("the list has no level at this index");
        return nullptr;
    }
    return level.m_LevelList[index];
}

void BM_Init(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (PicturesReplaced(state, bench))
        return;
    for (auto _ : state) {
        CLevel level;
        bench.Init(level);
        benchmark::DoNotOptimize(level.m_Font);
    }
}
BENCHMARK(BM_Init)->Unit(benchmark::kMillisecond);

// The same with the folder's own pictures, the level loaded again and again: the pictures of the load
// before are still there.
void BM_LoadLevelWithPictures(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (PicturesReplaced(state, bench))
        return;
    CLevel level;
    bench.Init(level);
    const char16_t* name = ListedLevel(state, level);
    if (!name)
        return;
    state.SetLabel(testsupport::Utf8(name));
    level.LoadLevel(name);
    for (auto _ : state)
        level.LoadLevel(name);
}
BENCHMARK(BM_LoadLevelWithPictures)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The first load of a level object just initialised: every picture of the level is decoded.
void BM_FirstLoadWithPictures(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (PicturesReplaced(state, bench))
        return;
    std::u16string name;
    {
        CLevel level;
        bench.Init(level);
        const char16_t* listed = ListedLevel(state, level);
        if (!listed)
            return;
        name = listed;
    }
    state.SetLabel(testsupport::Utf8(name));
    for (auto _ : state) {
        state.PauseTiming();
        auto level = std::make_unique<CLevel>();
        bench.Init(*level);
        state.ResumeTiming();
        level->LoadLevel(name.c_str());
        state.PauseTiming();
        level.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoadWithPictures)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(8);

// A level loaded after the one before it in the list (the last after the first), as play goes on from
// level to level: another season's backdrops, the same surface pictures.
void BM_LoadAfterPreviousWithPictures(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (PicturesReplaced(state, bench))
        return;
    CLevel level;
    bench.Init(level);
    const char16_t* name = ListedLevel(state, level);
    if (!name)
        return;
    const uint32_t count = level.m_LevelList.Count(), index = uint32_t(state.range(0));
    const char16_t* previous = level.m_LevelList[(index + count - 1) % count];
    state.SetLabel(testsupport::Utf8(name));
    level.LoadLevel(name);
    for (auto _ : state) {
        state.PauseTiming();
        level.LoadLevel(previous);
        state.ResumeTiming();
        level.LoadLevel(name);
    }
}
BENCHMARK(BM_LoadAfterPreviousWithPictures)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_LoadLevel(benchmark::State& state)
{
    CLevel& level = TheBench().Level();
    const char16_t* name = ListedLevel(state, level);
    if (!name)
        return;
    state.SetLabel(testsupport::Utf8(name));
    level.LoadLevel(name); // the season's music is decoded once, here
    for (auto _ : state)
        level.LoadLevel(name);
    state.counters["shapes"] = double(level.m_Shapes.Count());
    state.counters["chunks"] = double(level.m_ChunkQueue.GetRenderables().Count());
}
BENCHMARK(BM_LoadLevel)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace
