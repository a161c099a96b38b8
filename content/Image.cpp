// Images: the float canvas, drawing, periodic noise, height to normals, the file writers and text.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <csetjmp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <stb/stb_image_write.h>

#include "Generator.h"

namespace content {

// Creates missing parent folders, then replaces any existing file in full. `relative` must not be
// absolute, because joining an absolute path discards `root`.
void WriteFile(const std::string& root, const std::string& relative, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps bytes equal to 0x0A from being expanded on platforms that translate line
    // ends, which would corrupt pictures and sounds.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers both a failed open and a failed write, since writing to a stream that did
    // not open also leaves it in a failed state.
    if (!out.good())
        throw std::runtime_error("cannot write " + path.string());
}

// The text goes through the byte version unchanged: no terminator is added and line ends stay as
// they are in the string.
void WriteFile(const std::string& root, const std::string& relative, const std::string& text)
{
    WriteFile(root, relative, std::vector<uint8_t>(text.begin(), text.end()));
}

// Takes 0xRRGGBB and ignores the top byte; alpha comes only from `a`. For example 0xFF8000 gives r
// = 1, g = 128/255 = 0.502, b = 0.
Colour Rgb(uint32_t packed, float a)
{
    return { float((packed >> 16) & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f, float(packed & 0xFF) / 255.0f, a };
}

// Alpha is interpolated like the other channels, without weighting the colours by it. `t` is not
// clamped, so values outside 0..1 extrapolate.
Colour Mix(const Colour& x, const Colour& y, float t)
{
    return { x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t };
}

Image::Image(int width, int height, Colour fill) : m_Width(width), m_Height(height), m_Pixels(size_t(width) * size_t(height), fill) {}

Colour& Image::Wrap(int x, int y)
{
    // The remainder of a negative number is negative in C++, hence the second step: for width 64,
    // x = -1 gives -1, then 63. The image must not be empty, or this divides by zero.
    x = ((x % m_Width) + m_Width) % m_Width;
    y = ((y % m_Height) + m_Height) % m_Height;
    return At(x, y);
}

// Whole coordinates return a pixel exactly, so pixel x sits at x here, whereas the drawing methods
// put its centre at x + 0.5.
Colour Image::Sample(float x, float y) const
{
    // Floor, not truncation, keeps the fraction in 0..1 left of zero: x = -0.25 gives x0 = -1 and
    // fx = 0.75. A plain cast would give x0 = 0 and a negative weight.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int px, int py) {
        px = ((px % m_Width) + m_Width) % m_Width;
        py = ((py % m_Height) + m_Height) % m_Height;
        return At(px, py);
    };
    return Mix(Mix(at(x0, y0), at(x0 + 1, y0), fx), Mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
}

// Colours are stored without being multiplied by alpha, so the weighted sum has to be divided by
// the resulting alpha. White at a = 0.5 over black with alpha 0.5 gives outA = 0.75 and a grey of
// 0.5 / 0.75 = 0.667. Over an opaque pixel it becomes a plain mix.
void Image::Blend(int x, int y, const Colour& c, float cover)
{
    // The clip has to come before At, which does no bounds check. It is also what lets shapes and
    // text run over the image's edge.
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || cover <= 0.0f)
        return;
    Colour& d = At(x, y);
    const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
    const float outA = a + d.a * (1.0f - a);
    // Nothing over a fully transparent pixel would divide zero by zero below.
    if (outA <= 0.0f) {
        d = { 0, 0, 0, 0 };
        return;
    }
    d.r = (c.r * a + d.r * d.a * (1.0f - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1.0f - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1.0f - a)) / outA;
    d.a = outA;
}

void Image::BlendWrapped(int x, int y, const Colour& c, float cover)
{
    Blend(((x % m_Width) + m_Width) % m_Width, ((y % m_Height) + m_Height) % m_Height, c, cover);
}

void Image::Disc(float cx, float cy, float radius, const Colour& c, bool wrap, float softness)
{
    // The margin takes in the soft band outside the radius; a tighter box would cut the fade off
    // square.
    const int x0 = int(std::floor(cx - radius - softness - 1)), x1 = int(std::ceil(cx + radius + softness + 1));
    const int y0 = int(std::floor(cy - radius - softness - 1)), y1 = int(std::ceil(cy + radius + softness + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            const float cover = std::clamp((radius - d) / softness + 0.5f, 0.0f, 1.0f);
            if (cover > 0.0f) {
                if (wrap)
                    BlendWrapped(x, y, c, cover);
                else
                    Blend(x, y, c, cover);
            }
        }
}

// `xy` holds x, y pairs, and the outline closes itself from the last point to the first. Fewer
// than three points draw nothing.
void Image::Polygon(const std::vector<float>& xy, const Colour& c, bool wrap)
{
    const size_t n = xy.size() / 2;
    if (n < 3)
        return;
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (size_t i = 0; i < n; ++i) {
        minX = std::min(minX, xy[2 * i]);
        maxX = std::max(maxX, xy[2 * i]);
        minY = std::min(minY, xy[2 * i + 1]);
        maxY = std::max(maxY, xy[2 * i + 1]);
    }
    // Even-odd test: each edge crossed to the right of the point flips the result, so areas the
    // outline covers twice become holes. Comparing with > on both ends counts a shared vertex
    // once, and skips horizontal edges, for which the division would be by zero.
    auto inside = [&](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    for (int y = int(std::floor(minY)); y <= int(std::ceil(maxY)); ++y)
        for (int x = int(std::floor(minX)); x <= int(std::ceil(maxX)); ++x) {
            int count = 0;
            // Samples lie at 0.125, 0.375, 0.625 and 0.875 along each axis. A pixel with 4 of the
            // 16 inside is blended at 0.25.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    count += inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f) ? 1 : 0;
            if (count) {
                if (wrap)
                    BlendWrapped(x, y, c, float(count) / 16.0f);
                else
                    Blend(x, y, c, float(count) / 16.0f);
            }
        }
}

// Measures each pixel centre's distance to the nearest point of the segment, which gives the round
// ends by itself. A pixel is blended once per call, so a translucent line is even along its
// length, but separate lines meeting at a point overlap there.
void Image::Line(float x0, float y0, float x1, float y1, float width, const Colour& c, bool wrap)
{
    const float r = width * 0.5f;
    const int bx0 = int(std::floor(std::min(x0, x1) - r - 1)), bx1 = int(std::ceil(std::max(x0, x1) + r + 1));
    const int by0 = int(std::floor(std::min(y0, y1) - r - 1)), by1 = int(std::ceil(std::max(y0, y1) + r + 1));
    // The lower bound keeps a line of zero length from dividing by zero; t is then 0 and the
    // result is a dot of diameter `width`.
    const float dx = x1 - x0, dy = y1 - y0, len2 = std::max(dx * dx + dy * dy, 1e-6f);
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
            const float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
            // Position of the nearest point along the segment, 0 at the start and 1 at the end;
            // the clamp is what turns the area past either end into a cap.
            const float t = std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f);
            const float d = std::hypot(px - t * dx, py - t * dy);
            const float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            if (cover > 0.0f) {
                if (wrap)
                    BlendWrapped(x, y, c, cover);
                else
                    Blend(x, y, c, cover);
            }
        }
}

// An odd last column or row is dropped: a width of 5 gives 2, read from columns 0 to 3. The
// channels are averaged separately, so the colour of transparent pixels counts too.
Image Image::Half() const
{
    Image h(m_Width / 2, m_Height / 2);
    for (int y = 0; y < h.m_Height; ++y)
        for (int x = 0; x < h.m_Width; ++x) {
            Colour s {};
            // A default Colour is opaque, so the sum would otherwise start with an alpha of 1.
            s.a = 0;
            for (int k = 0; k < 4; ++k) {
                const Colour& p = At(2 * x + (k & 1), 2 * y + (k >> 1));
                s.r += p.r * 0.25f;
                s.g += p.g * 0.25f;
                s.b += p.b * 0.25f;
                s.a += p.a * 0.25f;
            }
            h.At(x, y) = s;
        }
    return h;
}

namespace {

uint8_t Byte(float v)
{
    return uint8_t(std::clamp(int(std::lround(v * 255.0f)), 0, 255));
}

// Callback for the JPEG writer, which hands over its output in pieces; `context` is the vector
// they are appended to in order.
void Collect(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Packs rows from the top with no padding between them, which the row stepping in Png relies on.
// Alpha is dropped unless `channels` is 4.
std::vector<uint8_t> Bytes(const Image& image, int channels)
{
    std::vector<uint8_t> b;
    b.reserve(size_t(image.Width()) * size_t(image.Height()) * size_t(channels));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const Colour& c = image.At(x, y);
            b.push_back(Byte(c.r));
            b.push_back(Byte(c.g));
            b.push_back(Byte(c.b));
            if (channels == 4)
                b.push_back(Byte(c.a));
        }
    return b;
}

// Lowest byte first, whatever the machine's own order: 300 in 2 bytes becomes 0x2C, 0x01. Bits
// above the given byte count are lost.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

// Every row is filtered against the row above ("up") and deflated at the highest level: the game decodes
// these pictures at each level load, and rows filtered so decode in about half the time of the per-row
// choice (mostly Paeth) that a general writer makes, at much the same size.
std::vector<uint8_t> Image::Png(bool alpha) const
{
    const int channels = alpha ? 4 : 3;
    const std::vector<uint8_t> pixels = Bytes(*this, channels);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null `info` means that either of the two creations failed; the destroy call copes with
    // both cases.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start a PNG");
    }
    // libpng reports errors by jumping back here, not by returning. Both vectors are built before
    // this point, so the jump passes over no C++ object that needs destroying, and the throw then
    // unwinds them normally. Keep new objects with destructors above this line.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write a PNG");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(m_Width), png_uint_32(m_Height), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Filter and level must be set before the first row is written. The first row has none above
    // it and is filtered against zeros, so its bytes stay as they are.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < m_Height; ++y)
        png_write_row(png, pixels.data() + size_t(y) * size_t(m_Width) * size_t(channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> Image::Jpeg(int quality) const
{
    // JPEG has no alpha, so transparent pixels appear with whatever colour they hold.
    const std::vector<uint8_t> pixels = Bytes(*this, 3);
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(Collect, &out, m_Width, m_Height, 3, pixels.data(), quality);
    return out;
}

std::vector<uint8_t> Image::Tga() const
{
    // Start of the 18-byte header: no identification text, no palette, type 2 (uncompressed true
    // colour) and a zero origin. Width and height follow in 2 bytes each, which limits a side to
    // 65535.
    std::vector<uint8_t> out = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    PutLe(out, uint32_t(m_Width), 2);
    PutLe(out, uint32_t(m_Height), 2);
    out.push_back(32);
    out.push_back(0x28); // 8 alpha bits, top-left origin
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x) {
            const Colour& c = At(x, y);
            out.push_back(Byte(c.b));
            out.push_back(Byte(c.g));
            out.push_back(Byte(c.r));
            out.push_back(Byte(c.a));
        }
    return out;
}

std::vector<uint8_t> Image::Bmp() const
{
    // BMP rows are padded to a multiple of 4 bytes. For a width of 5, 15 bytes become (15 + 3) &
    // ~3 = 16, and the loop after each row adds the one missing byte.
    const uint32_t row = (uint32_t(m_Width) * 3 + 3) & ~3u;
    const uint32_t data = row * uint32_t(m_Height);
    std::vector<uint8_t> out = { 'B', 'M' };
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header. The sizes
    // written here must agree with the padded rows below.
    PutLe(out, 54 + data, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(m_Width), 4);
    PutLe(out, uint32_t(m_Height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, data, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // A positive height in the header means that the bottom row is stored first.
    for (int y = m_Height - 1; y >= 0; --y) {
        for (int x = 0; x < m_Width; ++x) {
            const Colour& c = At(x, y);
            out.push_back(Byte(c.b));
            out.push_back(Byte(c.g));
            out.push_back(Byte(c.r));
        }
        for (uint32_t pad = uint32_t(m_Width) * 3; pad < row; ++pad)
            out.push_back(0);
    }
    return out;
}

// The field must have at least one value. A constant field becomes all zeros, because the lower
// bound on the span prevents a division by zero.
void Field::Normalise()
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // The minimum is copied because `lo` points into `v`, which the loop overwrites.
    const float a = *lo, span = std::max(*hi - *lo, 1e-6f);
    for (float& x : v)
        x = (x - a) / span;
}

// Each octave doubles the lattice and scales its amplitude by `persistence`. The sum is stretched
// to 0..1 at the end, so adding octaves changes the detail but not the range. The cell counts must
// be above zero.
Field PeriodicNoise(int width, int height, int cellsX, int cellsY, int octaves, uint64_t seed, float persistence)
{
    Field f(width, height);
    float amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        const int cx = cellsX << o, cy = cellsY << o;
        // Every octave has its own random sequence, so its lattice depends only on the seed, the
        // octave and the cell counts, not on how many octaves follow.
        Rng rng(seed * 131 + uint64_t(o) * 7919 + 1);
        std::vector<float> lattice(size_t(cx) * size_t(cy));
        for (float& l : lattice)
            l = float(rng.Unit());
        for (int y = 0; y < height; ++y) {
            const float gy = float(y) * float(cy) / float(height);
            const int iy = int(gy);
            float ty = gy - float(iy);
            // Smoothstep easing flattens the slope at the lattice points, where straight
            // interpolation would show creases: 0.25 becomes 0.0625 * 2.5 = 0.156.
            ty = ty * ty * (3.0f - 2.0f * ty);
            for (int x = 0; x < width; ++x) {
                const float gx = float(x) * float(cx) / float(width);
                const int ix = int(gx);
                float tx = gx - float(ix);
                tx = tx * tx * (3.0f - 2.0f * tx);
                // The remainder makes the cell after the last one use the first lattice value
                // again, and this is what lets opposite edges tile.
                auto l = [&](int a, int b) { return lattice[size_t(b % cy) * size_t(cx) + size_t(a % cx)]; };
                const float top = l(ix, iy) + (l(ix + 1, iy) - l(ix, iy)) * tx;
                const float bottom = l(ix, iy + 1) + (l(ix + 1, iy + 1) - l(ix, iy + 1)) * tx;
                f.At(x, y) += amplitude * (top + (bottom - top) * ty);
            }
        }
        amplitude *= persistence;
    }
    f.Normalise();
    return f;
}

// Replaces whatever `f1` and `f2` held. `id` is stored by rows and holds indices into the jittered
// grid, also counted by rows.
void PeriodicWorley(int width, int height, int count, uint64_t seed, Field& f1, Field& f2, std::vector<int>* id)
{
    Rng rng(seed);
    // Feature points jittered on a grid, so that a lookup only needs the neighbouring cells.
    const int grid = std::max(1, int(std::lround(std::sqrt(double(count)))));
    const float cw = float(width) / float(grid), ch = float(height) / float(grid);
    std::vector<float> px(size_t(grid) * size_t(grid)), py(px.size());
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i) {
            px[size_t(j * grid + i)] = (float(i) + float(rng.Range(0.1, 0.9))) * cw;
            py[size_t(j * grid + i)] = (float(j) + float(rng.Range(0.1, 0.9))) * ch;
        }
    f1 = Field(width, height);
    f2 = Field(width, height);
    if (id)
        id->assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int gi = int(float(x) / cw), gj = int(float(y) / ch);
            float d1 = 1e30f, d2 = 1e30f;
            int best = 0;
            // Two rings of cells are searched, not one. With square cells and this jitter, a point
            // in the pixel's own cell can be 1.27 cells away, while one two columns off can be as
            // near as 1.1.
            for (int dj = -2; dj <= 2; ++dj)
                for (int di = -2; di <= 2; ++di) {
                    int i = gi + di, j = gj + dj;
                    float ox = 0, oy = 0;
                    // A cell past an edge borrows the point from the opposite side, shifted by a
                    // whole image, so distances run on across the seam.
                    if (i < 0) { i += grid; ox = -float(width); }
                    if (i >= grid) { i -= grid; ox = float(width); }
                    if (j < 0) { j += grid; oy = -float(height); }
                    if (j >= grid) { j -= grid; oy = float(height); }
                    const size_t k = size_t(j * grid + i);
                    const float d = std::hypot(px[k] + ox - (float(x) + 0.5f), py[k] + oy - (float(y) + 0.5f));
                    if (d < d1) {
                        // The old nearest distance moves down to second place before it is
                        // overwritten, which keeps d1 <= d2.
                        d2 = d1;
                        d1 = d;
                        best = int(k);
                    } else if (d < d2) {
                        d2 = d;
                    }
                }
            f1.At(x, y) = d1;
            f2.At(x, y) = d2;
            if (id)
                (*id)[size_t(y) * size_t(width) + size_t(x)] = best;
        }
}

// Slopes are central differences through the wrapping At, so the normals of a tileable height
// field tile too. A rise of 0.1 per pixel in x at strength 10 gives (-1, 0, 1), normalised to
// (-0.707, 0, 0.707) and stored as about (0.146, 0.5, 0.854). Flat ground gives (0.5, 0.5, 1).
// Positive y runs down the image.
Image NormalsFromHeight(const Field& h, float strength)
{
    Image out(h.width, h.height);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
            const float dx = (h.At(x + 1, y) - h.At(x - 1, y)) * 0.5f;
            const float dy = (h.At(x, y + 1) - h.At(x, y - 1)) * 0.5f;
            float nx = -dx * strength, ny = -dy * strength, nz = 1.0f;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len;
            ny /= len;
            nz /= len;
            out.At(x, y) = { nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, nz * 0.5f + 0.5f, 1.0f };
        }
    return out;
}

