// A long run of the release program's code with scripted input, for the soak script (scripts/soak.sh; not
// part of the tests): round after round, every listed level is chosen in the main menu and finished by its
// recorded input, the creature dies in the level that follows and respawns, the last level leads to the
// end picture and back to the start picture, and the editor opens and saves a level. Every 10 s the
// resident memory and the live device objects are printed (with where the memory is: the heap that malloc
// holds and how much of it is free, and on OpenGL what the device's objects hold); at the end the growth
// and the device objects left after the program has ended (on OpenGL: the backend's textures, buffers and
// shaders still alive).
//
// The growth is counted from the first minute, or from the end of the first round where that comes later:
// what a level loads once and keeps (the autumn wind, decoded whole and only paused in the other seasons)
// is there only after every level has been played, and a slow renderer takes some minutes for a round.
// Both figures are printed.
//
//   SOAK_SECONDS    how long (default 1800)
//   SOAK_BACKEND    "gl" (default: OpenGL on the display) or "recording" (no drawing; counts every device
//                   object that lives)
#include "E2ESupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "host/graphics/gl/GLDevice.h"
#include "host/graphics/recording/Recording.h"
#include "host/window/DirectInput.h"
#include "host/window/ScriptedInput.h"
#include "LevelScripts.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

double ResidentMegabytes()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

constexpr double kMegabyte = 1024.0 * 1024.0;

// Resident memory by kind from /proc/self/smaps_rollup: anonymous (heap, arenas, mmap'd blocks) and the
// rest (mapped files: code of the libraries, mostly).
void ResidentByKind(double& anonymous, double& files)
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    long kb = 0, rss = 0, anon = 0;
    while (in >> key) {
        if (key == "Rss:" && in >> kb)
            rss = kb;
        else if (key == "Anonymous:" && in >> kb)
            anon = kb;
    }
    anonymous = double(anon) / 1024.0;
    files = double(rss - anon) / 1024.0;
}

// One line on the memory besides the resident total: malloc's heap (all arenas: in use, free inside,
// blocks of their own mapping) and on OpenGL the device's objects.
void PrintMemoryDetail(host::IDirect3DDevice9* device, bool recording)
{
    double anonymous = 0, files = 0;
    ResidentByKind(anonymous, files);
    const struct mallinfo2 heap = mallinfo2();
    std::printf("soak   anon=%.1f MB files=%.1f MB  malloc: arenas=%.1f MB in use=%.1f MB free=%.1f MB mapped=%.1f MB (%zu)",
                anonymous, files, double(heap.arena) / kMegabyte, double(heap.uordblks) / kMegabyte,
                double(heap.fordblks) / kMegabyte, double(heap.hblkhd) / kMegabyte, heap.hblks);
    if (!recording && device) {
        const host::gl::ResourceUsage u = host::gl::GetResourceUsage(device);
        std::printf("  gl: textures=%zu (%.1f MB, copies %.1f MB) buffers=%zu (%.1f MB, copies %.1f MB) shaders=%zu "
                    "programs=%zu atlases=%zu",
                    u.textures, double(u.textureBytes) / kMegabyte, double(u.textureHostBytes) / kMegabyte, u.buffers,
                    double(u.bufferBytes) / kMegabyte, double(u.bufferHostBytes) / kMegabyte, u.shaders, u.programs,
                    u.textAtlases);
    }
    std::printf("\n");
}

struct Counts {
    int rounds = 0, levels = 0, deaths = 0, saves = 0;
};

