// Pictures that tests make for themselves: colours from 0..1 values, a smooth noise field, and
// 0xAARRGGBB pixels as the byte rows an image writer takes.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

inline uint32_t Argb(float r, float g, float b, float a = 1.0f)
{
    auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A smooth pseudo-random value field in 0..1, periodic over `period` texels.
inline float Noise(int x, int y, int period, uint32_t seed)
{
    auto hash = [seed](int i, int j) {
        uint32_t h = uint32_t(i) * 374761393u + uint32_t(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    float sum = 0, weight = 0;
    for (int octave = 0; octave < 4; ++octave) {
        const int cell = period >> (octave + 2);
        if (cell < 1)
            break;
        const int cells = period / cell;
        const float fx = float(x) / float(cell), fy = float(y) / float(cell);
        const int x0 = int(fx), y0 = int(fy);
        const float tx = fx - float(x0), ty = fy - float(y0);
        const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
        const float a = hash(x0 % cells, y0 % cells), b = hash((x0 + 1) % cells, y0 % cells);
        const float c = hash(x0 % cells, (y0 + 1) % cells), d = hash((x0 + 1) % cells, (y0 + 1) % cells);
        const float w = 1.0f / float(1 << octave);
        sum += w * (a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy);
        weight += w;
    }
    return sum / weight;
}

// 0xAARRGGBB pixels as R, G, B, A bytes; without `alpha` every pixel is opaque.
inline std::vector<uint8_t> RgbaBytes(const std::vector<uint32_t>& argb, bool alpha = true)
{
    std::vector<uint8_t> bytes(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        bytes[i * 4 + 0] = uint8_t(argb[i] >> 16);
        bytes[i * 4 + 1] = uint8_t(argb[i] >> 8);
        bytes[i * 4 + 2] = uint8_t(argb[i]);
        bytes[i * 4 + 3] = alpha ? uint8_t(argb[i] >> 24) : 0xFF;
    }
    return bytes;
}

// 0xAARRGGBB pixels as R, G, B bytes.
inline std::vector<uint8_t> RgbBytes(const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> bytes(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        bytes[i * 3] = uint8_t(argb[i] >> 16);
        bytes[i * 3 + 1] = uint8_t(argb[i] >> 8);
        bytes[i * 3 + 2] = uint8_t(argb[i]);
    }
    return bytes;
}

} // namespace testsupport
