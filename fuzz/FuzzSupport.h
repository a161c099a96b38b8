// What every fuzz target shares: a working folder of its own holding a copy of the game's default data,
// the recording device behind a device manager, and the rule for the outcome of one input.
//
// An input must either load or end in the game's thrown wide-string message: any other exception escapes
// the target, and libFuzzer reports it as a crash, as it does every sanitizer report, hang and excess
// allocation.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "foundation/MathTypes.h"
#include "host/graphics/recording/Recording.h"
#include "render/D3DManager.h"
#include "render/PropLibrary.h"

namespace fuzzsupport {

struct FakeWindowDesc {
    CPoint2i GetSize() const { return CPoint2i(1024, 768); }
    host::HWND GetWindowHandle() const { return reinterpret_cast<host::HWND>(0x1234); }
    bool GetStartupFlag() const { return false; }
};

// Every picture of "data/" replaced by the smallest one of its kind: the targets whose input is not a
// picture load the season's and the props' pictures with every input, which would slow them down tenfold.
inline void UseSmallestPictures()
{
    namespace fs = std::filesystem;
    for (const char* ext : { ".png", ".jpg", ".tga", ".bmp" }) {
        fs::path smallest;
        for (const auto& entry : fs::directory_iterator("data"))
            if (entry.path().extension() == ext && (smallest.empty() || entry.file_size() < fs::file_size(smallest)))
                smallest = entry.path();
        if (smallest.empty())
            continue;
        for (const auto& entry : fs::directory_iterator("data"))
            if (entry.path().extension() == ext && entry.path() != smallest)
                fs::copy_file(smallest, entry.path(), fs::copy_options::overwrite_existing);
    }
}

// Makes a fresh folder under the temporary folder the current folder, copies the game's "data/" and
// "levels/" folders and its shader files into it, and removes it again at exit. Once per process.
inline void EnterWorkingFolder(bool smallestPictures = false)
{
    namespace fs = std::filesystem;
    static bool entered = false;
    if (entered)
        return;
    entered = true;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Folders of runs that ended in a finding (no exit handler runs then) go first.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tarvik-fuzz-", 0) == 0 && !fs::exists("/proc/" + name.substr(12)))
            fs::remove_all(entry.path(), ignored);
    }
    static const fs::path folder = fs::temp_directory_path() / ("tarvik-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path from = TARVIK_GAME_DIR;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    for (const char* sub : { "data", "levels" })
        if (fs::exists(from / sub))
            fs::copy(from / sub, folder / sub, options);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
    fs::current_path(folder);
    if (smallestPictures)
        UseSmallestPictures();
    std::atexit([] {
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(folder, ignored);
    });
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A device manager on the recording backend, made once.
inline CD3DManager& Manager()
{
    static CD3DManager* manager = [] {
        host::recording::ResetControls();
        auto* m = new CD3DManager();
        m->Create(FakeWindowDesc {});
        return m;
    }();
    return *manager;
}

// The prop library as the game fills it: every prop file of "data/", then the shared resources.
inline void LoadEveryProp(CPropLibrary& props, CD3DManager& manager)
{
    for (const auto& entry : std::filesystem::directory_iterator("data"))
        if (entry.path().extension() == ".tarvikprop")
            props.GetMesh(&manager, entry.path().filename().u16string().c_str());
    props.CreateResources(&manager);
}

// Runs one load; the game's own failure, a thrown wide string, is an accepted outcome.
inline bool Loads(const std::function<void()>& load)
{
    try {
        load();
        return true;
    } catch (const std::u16string&) {
        return false;
    }
}

} // namespace fuzzsupport