// From the end picture (any key held) or from play (Escape) to the start picture, letting go of the key
// in the turn after it took effect, so that the start picture does not take it for a key held.
void ToStartPicture(Script& script)
{
    auto phase = std::make_shared<int>(0);
    auto turns = std::make_shared<int>(0);
    script.Then([phase, turns](Turn& t) {
        const ScreenState state = t.game.GetScreenState();
        if (++*turns > 200) {
            ADD_FAILURE() << "the start picture did not come";
            host::PostQuitMessage(0);
            return true;
        }
        switch (*phase) {
        case 1:
            host::script::KeyUp(host::DIK_ESCAPE);
            *phase = 0;
            return false;
        case 2:
            if (state == ScreenEndPicture)
                return false;
            host::script::KeyUp(host::DIK_SPACE);
            *phase = 0;
            return false;
        default:
            if (state == ScreenPlay) {
                host::script::KeyDown(host::DIK_ESCAPE);
                *phase = 1;
                return false;
            }
            if (state == ScreenEndPicture) {
                host::script::KeyDown(host::DIK_SPACE);
                *phase = 2;
                return false;
            }
            return true;
        }
    });
}

// One round, from the start picture back to the main menu.
void AddRound(Script& script, const std::vector<std::string>& levels, Clock::time_point deadline, Counts& counts)
{
    script.Do([deadline, &counts](Turn&) {
        if (Clock::now() >= deadline)
            host::PostQuitMessage(0);
        else
            ++counts.rounds;
    });
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelScript* recorded = ScriptForLevel(levels[i]);
        if (!recorded)
            continue;
        const bool last = i + 1 == levels.size();
        PlayLevelFromMenu(script, std::u16string(levels[i].begin(), levels[i].end()));
        const std::u16string next = last ? u"" : std::u16string(levels[i + 1].begin(), levels[i + 1].end());
        PlayInputs(script, ParseInputs(recorded->inputs), [last, next](Turn& t) {
            const char16_t* name = t.game.GetLevel().m_LevelName;
            return last ? t.game.GetScreenState() == ScreenEndPicture
                        : t.game.GetScreenState() == ScreenPlay && name && next == name;
        });
        // The recorded input may end with keys or buttons down: let go of them all.
        script.KeyUp(host::DIK_A).KeyUp(host::DIK_D).KeyUp(host::DIK_W).KeyUp(host::DIK_SPACE).Do([&counts](Turn&) {
            host::script::MouseButton(0, false);
            host::script::MouseButton(1, false);
            ++counts.levels;
        });
        if (last) {
            // Any key held on the end picture returns to the start picture.
            script.Wait(5);
            ToStartPicture(script);
        } else {
            // A death in the level that followed, and the respawn.
            script.Wait(20).Do([&counts](Turn& t) {
                if (t.game.GetScreenState() == ScreenPlay && t.game.GetLevel().m_Creature) {
                    t.game.GetLevel().Die();
                    ++counts.deaths;
                }
            });
            script.Wait(120).Tap(host::DIK_ESCAPE).Wait(3);
        }
    }
    // The editor: "Edit Level", the sandbox chosen, a frame or two, "Save level", "Main menu".
    script.Tap(host::DIK_GRAVE).Wait(1);
    ClickChild(script, u"Main Menu", 1);
    ClickLevelRow(script, u"Sandbox.lvl");
    ClickChild(script, u"Choose Level", 0);
    script.Wait(10);
    ClickAt(script, [](Turn& t) { return CentreOfChild(t.game.GetEditor().GetEditMenu(), 10); });
    script.Do([&counts](Turn&) { ++counts.saves; });
    ClickAt(script, [](Turn& t) { return CentreOfChild(t.game.GetEditor().GetEditMenu(), 11); });
    script.Wait(3);
}

