// tarvik_content <output folder> <shader source folder>: writes the game's default data.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>

#include "Generator.h"

// Checks for exactly two arguments, creates the two folders, then writes the content under the
// output folder. Music and textures run on their own threads while the other writers run here in
// turn. The exit status is 2 for a wrong call and 1 for a caught failure.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <shader source folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1], shaders = argv[2];
    try {
        std::filesystem::create_directories(std::filesystem::path(root) / "data");
        std::filesystem::create_directories(std::filesystem::path(root) / "levels");
        // Should a later step throw, the futures' destructors still wait for their threads, so
        // `root`, which both hold by reference, outlives them.
        auto music = std::async(std::launch::async, [&] { content::WriteMusic(root); });
        auto textures = std::async(std::launch::async, [&] { content::WriteTextures(root); });
        content::CopyShaders(root, shaders);
        content::WriteLevels(root);
        content::WriteMeshes(root);
        content::WriteArchive(root, shaders);
        content::WriteSounds(root);
        textures.get();
        music.get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvik_content: %s\n", e.what());
        return 1;
    } catch (const std::u16string&) {
        std::fprintf(stderr, "tarvik_content: a level could not be written\n");
        return 1;
    }
    return 0;
}
