// The content generator: writes the game's default data (textures, sounds, music, meshes, the creature's
// animation, the intro archive and the levels) into a folder. Everything is made from fixed seeds, so two
// runs give the same bytes.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// ---- Deterministic random numbers (PCG32) ----

class Rng {
public:
    explicit Rng(uint64_t seed) : m_State(0), m_Inc((seed << 1u) | 1u)
    {
        Next();
        m_State += seed * 0x9E3779B97F4A7C15ull;
        Next();
    }
    uint32_t Next()
    {
        const uint64_t old = m_State;
        m_State = old * 6364136223846793005ull + m_Inc;
        const uint32_t shifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = uint32_t(old >> 59u);
        return (shifted >> rot) | (shifted << ((32 - rot) & 31));
    }
    // Uniform in [0, 1).
    double Unit() { return double(Next()) / 4294967296.0; }
    double Range(double a, double b) { return a + (b - a) * Unit(); }
    int Int(int n) { return int(Next() % uint32_t(n)); }

private:
    uint64_t m_State, m_Inc;
};

// ---- Files ----

// Writes bytes to `root` / `relative`, making folders; throws std::runtime_error on failure.
void WriteFile(const std::string& root, const std::string& relative, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& root, const std::string& relative, const std::string& text);

// ---- Images: RGBA floats, row 0 at the top ----

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};
Colour Rgb(uint32_t packed, float a = 1.0f);
Colour Mix(const Colour& x, const Colour& y, float t);

class Image {
public:
    Image() = default;
    Image(int width, int height, Colour fill = {});
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    Colour& At(int x, int y) { return m_Pixels[size_t(y) * size_t(m_Width) + size_t(x)]; }
    const Colour& At(int x, int y) const { return m_Pixels[size_t(y) * size_t(m_Width) + size_t(x)]; }
    // Wrapped access, for tileable images.
    Colour& Wrap(int x, int y);
    // Bilinear sample at pixel coordinates, wrapped.
    Colour Sample(float x, float y) const;
    // "Over" blending of a colour with coverage `cover` at (x, y), clipped.
    void Blend(int x, int y, const Colour& c, float cover);
    void BlendWrapped(int x, int y, const Colour& c, float cover);
    // A filled disc with an antialiased edge; wrapped when `wrap`.
    void Disc(float cx, float cy, float radius, const Colour& c, bool wrap = false, float softness = 1.0f);
    // A filled polygon (antialiased by 4x4 supersampling of its coverage).
    void Polygon(const std::vector<float>& xy, const Colour& c, bool wrap = false);
    // A line of given width with round ends.
    void Line(float x0, float y0, float x1, float y1, float width, const Colour& c, bool wrap = false);
    // Half size by box filter.
    Image Half() const;

    std::vector<uint8_t> Png(bool alpha) const;
    std::vector<uint8_t> Jpeg(int quality = 92) const;
    std::vector<uint8_t> Tga() const;  // 32-bit BGRA, top-left origin
    std::vector<uint8_t> Bmp() const;  // 24-bit, bottom-up

private:
    int m_Width = 0, m_Height = 0;
    std::vector<Colour> m_Pixels;
};

// A single-channel field, wrapped at its edges.
struct Field {
    int width = 0, height = 0;
    std::vector<float> v;
    Field() = default;
    Field(int w, int h) : width(w), height(h), v(size_t(w) * size_t(h), 0.0f) {}
    float& At(int x, int y) { return v[size_t(((y % height) + height) % height) * size_t(width) + size_t(((x % width) + width) % width)]; }
    float At(int x, int y) const { return v[size_t(((y % height) + height) % height) * size_t(width) + size_t(((x % width) + width) % width)]; }
    void Normalise(); // to 0..1
};

// Periodic value noise with `cells` lattice cells across the image (tiles), fbm of `octaves`.
Field PeriodicNoise(int width, int height, int cellsX, int cellsY, int octaves, uint64_t seed, float persistence = 0.5f);
// Periodic Worley noise: F1 and F2 distances (in pixels) to `count` random feature points; `id` gets the
// index of the nearest point.
void PeriodicWorley(int width, int height, int count, uint64_t seed, Field& f1, Field& f2, std::vector<int>* id = nullptr);
// Normal map from a height field: n ~ (-dh/dx, -dh/dy, 1/strength), stored as (n + 1) / 2.
Image NormalsFromHeight(const Field& height, float strength);

// ---- Text ----

// Draws UTF-8 text with FreeType (DejaVu or Liberation Sans Bold) at pixel size `size`, the baseline's
// left end at (x, y); `shadow` draws it once offset in black first. Returns the advance width.
float DrawText(Image& image, const std::string& text, float x, float y, float size, const Colour& c, bool shadow = false);
float TextWidth(const std::string& text, float size);

// ---- Audio: mono float samples at 44100 Hz ----

constexpr int kSampleRate = 44100;
std::vector<uint8_t> Wav(const std::vector<float>& samples);
// CBR MPEG-1 layer III; stereo when `right` is given.
std::vector<uint8_t> Mp3(const std::vector<float>& left, const std::vector<float>* right, int kbps);

// ---- Pictures shared by modules ----

Image LogoImage();  // the makers' logo for the intro, 256 x 128, dim for additive drawing
Image SpeckImage(); // one glowing speck for the intro, 64 x 64, zero border

// ---- Modules ----

void WriteTextures(const std::string& root);
void WriteSounds(const std::string& root);
void WriteMusic(const std::string& root);
void WriteMeshes(const std::string& root);    // props and the creature's animation
void WriteArchive(const std::string& root, const std::string& shaderFolder);
void WriteLevels(const std::string& root);    // the levels and the level list
void CopyShaders(const std::string& root, const std::string& shaderFolder);

} // namespace content