TEST(Soak, ReleaseProgramPlaysForItsTime)
{
    const char* secondsText = std::getenv("SOAK_SECONDS");
    const double seconds = secondsText ? std::atof(secondsText) : 1800.0;
    const char* backendText = std::getenv("SOAK_BACKEND");
    const bool recording = backendText && std::string(backendText) == "recording";
    namespace rec = host::recording;
    const int liveBefore = rec::LiveObjects();

    std::unique_ptr<GameFolderCopy> folder = std::make_unique<GameFolderCopy>(!recording);
    const auto levels = ListedLevelNames();
    ASSERT_FALSE(levels.empty());
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(long(seconds * 1000));
    Counts counts;
    // One round at a time: a new one is written when the last has run; a round ends the program once the
    // time is up.
    auto script = std::make_unique<Script>(kLevelFrameMilliseconds);
    AddRound(*script, levels, deadline, counts);

    struct Sample {
        double at, rss;
        int live;
    };
    std::vector<Sample> samples;
    long frames = 0;
    double firstRoundEnd = -1; // seconds; when every listed level had been played once
    Clock::time_point nextSample = start;
    ProgramRun run;
    // The sampler sees every turn and hands it to the round script; its own frame time is 0, so that the
    // clock advances by the round script's frame time only.
    Script sampler(0);
    sampler.Then([&](Turn& t) {
        ++frames;
        // The recording device keeps every call it was given for tests to look at: not the game's memory.
        if (recording && rec::LastDevice())
            rec::LastDevice()->ForgetLog();
        const Clock::time_point now = Clock::now();
        if (now >= nextSample) {
            nextSample += std::chrono::seconds(10);
            int live = -1;
            if (recording) {
                live = rec::LiveObjects() - liveBefore;
            } else {
                const host::gl::ResourceUsage u = host::gl::GetResourceUsage(t.d3d.GetDevice());
                live = int(u.textures + u.buffers + u.shaders);
            }
            const double at = std::chrono::duration<double>(now - start).count();
            samples.push_back({ at, ResidentMegabytes(), live });
            std::printf("soak t=%6.0f s  rss=%7.1f MB  device objects=%5d  frames=%ld  rounds=%d levels=%d deaths=%d saves=%d\n",
                        at, samples.back().rss, live, frames, counts.rounds, counts.levels, counts.deaths, counts.saves);
            PrintMemoryDetail(t.d3d.GetDevice(), recording);
            std::fflush(stdout);
        }
        if (script->Finished()) {
            if (firstRoundEnd < 0)
                firstRoundEnd = std::chrono::duration<double>(Clock::now() - start).count();
            script = std::make_unique<Script>(kLevelFrameMilliseconds);
            AddRound(*script, levels, deadline, counts);
        }
        script->RunTurn(t.game, t.d3d, t.number, run.Clock());
        return false;
    });
    run.game = &sampler;
    EXPECT_EQ(run.Run(false), 0);
    EXPECT_TRUE(run.Boxes().empty()) << testsupport::Utf8(run.Boxes().front().text);
    folder.reset();

    ASSERT_FALSE(samples.empty());
    double afterMinute = samples.front().rss, peak = 0;
    for (const Sample& s : samples) {
        if (s.at <= 60.0)
            afterMinute = s.rss;
        peak = std::max(peak, s.rss);
    }
    // The first sample once the first minute and the first round are over (the minute's when the run ended
    // before that).
    double settled = afterMinute, settledAt = 60.0;
    if (firstRoundEnd > 60.0)
        for (const Sample& s : samples)
            if (s.at >= firstRoundEnd) {
                settled = s.rss;
                settledAt = s.at;
                break;
            }
    const double growth = samples.back().rss - settled;
    // On OpenGL, what of the backend's objects is still alive.
    const int liveAfter = recording ? rec::LiveObjects() - liveBefore : int(host::gl::LiveResources());
    std::printf("soak done: %.0f s, %ld frames, %d rounds, %d levels finished, %d deaths, %d saves\n",
                std::chrono::duration<double>(Clock::now() - start).count(), frames, counts.rounds, counts.levels,
                counts.deaths, counts.saves);
    std::printf("soak memory: %.1f MB after the first minute, %.1f MB at the end, peak %.1f MB, growth %.1f MB "
                "since the first minute\n",
                afterMinute, samples.back().rss, peak, samples.back().rss - afterMinute);
    std::printf("soak memory: first round ended at %.0f s; %.1f MB at %.0f s, growth %.1f MB since then\n",
                firstRoundEnd, settled, settledAt, growth);
    std::printf("soak device objects left after the program ended: %d\n", liveAfter);
    EXPECT_LT(growth, 5.0) << "memory grew after the first minute and the first round";
    EXPECT_EQ(liveAfter, 0) << "device objects left behind";
    EXPECT_GT(counts.levels, 0);
}

} // namespace