// ---- Text through FreeType ----

namespace {

// Opens the font on first use and keeps it for later calls. The statics are not guarded here;
// callers reach this through Render with g_FontLock held.
FT_Face Face()
{
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    if (face)
        return face;
    if (FT_Init_FreeType(&library))
        throw std::runtime_error("FreeType does not start");
    const char* const candidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    };
    // The first font that opens wins, so the order decides letter shapes and widths on a machine
    // that has several.
    for (const char* path : candidates)
        if (FT_New_Face(library, path, 0, &face) == 0)
            return face;
    throw std::runtime_error("no bold sans font found (fonts-dejavu-core or fonts-liberation2)");
}

// Reads sequences of one to three bytes: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. Four-byte
// sequences, stray continuation bytes and sequences cut off by the end are skipped byte by byte
// and yield no character.
std::vector<uint32_t> Decode(const std::string& s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            out.push_back(((c & 0x1Fu) << 6) | (uint8_t(s[i + 1]) & 0x3Fu));
            i += 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            out.push_back(((c & 0x0Fu) << 12) | ((uint8_t(s[i + 1]) & 0x3Fu) << 6) | (uint8_t(s[i + 2]) & 0x3Fu));
            i += 3;
        } else {
            i += 1;
        }
    }
    return out;
}

