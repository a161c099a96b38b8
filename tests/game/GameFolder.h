// The game's working folder as the build writes it, copied for a run of the program: its data/ and
// levels/ folders and its shader files. Needs no test framework, so that the benchmarks copy it the same
// way.
#pragma once
#include <filesystem>

namespace gamerun {

// Copies the game's data/, levels/ and shader files.
inline void CopyGameFolder(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    // The game's files only: the folder may share its place with the build's own files.
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path name = entry.path().filename();
        if (entry.is_directory() && (name == "data" || name == "levels"))
            fs::copy(entry.path(), to / name, fs::copy_options::recursive);
        else if (entry.is_regular_file() && name.extension() == ".txt")
            fs::copy_file(entry.path(), to / name);
    }
}

} // namespace gamerun
