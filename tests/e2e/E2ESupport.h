// End-to-end runs of the real program on an X display: what the game run support gives, and the picture
// read back from the OpenGL backend's back buffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/GameRunSupport.h"

namespace e2e {

using namespace gamerun;

// A copy of the game's working folder with the OpenGL backend connected.
class DisplayFolder : public GameFolderCopy {
public:
    DisplayFolder() : GameFolderCopy(true) {}
};

// The back buffer as 0xAARRGGBB pixels (1024 x 768, rows top to bottom).
std::vector<uint32_t> ReadScreen(CD3DManager& d3d);
// Saves pixels as a PNG into the test's output folder (the test program's working folder).
void SavePng(const std::string& name, const std::vector<uint32_t>& pixels, int width = 1024, int height = 768);
inline uint32_t PixelAt(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * 1024 + size_t(x)]; }
// Mean of the red, green and blue channels of every pixel, 0 to 255.
double MeanBrightness(const std::vector<uint32_t>& pixels);
// The share of pixels whose brightest channel is at least `level`.
double ShareBrighterThan(const std::vector<uint32_t>& pixels, int level);

} // namespace e2e