// With a null `image` it only moves the pen, so measuring and drawing share the same advances and
// kerning. The caller must hold g_FontLock, because the size and the glyph slot belong to the
// shared face.
float Render(Image* image, const std::string& text, float x, float y, float size, const Colour& c)
{
    FT_Face face = Face();
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(size)));
    float pen = x;
    FT_UInt previous = 0;
    for (uint32_t code : Decode(text)) {
        const FT_UInt glyph = FT_Get_Char_Index(face, code);
        // Kerning needs a known glyph on both sides; index 0 stands for a character the font
        // lacks. FreeType gives these distances in 1/64 pixel.
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k);
            pen += float(k.x) / 64.0f;
        }
        // A glyph that fails to load is left out without moving the pen, and `previous` still
        // names the last glyph that loaded.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot g = face->glyph;
        if (image) {
            // bitmap_top counts upwards from the baseline while image rows count downwards, hence
            // the subtraction. The pen keeps its fraction and only the drawing position is
            // rounded, so rounding errors do not add up along the text.
            const int left = int(std::lround(pen)) + g->bitmap_left, top = int(std::lround(y)) - g->bitmap_top;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    // Rows are stepped by `pitch`, which can be larger than the glyph's width.
                    const float cover = float(g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col]) / 255.0f;
                    image->Blend(left + int(col), top + int(row), c, cover);
                }
        }
        pen += float(g->advance.x) / 64.0f;
        previous = glyph;
    }
    return pen - x;
}

} // namespace

// FreeType's face is shared by the threads that draw pictures.
std::mutex g_FontLock;

// The lock covers both passes. It is not recursive, so code running under it must call Render and
// not DrawText or TextWidth.
float DrawText(Image& image, const std::string& text, float x, float y, float size, const Colour& c, bool shadow)
{
    const std::lock_guard<std::mutex> lock(g_FontLock);
    if (shadow) {
        // The offset grows with the text, from a minimum of one pixel: size 32 gives 2, size 12
        // gives 1. It is not part of the returned width.
        const float o = std::max(1.0f, size / 16.0f);
        Render(&image, text, x + o, y + o, size, { 0, 0, 0, c.a * 0.75f });
    }
    return Render(&image, text, x, y, size, c);
}

float TextWidth(const std::string& text, float size)
{
    const std::lock_guard<std::mutex> lock(g_FontLock);
    return Render(nullptr, text, 0, 0, size, {});
}

} // namespace content
