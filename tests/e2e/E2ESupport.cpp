/*
 * Turns the back buffer into a pixel vector that tests can save as a PNG or measure for
 * brightness. Failed reads or writes are recorded as non-fatal expectations, so the test goes on.
 * The measures ignore alpha and give 0 for an empty picture.
 */
#include "E2ESupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "host/graphics/gl/GLDevice.h"

namespace e2e {

std::vector<uint32_t> ReadScreen(CD3DManager& d3d)
{
    std::vector<uint32_t> pixels;
    host::UINT w = 0, h = 0;
    EXPECT_TRUE(host::gl::ReadBackBuffer(d3d.GetDevice(), pixels, w, h));
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 768u);
    // Keeps PixelAt's fixed 1024-wide indexing within bounds even after a failed size check; added
    // pixels are 0.
    pixels.resize(1024 * 768);
    return pixels;
}

void SavePng(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height)
{
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height) && i < pixels.size(); ++i) {
        // PNG wants bytes in R, G, B, A order: 0x00112233 becomes 11 22 33 FF, opaque whatever the
        // source alpha.
        bytes[i * 4 + 0] = uint8_t(pixels[i] >> 16);
        bytes[i * 4 + 1] = uint8_t(pixels[i] >> 8);
        bytes[i * 4 + 2] = uint8_t(pixels[i]);
        bytes[i * 4 + 3] = 0xFF;
    }
    const std::string path = (std::filesystem::path(TARVIK_E2E_OUTPUT) / name).string();
    EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, bytes.data(), width * 4), 0) << path;
}

double MeanBrightness(const std::vector<uint32_t>& pixels)
{
    double sum = 0;
    for (uint32_t p : pixels)
        sum += double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF);
    return pixels.empty() ? 0.0 : sum / (3.0 * double(pixels.size()));
}

double ShareBrighterThan(const std::vector<uint32_t>& pixels, int level)
{
    size_t n = 0;
    for (uint32_t p : pixels) {
        // With level 120, 0x00207810 counts, since its green is 0x78 = 120.
        const int top = std::max({ int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF) });
        n += top >= level ? 1 : 0;
    }
    return pixels.empty() ? 0.0 : double(n) / double(pixels.size());
}

} // namespace e2e
