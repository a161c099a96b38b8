// One frame of the editor at 1024 x 768, Present included: a default level open (the argument: its place
// among "levels/*.lvl" in name order; without default data, the editor tests' sample level) with the whole
// level in view, "Edit shapes" open with an outline being drawn, the menus and the cursor. On the
// recording backend the figure is the CPU side of the frame; on the OpenGL backend (run it under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer) the whole frame. Besides the mean, the counters
// give the median, the 90th and the 99th percentile of the single frames' wall times in milliseconds, and
// the CPU time per frame of this thread and of the whole process (the renderer's threads included).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EditorData.h"
#include "EditorRig.h"
#include "gui/GuiListBox.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/graphics/recording/Recording.h"
#include "support/FrameTiming.h"

namespace {

using namespace host;
using benchsupport::ProcessCpuMs;
using benchsupport::ThreadCpuMs;
using namespace editortest;

// The working folder for the whole run, and the level of the argument in it.
class Folder {
public:
    Folder() : m_Previous(fs::current_path())
    {
        MakeWorkingFolder(m_Dir.Path());
        fs::current_path(m_Dir.Path());
        for (const auto& entry : fs::directory_iterator("levels"))
            if (entry.path().extension() == ".lvl")
                m_Levels.push_back(entry.path().filename().u16string());
        std::sort(m_Levels.begin(), m_Levels.end());
    }
    ~Folder() { fs::current_path(m_Previous); }

    // The level's name, or empty when there is none at `index`. Without default levels the sample level
    // is written (with the first prop of the library) as the only one.
    std::u16string Level(int index, CLevelEditor& editor)
    {
        if (m_Levels.empty() && editor.GetPropList()->GetItemCount() > 0) {
            WriteSampleLevel("levels/Sample.lvl", editor.GetPropList()->GetItem(0));
            m_Levels.push_back(u"Sample.lvl");
        }
        return index < int(m_Levels.size()) ? m_Levels[size_t(index)] : std::u16string();
    }

private:
    fs::path m_Previous;
    testsupport::TempDir m_Dir;
    std::vector<std::u16string> m_Levels;
};

Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

void RunFrames(benchmark::State& state, bool recording)
{
    Folder& folder = TheFolder();
    std::vector<double> times;
    double threadCpu = 0, processCpu = 0;
    {
        EditorRig rig;
        CLevelEditor& editor = rig.Editor();
        const std::u16string name = folder.Level(int(state.range(0)), editor);
        if (name.empty()) {
            state.SkipWithError("no such level");
            return;
        }
        editor.SetLevelFileName(name.c_str());
        editor.LoadLevel();
        // The whole level in view: the camera at the middle of its bounds, far enough back for them to fit.
        const CVector4 b = editor.GetBounds();
        const float halfWidth = std::abs(b.z - b.x) * 0.5f, halfHeight = std::abs(b.y - b.w) * 0.5f;
        const float z = std::max(halfHeight / 0.615f, halfWidth / (0.615f * 4.0f / 3.0f)) * 1.05f;
        editor.SetCamera(CVector3((b.x + b.z) * 0.5f, (b.y + b.w) * 0.5f, std::max(z, 20.0f)));
        // "Edit shapes" open and an outline begun: two corners, the third follows the cursor.
        editor.OnButton(nullptr, CLevelEditor::CmdEditShapes);
        editor.OnButton(nullptr, CLevelEditor::CmdCreateShape);
        rig.FrameAt(420, 150, BUTTON_RELEASED);
        rig.FrameAt(520, 120, BUTTON_RELEASED);
        recording::Device* log = recording ? recording::LastDevice() : nullptr;
        for (int i = 0; i < 10; ++i) // programs are linked on first use
            rig.FrameAt(560, 200, BUTTON_UP);
        if (log)
            log->ForgetLog();

        const double threadStart = ThreadCpuMs(), processStart = ProcessCpuMs();
        int frame = 0;
        for (auto _ : state) {
            // The cursor moves a little, as a hand on the mouse does; the camera stays.
            const float x = 560.0f + float(frame++ % 8);
            const auto start = std::chrono::steady_clock::now();
            rig.FrameAt(x, 200, BUTTON_UP);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (log)
                log->ForgetLog();
        }
        threadCpu = ThreadCpuMs() - threadStart;
        processCpu = ProcessCpuMs() - processStart;
        state.SetLabel(testsupport::Utf8(name) + ", " + std::to_string(editor.GetShapes().Count()) + " shapes");
    }
    benchsupport::ReportFrameTimes(state, times);
    if (!times.empty()) {
        state.counters["thread_cpu_ms"] = threadCpu / double(times.size());
        state.counters["cpu_ms"] = processCpu / double(times.size());
    }
}

void BM_EditorFrameRecording(benchmark::State& state)
{
    SetDirect3DFactory(nullptr);
    RunFrames(state, true);
}
BENCHMARK(BM_EditorFrameRecording)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_EditorFrameOpenGL(benchmark::State& state)
{
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    // Kept to the end of the process, so that the GL driver stays loaded.
    static SDL_Window* window = SDL_CreateWindow("editor frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });
    RunFrames(state, false);
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}
// Timed by the wall clock: much of the frame's work is the renderer's, not this thread's.
BENCHMARK(BM_EditorFrameOpenGL)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
