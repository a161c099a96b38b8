// The textures: level surfaces with their normal maps, prop textures, the creature, sprites, the menu
// frames, the season backdrops and the start and end pictures.
#include <algorithm>
#include <functional>
#include <future>

#include "Generator.h"

namespace content {

namespace {

constexpr float kPi = 3.14159265358979f;

// Eases from 0 at e0 to 1 at e1 and stays flat outside. The edges may be given in falling order,
// which turns the ramp round: Smooth(0.22, 0.1, x) is 1 for x up to 0.1 and 0 from 0.22 on, and
// several masks below use this. Equal edges would divide by zero.
float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Alpha is passed through unscaled, so shading a colour does not change how much it covers.
// Results above 1 are not clamped here.
Colour Scale(const Colour& c, float s) { return { c.r * s, c.g * s, c.b * s, c.a }; }

// A periodic 1-D profile of `length` samples: a sum of sines of whole frequencies.
std::vector<float> Profile(int length, uint64_t seed, int lowest, int octaves, float roughness)
{
    // The result is stretched to run exactly from 0 to 1, so callers can treat it as a fraction of
    // a height. It needs a positive length and at least one octave: a flat sum would leave a span
    // of zero to divide by.
    Rng rng(seed);
    std::vector<float> h(size_t(length), 0.0f);
    float amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        const int frequency = lowest << o;
        for (int k = 0; k < 2; ++k) {
            const float phase = float(rng.Range(0, 2 * kPi));
            // Two neighbouring frequencies per octave: lowest 2 with 5 octaves gives 2 and 3, 4
            // and 5, 8 and 9, 16 and 17, 32 and 33. They must stay whole numbers, or the last
            // sample would no longer lead into the first and the picture would show a seam.
            const int f = frequency + k;
            const float a = amplitude * float(rng.Range(0.6, 1.0));
            for (int x = 0; x < length; ++x)
                h[size_t(x)] += a * std::sin(2.0f * kPi * float(f) * float(x) / float(length) + phase);
        }
        amplitude *= roughness;
    }
    const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
    // lo and hi are iterators into h, so the minimum and the span are copied out before the loop
    // below overwrites the elements they point at.
    const float a = *lo, span = *hi - *lo;
    for (float& v : h)
        v = (v - a) / span;
    return h;
}

// Fills each column from its top (pixel y, fractional) to the bottom, antialiased at the top, with the
// colour `paint(x, y, depth below the top)`.
void Silhouette(Image& image, const std::vector<float>& top, const std::function<Colour(int, int, float)>& paint)
{
    // One entry of `top` is read per column, so the vector must be at least as long as the image
    // is wide.
    for (int x = 0; x < image.Width(); ++x) {
        const float t = top[size_t(x)];
        // The row that holds the fractional top is included, and a top above the image starts at
        // row 0 instead.
        for (int y = std::max(0, int(std::floor(t))); y < image.Height(); ++y) {
            // The share of the pixel below the edge. With a top of 10.25, row 10 gets 0.75 and row
            // 11 onwards gets 1.
            const float cover = std::clamp(float(y) + 1.0f - t, 0.0f, 1.0f);
            // In that first, partly covered row the depth is slightly negative, -0.25 for a top of
            // 10.25, which is why the paint callbacks clamp it before mixing.
            image.Blend(x, y, paint(x, y, float(y) - t), cover);
        }
    }
}

// Clears colour and alpha of the outermost pixels, so a sampler that clamps at the edge repeats
// transparency instead of smearing the sprite outwards. It overwrites whatever was drawn there and
// so belongs after the last drawing call.
void ZeroBorder(Image& image)
{
    for (int i = 0; i < image.Width(); ++i) {
        image.At(i, 0) = { 0, 0, 0, 0 };
        image.At(i, image.Height() - 1) = { 0, 0, 0, 0 };
    }
    for (int i = 0; i < image.Height(); ++i) {
        image.At(0, i) = { 0, 0, 0, 0 };
        image.At(image.Width() - 1, i) = { 0, 0, 0, 0 };
    }
}

// Transparent pixels take the colour of their neighbourhood, so filtering does not pull in black.
void BleedColour(Image& image)
{
    // Works in place: a pixel filled earlier in a pass is already a source for the ones after it.
    // Colour therefore runs far to the right and downwards within one pass, but only one pixel per
    // pass to the left and upwards, which the repeated passes make up for.
    for (int pass = 0; pass < 4; ++pass)
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                Colour& c = image.At(x, y);
                // Alpha is only read here and never changed, so the visible shape stays as drawn.
                // Pixels above the 0.02 limit keep their own colour.
                if (c.a > 0.02f)
                    continue;
                Colour sum {};
                float weight = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= image.Width() || ny >= image.Height())
                            continue;
                        const Colour& n = image.At(nx, ny);
                        // The small constant keeps the total weight above zero when the whole
                        // neighbourhood is transparent. An opaque neighbour weighs 1.001 against
                        // 0.001 for an empty one, so real colour wins about a thousand to one.
                        const float w = n.a + 0.001f;
                        sum.r += n.r * w;
                        sum.g += n.g * w;
                        sum.b += n.b * w;
                        weight += w;
                    }
                c.r = sum.r / weight;
                c.g = sum.g / weight;
                c.b = sum.b / weight;
            }
}

// ---- Level surfaces ----

struct Cobbles {
    // `edge` is the gap between the two Worley distances, near 0 where two cells meet and growing
    // towards a cell's middle. `id` holds the cell number of pixel (x, y) at y * size + x.
    Field edge, height;
    std::vector<int> id;
};

// Builds the cell layout that both the stone colours and the stone normals are drawn from. Sharing
// one result is what keeps the mortar lines of the two pictures on the same pixels.
Cobbles MakeCobbles(int size, int count, uint64_t seed)
{
    Cobbles c;
    Field f1, f2;
    PeriodicWorley(size, size, count, seed, f1, f2, &c.id);
    c.edge = Field(size, size);
    c.height = Field(size, size);
    const Field grain = PeriodicNoise(size, size, 16, 16, 4, seed + 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float e = f2.At(x, y) - f1.At(x, y);
            c.edge.At(x, y) = e;
            // Flat in the joint up to a gap of 1, then rising to a full dome at 16.
            const float dome = Smooth(1.0f, 16.0f, e);
            // The square root makes the sides steep and the top broad: at a gap of 8.5 the dome is
            // 0.5, but the height is already about 0.64 before the grain is added.
            c.height.At(x, y) = std::sqrt(dome) * 0.9f + 0.12f * grain.At(x, y);
        }
    return c;
}

void StoneTextures(const std::string& root)
{
    const int n = 512;
    // The 64 cells here must match the 64 entries of the shade and warm tables, which are indexed
    // by cell number.
    const Cobbles c = MakeCobbles(n, 64, 101);
    const Field grain = PeriodicNoise(n, n, 32, 32, 3, 102);
    const Field blotch = PeriodicNoise(n, n, 4, 4, 4, 103);
    Image albedo(n, n);
    Rng rng(104);
    std::vector<float> shade(64), warm(64);
    for (size_t i = 0; i < 64; ++i) {
        shade[i] = float(rng.Range(0.85, 1.15));
        warm[i] = float(rng.Range(-0.04, 0.05));
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int id = c.id[size_t(y * n + x)];
            const float s = shade[size_t(id)] * (0.88f + 0.24f * blotch.At(x, y)) * (0.9f + 0.2f * grain.At(x, y));
            const float w = warm[size_t(id)];
            // Warmth is added to red and taken from blue, so a stone changes hue while its
            // brightness comes from s. A warm value of 0.05 gives 0.55, 0.46, 0.35 before shading.
            Colour stone { (0.50f + w) * s, (0.46f) * s, (0.40f - w) * s, 1 };
            // Full mortar up to a gap of 1.5, none from 5 on. The narrow range keeps the joints
            // thin compared with the dome, which needs a gap of 16.
            const float mortar = 1.0f - Smooth(1.5f, 5.0f, c.edge.At(x, y));
            const Colour dark { 0.16f, 0.15f, 0.13f, 1 };
            Colour col = Mix(stone, dark, mortar * 0.85f);
            // Lighter worn tops.
            col = Scale(col, 0.74f + 0.12f * c.height.At(x, y));
            albedo.At(x, y) = col;
        }
    WriteFile(root, "data/StoneAlbedo.png", albedo.Png(false));
    WriteFile(root, "data/StonesNormal.png", NormalsFromHeight(c.height, 9.0f).Png(false));

    // The arch's carved stone: the same cells, paler, with moss in the hollows, so it fits the normal map.
    const Field moss = PeriodicNoise(n, n, 8, 8, 4, 105);
    // Drawn at the full 512 because the cell data has that size, and halved only when finished.
    Image arch(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int id = c.id[size_t(y * n + x)];
            const float s = shade[size_t(id)] * (0.9f + 0.2f * grain.At(x, y));
            Colour stone { 0.62f * s, 0.58f * s, 0.5f * s, 1 };
            const float mortar = 1.0f - Smooth(1.5f, 5.0f, c.edge.At(x, y));
            stone = Mix(stone, { 0.2f, 0.2f, 0.16f, 1 }, mortar * 0.8f);
            // Low spots lower the bar for moss. At height 0 the noise needs only 0.15 to start and
            // 0.4 for full growth; at height 1 it needs 0.5 and 0.75.
            const float m = Smooth(0.5f, 0.75f, moss.At(x, y) + 0.35f * (1.0f - c.height.At(x, y)));
            arch.At(x, y) = Mix(stone, { 0.24f, 0.38f, 0.12f, 1 }, m * 0.85f);
        }
    Image arch256 = arch.Half();
    WriteFile(root, "data/ArchAlbedo.png", arch256.Png(false));
}

void SmoothTextures(const std::string& root)
{
    const int n = 512;
    const Field warp = PeriodicNoise(n, n, 4, 4, 5, 201);
    const Field broad = PeriodicNoise(n, n, 2, 2, 3, 202);
    const Field fine = PeriodicNoise(n, n, 16, 16, 3, 203);
    Image albedo(n, n);
    Field height(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = float(x) / float(n), v = float(y) / float(n);
            // The phase makes 2 whole turns across the width and 1 down the height, so the veins
            // meet at the borders. Only whole factors of u and v keep that; the warp bends the
            // lines and is periodic itself.
            const float a = 2.0f * kPi * (2.0f * u + 1.0f * v) + 7.0f * warp.At(x, y);
            // Peaks where the sine crosses zero, and the power thins the peak to a line: at a sine
            // of 0.5 the vein is down to about 0.016. The second set uses the power 12 and comes
            // out finer still.
            const float vein = std::pow(1.0f - std::fabs(std::sin(a)), 6.0f);
            // The same warp is read at an offset so the two vein sets bend differently. x reaches
            // 681 and y 613 here, so this line depends on Field::At taking coordinates beyond the
            // field's size.
            const float b = 2.0f * kPi * (1.0f * u - 3.0f * v) + 9.0f * warp.At(x + n / 3, y + n / 5);
            const float vein2 = std::pow(1.0f - std::fabs(std::sin(b)), 12.0f);
            Colour base = Mix(Rgb(0x5C6A7E), Rgb(0x7E8A9A), broad.At(x, y));
            // The two weights add up to 1 at most, so the crossing of two full veins just reaches
            // the vein colour.
            base = Mix(base, Rgb(0xD8DEE8), vein * 0.6f + vein2 * 0.4f);
            base = Scale(base, 0.95f + 0.08f * fine.At(x, y));
            albedo.At(x, y) = base;
            // The veins are left out of the height: they are colour within the rock and leave no
            // groove in the normal map.
            height.At(x, y) = broad.At(x, y) + 0.05f * fine.At(x, y);
        }
    WriteFile(root, "data/SmoothRocksAlbedo.png", albedo.Png(false));
    WriteFile(root, "data/SmoothRocksNormal.png", NormalsFromHeight(height, 40.0f).Png(false));
}

void HurtTextures(const std::string& root)
{
    const int n = 512;
    Field f1, f2;
    std::vector<int> id;
    // The cell count has to agree with the 100 entries of `tint` below.
    PeriodicWorley(n, n, 100, 301, f1, f2, &id);
    const Field glow = PeriodicNoise(n, n, 8, 8, 4, 302);
    Rng rng(303);
    std::vector<float> tint(100);
    for (float& t : tint)
        t = float(rng.Range(0.0, 1.0));
    Image albedo(n, n);
    Field height(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float e = f2.At(x, y) - f1.At(x, y);
            // The ramp takes a gap of 26 to finish, so the cells rise as points rather than as the
            // flat-topped domes of the cobbles. The same value drives the height and the colour,
            // which keeps the hot tips on the peaks.
            const float spike = Smooth(0.0f, 26.0f, e);
            height.At(x, y) = spike;
            const float t = tint[size_t(id[size_t(y * n + x)])];
            Colour c = Mix(Rgb(0x5A0E08), Rgb(0xC8400E), spike * (0.6f + 0.4f * t));
            c = Mix(c, Rgb(0xF07A20), std::pow(spike, 4.0f) * 0.6f);
            // The opposite of the spike: full where cells meet, gone at a gap of 3.5. It is mixed
            // in last, so the glowing crack covers the dark base colour that the low ground would
            // otherwise have.
            const float crack = 1.0f - Smooth(0.5f, 3.5f, e);
            c = Mix(c, Mix(Rgb(0xFFB030), Rgb(0xFFF0A0), glow.At(x, y)), crack);
            albedo.At(x, y) = c;
        }
    WriteFile(root, "data/HurtAlbedo.png", albedo.Png(false));
    WriteFile(root, "data/HurtNormal.png", NormalsFromHeight(height, 14.0f).Png(false));
}

// The normals are written directly instead of being derived from a height field. Each cell gets
// one fixed tilt, so it lights up as a flat facet with a sudden change at its border.
void GemTextures(const std::string& root)
{
    const int n = 256;
    Field f1, f2;
    std::vector<int> id;
    PeriodicWorley(n, n, 36, 401, f1, f2, &id);
    Rng rng(402);
    std::vector<float> nx(36), ny(36), shade(36);
    // The two tilts and the shade are drawn in turn for a cell, from one generator; another draw
    // added in this loop would alter the cells that follow.
    for (size_t i = 0; i < 36; ++i) {
        nx[i] = float(rng.Range(-0.45, 0.45));
        ny[i] = float(rng.Range(-0.45, 0.45));
        shade[i] = float(rng.Range(0.75, 1.15));
    }
    const Field cloud = PeriodicNoise(n, n, 4, 4, 4, 403);
    Image albedo(n, n), normals(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const size_t k = size_t(id[size_t(y * n + x)]);
            const float e = f2.At(x, y) - f1.At(x, y);
            const float edge = 1.0f - Smooth(0.5f, 3.0f, e);
            Colour c = Scale(Mix(Rgb(0x1F8FA8), Rgb(0x5FE0F0), cloud.At(x, y)), shade[k]);
            c = Mix(c, Rgb(0xE8FFFF), edge * 0.85f);
            albedo.At(x, y) = c;
            // The tilt fades to nothing on the pale edge lines, where the normal ends up pointing
            // straight out.
            float ax = nx[k] * (1.0f - edge), ay = ny[k] * (1.0f - edge);
            const float len = std::sqrt(ax * ax + ay * ay + 1.0f);
            // The vector (ax, ay, 1) is brought to unit length and packed from -1..1 into 0..1. A
            // tilt of 0.45 in x alone has length 1.097 and is stored as about 0.71, 0.5, 0.96.
            normals.At(x, y) = { ax / len * 0.5f + 0.5f, ay / len * 0.5f + 0.5f, 1.0f / len * 0.5f + 0.5f, 1 };
        }
    WriteFile(root, "data/GemAlbedo.png", albedo.Png(false));
    WriteFile(root, "data/GemNormal.png", normals.Png(false));
}

// ---- The creature and the sprites ----

void CreatureTextures(const std::string& root)
{
    // One picture serves two parts: rows 0 to 95 are the body and rows 96 to 127 the legs. The
    // split is written into both loops and their divisors, so it has to be changed in all of them
    // together.
    const int n = 128;
    Image t(n, n);
    const Field speckle = PeriodicNoise(n, n, 16, 16, 3, 501);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < n; ++x) {
            const float v = float(y) / 96.0f; // 0 top .. 1 bottom of the body
            const float u = float(x) / float(n);
            const float light = 1.15f - 0.55f * v;
            Colour c = Mix(Rgb(0x4A2C48), Rgb(0x2E1B2C), v);
            // Belly.
            c = Mix(c, Rgb(0x9A7A8C), Smooth(0.68f, 0.9f, v));
            // Back stripes (the back is at u 0 and 1).
            const float back = Smooth(0.22f, 0.1f, std::min(u, 1.0f - u));
            // The sine gives about four bands down the body. The other two ramps switch them on
            // between v 0.15 and 0.25 and off between 0.55 and 0.7, before the belly colour begins
            // at 0.68 to take over fully.
            const float stripe = Smooth(0.55f, 0.85f, std::sin(v * 26.0f) * 0.5f + 0.5f) * Smooth(0.15f, 0.25f, v) * Smooth(0.7f, 0.55f, v);
            c = Mix(c, Rgb(0xB98AA8), back * stripe * 0.8f);
            // Shading comes after the belly and stripes so they darken with the rest, from 1.15 at
            // the top to about 0.6 at the bottom. The eyes and mouth are drawn later and keep
            // their plain colours.
            c = Scale(c, light * (0.9f + 0.2f * speckle.At(x, y)));
            t.At(x, y) = c;
        }
    // The eyes face +z, which is the middle of the texture's width.
    for (float side : { -1.0f, 1.0f }) {
        // The eyes land at x 55 and 73. Their discs are stacked from back to front: dark rim,
        // white, pupil, highlight, so the order of the four calls matters.
        const float ex = 64.0f + side * 9.0f, ey = 36.0f;
        t.Disc(ex, ey, 7.5f, Rgb(0x140A10));
        t.Disc(ex, ey, 6.5f, Rgb(0xF4F4EC));
        // The pupil moves outwards with `side`, while the highlight below is shifted the same way
        // in both eyes, as from a single light.
        t.Disc(ex + side * 0.8f, ey + 1.2f, 3.4f, Rgb(0x1A1020));
        t.Disc(ex - 1.5f, ey - 1.5f, 1.3f, Rgb(0xFFFFFF));
    }
    // A small smile below.
    for (int i = 0; i < 9; ++i) {
        const float a = float(i) / 8.0f;
        // Nine overlapping dots run from x 59 to 69. y grows downwards, so adding the sine puts
        // the middle 2 pixels lower than the ends and the mouth curves up.
        t.Disc(59.0f + 10.0f * a, 49.0f + 2.0f * std::sin(a * kPi), 0.8f, Rgb(0x1A0E16));
    }
    // Legs: dark with lighter joints.
    for (int y = 96; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float v = float(y - 96) / 32.0f;
            Colour c = Mix(Rgb(0x3A2436), Rgb(0x1E121C), v);
            // A falling ramp around the middle of the leg strip: full at row 112 and gone about 4
            // rows to either side.
            const float joint = Smooth(0.12f, 0.0f, std::fabs(v - 0.5f));
            c = Mix(c, Rgb(0x8A6A80), joint * 0.7f);
            t.At(x, y) = Scale(c, 0.9f + 0.2f * speckle.At(x, y));
        }
    WriteFile(root, "data/TarvikAlbedo.jpg", t.Jpeg(95));
    // The second file is the finished picture at half size, so anything painted later than this
    // line would be missing from it.
    Image small = t.Half();
    WriteFile(root, "data/tarvik.tga", small.Tga());
}

void SpriteTextures(const std::string& root)
{
    // The wire: a silver centre strand and two faint side strands.
    {
        Image web(32, 32, { 0.8f, 0.85f, 0.9f, 0 });
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float px = float(x) + 0.5f;
                // A bell curve across the width, measured from pixel centres. Column 15 lies at
                // 15.5 and gets about 0.91. Nothing in the strand depends on y, so the picture can
                // be repeated along the wire without a visible joint.
                const float centre = std::exp(-std::pow((px - 16.0f) / 1.6f, 2.0f));
                // The side strands sit 6.5 pixels to the left and right of the centre line at 16,
                // which keeps the wire symmetrical.
                const float sides = std::exp(-std::pow((px - 9.5f) / 1.0f, 2.0f)) + std::exp(-std::pow((px - 22.5f) / 1.0f, 2.0f));
                const float a = std::clamp(0.9f * centre + 0.35f * sides, 0.0f, 1.0f);
                const float bright = 0.75f + 0.25f * centre;
                web.At(x, y) = { 0.85f * bright + 0.15f, 0.88f * bright + 0.12f, 0.95f, a };
            }
        WriteFile(root, "data/TarvikWeb.png", web.Png(true));
    }
    // The fly: a golden firefly with a soft halo.
    {
        Image fly(64, 64, { 1.0f, 0.85f, 0.3f, 0 });
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float d = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 34.0f);
                // Subtracting the curve's value at distance 30 makes the halo reach exactly zero
                // there instead of stopping at a faint step. The centre at y 34 is 30 pixels from
                // the bottom edge, so the glow ends inside the sprite.
                const float halo = std::max(0.0f, std::exp(-d * d / 180.0f) - std::exp(-900.0f / 180.0f));
                // The colour is the same in all pixels and only alpha follows the halo, so
                // filtering at the faint rim still finds gold.
                fly.At(x, y) = { 1.0f, 0.86f, 0.35f, 0.55f * halo };
            }
        // Wings and their veins come first; the abdomen, head, eyes and feelers are painted over
        // the place where the wings join.
        fly.Polygon({ 30, 26, 12, 12, 8, 20, 14, 28, 29, 30 }, { 0.85f, 0.93f, 1.0f, 0.55f });
        fly.Polygon({ 34, 26, 52, 12, 56, 20, 50, 28, 35, 30 }, { 0.85f, 0.93f, 1.0f, 0.55f });
        fly.Line(31, 26, 11, 15, 0.8f, { 1, 1, 1, 0.5f });
        fly.Line(33, 26, 53, 15, 0.8f, { 1, 1, 1, 0.5f });
        fly.Disc(32, 40, 7.0f, Rgb(0xFFD23A));
        fly.Disc(32, 40, 4.5f, Rgb(0xFFF6B0));
        fly.Disc(32, 29, 5.0f, Rgb(0x3A2A1A));
        fly.Disc(32, 22, 3.8f, Rgb(0x2A1E14));
        fly.Disc(30.3f, 21.0f, 1.2f, Rgb(0xE8E0D0));
        fly.Disc(33.7f, 21.0f, 1.2f, Rgb(0xE8E0D0));
        fly.Line(30, 19, 25, 12, 0.9f, Rgb(0x2A1E14));
        fly.Line(34, 19, 39, 12, 0.9f, Rgb(0x2A1E14));
        ZeroBorder(fly);
        WriteFile(root, "data/Fly.png", fly.Png(true));
    }
    // Health: a heart in each quarter; the top-left one is the one shown.
    {
        Image health(128, 128, { 0.5f, 0.05f, 0.08f, 0 });
        // Traces a closed heart curve twice, the outer one 12% larger. The dark outer shape is
        // filled first and the inner one on top, which leaves the difference as an outline.
        // outlineOnly drops just the two shine discs; the fill is drawn either way.
        auto heart = [&](float cx, float cy, float s, const Colour& fill, const Colour& shine, bool outlineOnly) {
            std::vector<float> outer, inner;
            for (int i = 0; i < 96; ++i) {
                const float t = 2.0f * kPi * float(i) / 96.0f;
                const float hx = 16.0f * std::pow(std::sin(t), 3.0f);
                // The curve runs from -17 at the point to positive values at the lobes, with y
                // upwards, hence the subtraction from cy below. At scale 1.55 the outline spans
                // about 28 pixels to each side and ends near row 61.5, so it stays within its
                // quarter of 64.
                const float hy = 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
                outer.push_back(cx + hx * s * 1.12f);
                outer.push_back(cy - hy * s * 1.12f - 1.0f);
                inner.push_back(cx + hx * s);
                inner.push_back(cy - hy * s - 1.0f);
            }
            health.Polygon(outer, Rgb(0x2A0608));
            health.Polygon(inner, fill);
            if (!outlineOnly) {
                health.Disc(cx - 8.0f * s * 1.2f, cy - 7.0f * s * 1.2f, 4.0f * s * 1.1f, shine);
                health.Disc(cx - 5.0f * s * 1.2f, cy - 10.0f * s * 1.2f, 1.6f * s * 1.1f, { 1, 1, 1, 0.9f });
            }
        };
        heart(32, 33, 1.55f, Rgb(0xE0202E), { 1.0f, 0.7f, 0.72f, 0.8f }, false);
        heart(96, 33, 1.55f, Rgb(0x4A2A2E), {}, true);
        heart(32, 97, 1.55f, Rgb(0xF0B020), { 1.0f, 0.95f, 0.7f, 0.8f }, false);
        heart(96, 97, 1.3f, Rgb(0xE0202E), { 1.0f, 0.7f, 0.72f, 0.8f }, false);
        // Comes after all four hearts, because it takes the colours for the transparent
        // surroundings from what is drawn by then.
        BleedColour(health);
        WriteFile(root, "data/health.png", health.Png(true));
    }
    // The cursor: a ring with a centre dot and four ticks, white outlined in dark.
    {
        Image cursor(32, 32, { 1, 1, 1, 0 });
        // Everything is drawn twice. The dark pass uses lines of width 3.6 and a dot of radius
        // 2.5, the white pass 1.6 and 1.5, so 1 pixel of dark remains visible on either side.
        for (int pass = 0; pass < 2; ++pass) {
            const Colour c = pass ? Colour { 1, 1, 1, 1 } : Colour { 0.05f, 0.05f, 0.08f, 0.9f };
            const float grow = pass ? 0.0f : 2.0f;
            for (int i = 0; i < 48; ++i) {
                // The ring is made of 48 short chords; the last one ends at a full turn and closes
                // it.
                const float a0 = 2 * kPi * float(i) / 48.0f, a1 = 2 * kPi * float(i + 1) / 48.0f;
                cursor.Line(16 + 9 * std::cos(a0), 16 + 9 * std::sin(a0), 16 + 9 * std::cos(a1), 16 + 9 * std::sin(a1), 1.6f + grow, c);
            }
            cursor.Line(16, 2.5f, 16, 6, 1.6f + grow, c);
            cursor.Line(16, 26, 16, 29.5f, 1.6f + grow, c);
            cursor.Line(2.5f, 16, 6, 16, 1.6f + grow, c);
            cursor.Line(26, 16, 29.5f, 16, 1.6f + grow, c);
            cursor.Disc(16, 16, 1.5f + grow * 0.5f, c);
        }
        ZeroBorder(cursor);
        WriteFile(root, "data/cursor.png", cursor.Png(true));
    }
}

void MenuTexture(const std::string& root)
{
    Image menu(256, 256);
    // The grain has the size of one quarter and is read with the quarter's own x and y, so all
    // four share the same pattern.
    const Field grain = PeriodicNoise(128, 128, 16, 16, 3, 601);
    struct Quarter {
        // ox and oy are the quarter's top-left corner in the 256 by 256 picture; the loops below
        // work in local coordinates from 0 to 127.
        int ox, oy;
        uint32_t top, bottom, light, shadow;
        bool inset;
    };
    const Quarter quarters[4] = {
        { 0, 0, 0x4A5620, 0x2C3412, 0x8A9A50, 0x1A200A, false },   // panels and buttons
        { 128, 0, 0x6A2418, 0x4A160E, 0xA85A48, 0x2A0A06, false }, // close button and text fields
        { 0, 128, 0x1E2410, 0x262E14, 0x141808, 0x3E4824, true },  // window inner area
        { 128, 128, 0x6A5A1E, 0x4E4014, 0xA89448, 0x2A220A, false }, // list selection
    };
    for (const Quarter& q : quarters)
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                // Dividing by 127 rather than 128 lets the last row reach the bottom colour
                // exactly.
                Colour c = Mix(Rgb(q.top), Rgb(q.bottom), float(y) / 127.0f);
                c = Scale(c, 0.95f + 0.1f * grain.At(x, y));
                // Distance to the nearest side, 0 on the outermost texels. It is what makes the
                // rim equally wide on all four sides.
                const int edge = std::min(std::min(x, y), std::min(127 - x, 127 - y));
                if (edge < 4) {
                    // Light on the top and left, shadow on the bottom and right; a uniform 2-texel rim.
                    const bool lit = (x < 4 && x <= y && x <= 127 - y) || (y < 4 && y < x && y <= 127 - x) ? true : false;
                    // `lit` splits the rim along the corner diagonals: texel (1, 60) on the left
                    // and (60, 1) on the top count as lit, (126, 60) on the right does not. In the
                    // corner, (1, 126) is still lit and (2, 126) is not, which gives a mitred
                    // joint.
                    c = Rgb(lit != q.inset ? q.light : q.shadow);
                    // The outer two texels keep the pure rim colour; the inner two are mixed with
                    // 35% of the face colour to soften the step.
                    if (edge >= 2)
                        c = Mix(c, Rgb(q.top), 0.35f);
                }
                menu.At(q.ox + x, q.oy + y) = c;
            }
    WriteFile(root, "data/MenuTex.bmp", menu.Bmp());
}

// ---- Backdrops ----

struct Season {
    const char* name;
    uint32_t skyTop, skyHorizon, farHills, midTop, midBottom;
    uint64_t seed;
};

void CloudLayer(Image& sky, uint64_t seed, const Colour& colour, float amount, float top, float bottom)
{
    const Field clouds = PeriodicNoise(sky.Width(), sky.Height(), 6, 3, 5, seed, 0.55f);
    for (int y = 0; y < sky.Height(); ++y) {
        const float v = float(y) / float(sky.Height());
        // Limits the clouds to a strip with soft borders 0.2 high. With top 0.05 and bottom 0.5
        // they are at full strength from 0.15 to 0.4 of the height and gone from 0.6 down.
        const float band = Smooth(top - 0.1f, top + 0.1f, v) * Smooth(bottom + 0.1f, bottom - 0.1f, v);
        for (int x = 0; x < sky.Width(); ++x) {
            // `amount` lowers the noise level at which clouds start: 0.42 begins at 0.58 and is
            // solid at 0.83. The 0.85 below lets some sky through even the thickest part.
            const float c = Smooth(1.0f - amount, 1.0f - amount + 0.25f, clouds.At(x, y)) * band;
            sky.At(x, y) = Mix(sky.At(x, y), colour, c * 0.85f);
        }
    }
}

Image Sky(uint32_t top, uint32_t horizon, int w, int h)
{
    Image sky(w, h);
    // The power 1.3 holds the top colour a little longer: halfway down the mix is about 0.41
    // instead of 0.5. The image must have at least 2 rows, as the height less one is the divisor.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sky.At(x, y) = Mix(Rgb(top), Rgb(horizon), std::pow(float(y) / float(h - 1), 1.3f));
    return sky;
}

void Glow(Image& image, float cx, float cy, float radius, const Colour& c, float strength)
{
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            float dx = std::fabs(float(x) - cx);
            // The distance goes round the left and right borders, so a glow near one side
            // continues on the other and the backdrop still tiles. At width 1024 with the centre
            // at 1000, column 10 is 34 away, not 990. Up and down there is no wrap.
            dx = std::min(dx, float(image.Width()) - dx);
            const float d = std::hypot(dx, float(y) - cy);
            // `radius` is where the glow has fallen to about 37% of its strength, not where it
            // ends; the whole image is visited.
            const float g = strength * std::exp(-d * d / (radius * radius));
            Colour& p = image.At(x, y);
            p = Mix(p, c, std::min(g, 1.0f));
        }
}

void Hills(Image& image, uint64_t seed, float base, float height, int lowest, uint32_t top, uint32_t bottom, float haze)
{
    const std::vector<float> profile = Profile(image.Width(), seed, lowest, 5, 0.5f);
    std::vector<float> tops(profile.size());
    // Turns the 0..1 profile into pixel rows, with a larger value giving a smaller y and so a
    // higher hill. In an image 512 high, base 0.74 and height 0.16 put the skyline between rows
    // 379 and 297.
    for (size_t i = 0; i < profile.size(); ++i)
        tops[i] = float(image.Height()) * (base - height * profile[i]);
    const Field n = PeriodicNoise(image.Width(), image.Height(), 16, 8, 3, seed + 9);
    Silhouette(image, tops, [&](int x, int y, float depth) {
        // The colour changes over the first 35% of the image height below the skyline, about 179
        // pixels of 512, and is constant beneath that.
        Colour c = Mix(Rgb(top), Rgb(bottom), std::clamp(depth / (float(image.Height()) * 0.35f), 0.0f, 1.0f));
        c = Scale(c, 0.94f + 0.12f * n.At(x, y));
        c.a = 1.0f;
        (void)haze;
        return c;
    });
}

// Round-crowned trees standing on a profile.
void BroadTrees(Image& image, Rng& rng, const std::vector<float>& ground, int count, float size, uint32_t trunk,
                std::vector<uint32_t> crowns, uint32_t highlight)
{
    // The random numbers come from the caller's generator, so adding or removing a draw in this
    // loop also moves everything the caller places afterwards.
    for (int i = 0; i < count; ++i) {
        const float x = float(rng.Range(0, image.Width()));
        // The remainder guards the index, since a position just under the width can round up to it
        // as a float. The foot is set 4 pixels into the ground, to be hidden by the FillBelow call
        // that follows the trees.
        const float gy = ground[size_t(int(x) % image.Width())] + 4.0f;
        const float s = size * float(rng.Range(0.7, 1.2));
        const float top = gy - s * 2.2f;
        image.Line(x, gy, x, top + s * 0.4f, s * 0.22f, Rgb(trunk), true);
        image.Line(x, gy - s * 0.9f, x + s * 0.5f, gy - s * 1.5f, s * 0.1f, Rgb(trunk), true);
        // One crown colour is picked per tree, so the list must not be empty.
        const Colour crown = Rgb(crowns[size_t(rng.Int(int(crowns.size())))]);
        for (int k = 0; k < 7; ++k) {
            const float cx = x + float(rng.Range(-0.7, 0.7)) * s, cy = top + float(rng.Range(-0.3, 0.5)) * s;
            const float r = s * float(rng.Range(0.45, 0.75));
            // Every puff is followed at once by its lighter spot at the upper left. Later puffs
            // then cover some earlier spots, which gives the crown depth instead of a layer of
            // dots on top.
            image.Disc(cx, cy, r, crown, true, 1.2f);
            image.Disc(cx - r * 0.25f, cy - r * 0.3f, r * 0.5f, Mix(crown, Rgb(highlight), 0.45f), true, 1.5f);
        }
    }
}

void Pines(Image& image, Rng& rng, const std::vector<float>& ground, int count, float size, uint32_t dark, uint32_t snow)
{
    for (int i = 0; i < count; ++i) {
        const float x = float(rng.Range(0, image.Width()));
        const float gy = ground[size_t(int(x) % image.Width())] + 5.0f;
        const float s = size * float(rng.Range(0.6, 1.25));
        image.Line(x, gy, x, gy - s * 0.5f, s * 0.12f, Rgb(0x2A1E16), true);
        for (int k = 0; k < 4; ++k) {
            // Four tiers, each narrower than the one below: half-widths 0.55, 0.44, 0.33 and 0.22
            // of s. They start 0.5 s apart but are 0.75 s tall, so neighbours overlap by 0.25 s
            // and the tree ends 2.5 s above its foot.
            const float w = s * (0.55f - 0.11f * float(k)), y0 = gy - s * (0.25f + 0.5f * float(k)), y1 = y0 - s * 0.75f;
            image.Polygon({ x - w, y0, x, y1, x + w, y0 }, Rgb(dark), true);
            // A snow colour of 0 means bare trees, as in the autumn scene, so pure black cannot be
            // chosen as the snow colour.
            if (snow)
                image.Polygon({ x - w * 0.8f, y0 - s * 0.05f, x - w * 0.2f, y0 - s * 0.22f, x, y1 + s * 0.1f, x + w * 0.3f, y0 - s * 0.25f,
                                x + w * 0.85f, y0 - s * 0.06f, x, y0 - s * 0.14f },
                              Rgb(snow, 0.9f), true);
        }
    }
}

std::vector<float> GroundLine(int w, int h, uint64_t seed, float base, float height, int lowest)
{
    // Follows the same rule as Hills but hands the rows back, so that trees, fruit or grass can be
    // placed on exactly the line that FillBelow later fills. For h 512, base 0.72 and height 0.14
    // the rows lie between 369 and 297.
    const std::vector<float> p = Profile(w, seed, lowest, 4, 0.45f);
    std::vector<float> g(p.size());
    for (size_t i = 0; i < p.size(); ++i)
        g[i] = float(h) * (base - height * p[i]);
    return g;
}

void FillBelow(Image& image, const std::vector<float>& ground, uint32_t top, uint32_t bottom, uint64_t seed)
{
    const Field n = PeriodicNoise(image.Width(), image.Height(), 32, 16, 3, seed);
    Silhouette(image, ground, [&](int x, int y, float depth) {
        // The fade is a fixed 120 pixels deep whatever the image height, unlike the one in Hills.
        // The clamp also takes care of the slightly negative depth in the edge row.
        Colour c = Mix(Rgb(top), Rgb(bottom), std::clamp(depth / 120.0f, 0.0f, 1.0f));
        return Scale(c, 0.92f + 0.16f * n.At(x, y));
    });
}

// Particles that tile in both directions: leaves or snowflakes.
void Leaves(Image& image, Rng& rng, int count, const std::vector<uint32_t>& colours)
{
    // Position, size, angle and colour of a leaf are drawn in this order from the caller's
    // generator. `colours` needs at least one entry.
    for (int i = 0; i < count; ++i) {
        const float x = float(rng.Range(0, image.Width())), y = float(rng.Range(0, image.Height()));
        const float s = float(rng.Range(5, 11)), a = float(rng.Range(0, 2 * kPi));
        const Colour c = Rgb(colours[size_t(rng.Int(int(colours.size())))]);
        std::vector<float> pts;
        for (int k = 0; k < 10; ++k) {
            const float t = 2 * kPi * float(k) / 10.0f;
            // The cosine stretches the outline along the leaf and every second point is pulled in
            // to 75%, which makes the edge ragged. Point 0 lies at the full s, while point 5, at
            // the other end, lies at 0.75 s.
            const float r = s * (0.55f + 0.45f * std::fabs(std::cos(t))) * (k % 2 ? 0.75f : 1.0f);
            const float lx = r * std::cos(t), ly = r * 0.5f * std::sin(t);
            // Turns the point by the leaf's angle a and moves it to the leaf's place; the outline
            // was built lying along the x axis.
            pts.push_back(x + lx * std::cos(a) - ly * std::sin(a));
            pts.push_back(y + lx * std::sin(a) + ly * std::cos(a));
        }
        image.Polygon(pts, c, true);
        // The midrib, in a darker shade of the leaf's own colour, runs s to both sides of the
        // centre along the same angle.
        image.Line(x - s * std::cos(a), y - s * std::sin(a), x + s * std::cos(a), y + s * std::sin(a), 0.8f, Scale(c, 0.6f), true);
    }
}

void WriteSeason(const std::string& root, int season)
{
    // Composes three layers: an opaque one with sky and far hills, a transparent one with trees
    // and ground, and a transparent one with the nearest details. Within a layer the calls go from
    // back to front, since later drawing covers earlier. `season` must be 0 to 3, as it indexes
    // the names.
    const int w = 1024, h = 512;
    Rng rng(700 + uint64_t(season));
    // The two nearer layers begin fully transparent so the layers behind show through wherever
    // nothing is drawn.
    Image far, mid(w, h, { 0, 0, 0, 0 }), near(w, h, { 0, 0, 0, 0 });
    const char* names[4] = { "Spring", "Summer", "Autumn", "Winter" };
    const std::string name = names[season];
    if (season == 0) {
        far = Sky(0x7FB4E8, 0xF8D8C0, w, h);
        Glow(far, 700, 300, 160, Rgb(0xFFF0D8), 0.5f);
        CloudLayer(far, 711, Rgb(0xFFF4F0), 0.42f, 0.05f, 0.5f);
        Hills(far, 712, 0.74f, 0.16f, 2, 0xB8A4D0, 0xA090C0, 0);
        Hills(far, 713, 0.86f, 0.1f, 3, 0x9C8CBC, 0x8C7CAC, 0);
        const auto ground = GroundLine(w, h, 714, 0.72f, 0.14f, 2);
        // Trees go in before the ground, whose fill then covers the sunken feet of the trunks.
        BroadTrees(mid, rng, ground, 22, 26, 0x4A3A3A, { 0xF2B8D0, 0xF8C8DC, 0xE8A0C0, 0xFFFFFF }, 0xFFFFFF);
        FillBelow(mid, ground, 0x7AAE58, 0x4E8A3C, 715);
        // Grass fringe and petals.
        const auto fringe = GroundLine(w, h, 716, 0.93f, 0.05f, 3);
        for (int i = 0; i < 900; ++i) {
            const float x = float(rng.Range(0, w));
            const float gy = fringe[size_t(int(x) % w)];
            const float l = float(rng.Range(14, 40));
            const float lean = float(rng.Range(-10, 10));
            // A blade is rooted 12 pixels below the fringe line and leans up to 10 pixels. The
            // fill after this loop hides the roots, so swapping the two would show them.
            near.Line(x, gy + 12, x + lean, gy - l, float(rng.Range(1.5, 3)), Mix(Rgb(0x3E7A2A), Rgb(0x8CC860), float(rng.Unit())), true);
        }
        FillBelow(near, fringe, 0x3E7A2A, 0x2A5A1E, 717);
        for (int i = 0; i < 26; ++i) {
            const float x = float(rng.Range(0, w)), y = float(rng.Range(20, h * 0.8));
            near.Disc(x, y, float(rng.Range(2.5, 4.5)), Rgb(0xF8C0D8, 0.9f), true);
        }
    } else if (season == 1) {
        far = Sky(0x2A64C8, 0xB8DCF0, w, h);
        Glow(far, 300, 120, 70, Rgb(0xFFF4C8), 0.6f);
        far.Disc(300, 120, 24, Rgb(0xFFF8E0), true, 2.0f);
        CloudLayer(far, 721, Rgb(0xFFFFFF), 0.3f, 0.1f, 0.45f);
        Hills(far, 722, 0.75f, 0.14f, 2, 0x80A8B8, 0x7098A8, 0);
        Hills(far, 723, 0.86f, 0.1f, 3, 0x6C9C70, 0x5C8C60, 0);
        const auto ground = GroundLine(w, h, 724, 0.74f, 0.12f, 2);
        BroadTrees(mid, rng, ground, 20, 28, 0x4A3222, { 0x3C7A28, 0x4A8A30, 0x2E6A22 }, 0xA8D860);
        // Orchard fruit.
        for (int i = 0; i < 70; ++i) {
            const float x = float(rng.Range(0, w));
            const float y = ground[size_t(int(x) % w)] - float(rng.Range(30, 60));
            // mid holds nothing but the trees and earlier fruit at this point, so a mostly opaque
            // pixel means there is something to hang from, and fruit that would float in the air
            // is skipped. The coordinates are brought into range first because At is read
            // directly.
            if (mid.At(int(x) % w, std::clamp(int(y), 0, h - 1)).a > 0.5f)
                mid.Disc(x, y, 2.6f, Rgb(0xE83020), true);
        }
        FillBelow(mid, ground, 0x6CA83C, 0x3E7A28, 725);
        const auto fringe = GroundLine(w, h, 726, 0.95f, 0.06f, 3);
        for (int i = 0; i < 140; ++i) {
            const float x = float(rng.Range(0, w));
            const float gy = fringe[size_t(int(x) % w)];
            const float r = float(rng.Range(10, 24));
            // The bushes are centred 4 pixels below the fringe, so the fill that follows cuts off
            // their lower part and leaves rounded tops.
            near.Disc(x, gy + 4, r, Mix(Rgb(0x2A5A1C), Rgb(0x4E8A2C), float(rng.Unit())), true, 1.2f);
            near.Disc(x - r * 0.3f, gy - r * 0.2f, r * 0.45f, Rgb(0x7AB848, 0.8f), true, 1.5f);
        }
        FillBelow(near, fringe, 0x2A5A1C, 0x1E4414, 727);
    } else if (season == 2) {
        far = Sky(0x6A5A58, 0xE8B070, w, h);
        CloudLayer(far, 731, Rgb(0x8A7A70), 0.55f, 0.0f, 0.6f);
        // In this season the glow comes after the clouds and tints them too; in spring and summer
        // the clouds are laid over it.
        Glow(far, 520, 330, 180, Rgb(0xFFC880), 0.45f);
        Hills(far, 732, 0.76f, 0.14f, 2, 0x8A6A5A, 0x7A5A4A, 0);
        const auto ground = GroundLine(w, h, 733, 0.76f, 0.12f, 2);
        BroadTrees(mid, rng, ground, 16, 24, 0x3A2418, { 0xA8441C, 0xC86A20, 0x8A3418, 0xD89A30 }, 0xF0C060);
        Pines(mid, rng, ground, 10, 60, 0x3A2A1C, 0);
        FillBelow(mid, ground, 0x6A4A22, 0x4A3418, 734);
        // The near layer of autumn has no ground at all, only leaves scattered over its whole
        // area.
        Leaves(near, rng, 60, { 0xC85A18, 0xE08A20, 0xA83A14, 0xD8B040, 0x8A4A1A });
    } else {
        far = Sky(0x0A1230, 0x304878, w, h);
        for (int i = 0; i < 260; ++i) {
            const float x = float(rng.Range(0, w)), y = float(rng.Range(0, h * 0.6));
            far.Disc(x, y, float(rng.Range(0.4, 1.1)), Rgb(0xFFFFFF, float(rng.Range(0.4, 1.0))), true);
        }
        Glow(far, 760, 110, 70, Rgb(0xC8D8FF), 0.5f);
        far.Disc(760, 110, 26, Rgb(0xF4F4FF), true, 1.5f);
        far.Disc(770, 104, 22, Rgb(0x1A2448, 0.0f), true);
        Hills(far, 742, 0.78f, 0.14f, 2, 0x8898C0, 0x6A7AA0, 0);
        const auto ground = GroundLine(w, h, 743, 0.78f, 0.1f, 2);
        Pines(mid, rng, ground, 34, 70, 0x16283A, 0xC8D8F0);
        FillBelow(mid, ground, 0xB8C8E0, 0x8898B8, 744);
        for (int i = 0; i < 420; ++i) {
            const float x = float(rng.Range(0, w)), y = float(rng.Range(0, h));
            const float r = float(rng.Range(0.8, 2.6));
            near.Disc(x, y, r, Rgb(0xFFFFFF, float(rng.Range(0.5, 0.95))), true, 1.3f);
        }
    }
    // Only the two layers with transparent pixels need this, after their last drawing call. The
    // far one is opaque and is stored as JPEG, which has no alpha.
    BleedColour(mid);
    BleedColour(near);
    WriteFile(root, "data/" + name + "_1.jpg", far.Jpeg(90));
    WriteFile(root, "data/" + name + "_2.png", mid.Png(true));
    WriteFile(root, "data/" + name + "_3.png", near.Png(true));
}

// ---- Pictures ----

// The creature as a picture: body, legs, eyes.
void DrawCreature(Image& image, float cx, float cy, float s)
{
    // Sizes are all multiples of s, so the figure scales as a whole: it reaches about 2 s to each
    // side and 1 s below its centre. The legs are drawn first because the body has to cover the
    // hips, which lie 0.55 s from the centre.
    for (float side : { -1.0f, 1.0f })
        for (int k = 0; k < 4; ++k) {
            const float hx = cx + side * s * 0.55f, hy = cy + s * (0.05f + 0.08f * float(k));
            // From the first pair to the last the knees move outwards and down, from 0.45 s above
            // the centre to 0.15 s above it, so that the four legs of a side fan out.
            const float kx = cx + side * s * (1.05f + 0.12f * float(k)), ky = cy - s * (0.45f - 0.1f * float(k));
            const float fx = cx + side * s * (1.35f + 0.22f * float(k)), fy = cy + s * (0.95f + 0.03f * float(k));
            image.Line(hx, hy, kx, ky, s * 0.16f, Rgb(0x1E121C));
            image.Line(kx, ky, fx, fy, s * 0.11f, Rgb(0x1E121C));
            image.Disc(kx, ky, s * 0.08f, Rgb(0x8A6A80));
        }
    // The dark disc is larger and sits lower than the body disc drawn over it. It shows by 0.09 s
    // at the bottom and not at all at the top, which works as an outline and a shadow in one.
    image.Disc(cx, cy + s * 0.05f, s * 0.82f, Rgb(0x1A0E18));
    image.Disc(cx, cy, s * 0.78f, Rgb(0x4A2C48));
    image.Disc(cx - s * 0.2f, cy - s * 0.28f, s * 0.42f, Rgb(0x6A4466, 0.8f), false, s * 0.3f);
    image.Disc(cx, cy + s * 0.45f, s * 0.35f, Rgb(0x8A6A7C, 0.5f), false, s * 0.3f);
    for (float side : { -1.0f, 1.0f }) {
        const float ex = cx + side * s * 0.28f, ey = cy - s * 0.12f;
        image.Disc(ex, ey, s * 0.25f, Rgb(0x140A10));
        image.Disc(ex, ey, s * 0.22f, Rgb(0xF4F4EC));
        image.Disc(ex + side * s * 0.03f, ey + s * 0.04f, s * 0.11f, Rgb(0x1A1020));
        image.Disc(ex - s * 0.05f, ey - s * 0.06f, s * 0.04f, Rgb(0xFFFFFF));
    }
    // Two strokes that meet at the lowest point, 0.36 s below the centre, form the smile.
    image.Line(cx - s * 0.15f, cy + s * 0.3f, cx, cy + s * 0.36f, s * 0.04f, Rgb(0x1A0E16));
    image.Line(cx, cy + s * 0.36f, cx + s * 0.15f, cy + s * 0.3f, s * 0.04f, Rgb(0x1A0E16));
}

void Centred(Image& image, const std::string& text, float y, float size, const Colour& c)
{
    // Just x is worked out here; y goes to DrawText as given. A line wider than the image would
    // start at a negative x.
    DrawText(image, text, (float(image.Width()) - TextWidth(text, size)) * 0.5f, y, size, c, true);
}

// A dark band that fades in at its top, behind lines of text.
void Band(Image& image, int top, int bottom)
{
    // The band begins 24 rows above `top`, clipped to the image, and stops before `bottom`.
    for (int y = std::max(0, top - 24); y < std::min(bottom, image.Height()); ++y) {
        // The fade ends 8 rows below `top`. For a top of 612 it starts at row 588 and reaches the
        // full 0.55 at row 620, so text should stand below that.
        const float a = 0.55f * Smooth(float(top - 24), float(top + 8), float(y));
        for (int x = 0; x < image.Width(); ++x)
            image.Blend(x, y, Rgb(0x101408), a);
    }
}

// 4:3 artwork stretched to a square.
Image ToSquare(const Image& art)
{
    Image out(1024, 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            // Maps pixel centres to pixel centres. For art 768 high, row 0 gives -0.125 and row
            // 1023 gives 767.125, so both ends fall just outside and are clamped on the next line.
            // x is passed on unscaled, which requires art 1024 wide.
            const float sy = (float(y) + 0.5f) * float(art.Height()) / 1024.0f - 0.5f;
            out.At(x, y) = art.Sample(float(x), std::clamp(sy, 0.0f, float(art.Height() - 1)));
        }
    return out;
}

void Pictures(const std::string& root)
{
    // Both pictures are composed at 4:3 and squeezed into a square only when written, so all
    // positions and text sizes below are in the 1024 by 768 frame.
    const int w = 1024, h = 768;
    {
        Rng rng(801);
        Image art = Sky(0x6FA8E8, 0xF8DCC8, w, h);
        Glow(art, 760, 380, 220, Rgb(0xFFF0D8), 0.55f);
        CloudLayer(art, 802, Rgb(0xFFF4F0), 0.4f, 0.05f, 0.45f);
        Hills(art, 803, 0.66f, 0.14f, 2, 0xB8A4D0, 0xA090C0, 0);
        const auto ground = GroundLine(w, h, 804, 0.7f, 0.1f, 2);
        BroadTrees(art, rng, ground, 10, 40, 0x4A3A3A, { 0xF2B8D0, 0xF8C8DC, 0xE8A0C0, 0xFFFFFF }, 0xFFFFFF);
        FillBelow(art, ground, 0x7AAE58, 0x4E8A3C, 805);
        const auto meadow = GroundLine(w, h, 806, 0.86f, 0.04f, 2);
        FillBelow(art, meadow, 0x5E9A40, 0x3A6A2A, 807);
        for (int i = 0; i < 600; ++i) {
            const float x = float(rng.Range(0, w));
            const float gy = meadow[size_t(int(x) % w)];
            // Unlike the spring backdrop, the meadow is filled before its grass, so the blades are
            // seen down to their roots, 8 pixels below the line.
            art.Line(x, gy + 8, x + float(rng.Range(-6, 6)), gy - float(rng.Range(8, 26)), 2.0f,
                     Mix(Rgb(0x3E7A2A), Rgb(0x8CC860), float(rng.Unit())));
        }
        for (int i = 0; i < 40; ++i)
            art.Disc(float(rng.Range(0, w)), float(rng.Range(h * 0.82, h)), 3.5f, Rgb(i % 3 ? 0xF8F0A0 : 0xF8C0D8));
        // The creature hangs by a wire from a blossoming branch, with a few flies about.
        art.Line(-10, 214, 200, 236, 16.0f, Rgb(0x4A3430));
        art.Line(200, 236, 400, 262, 10.0f, Rgb(0x4A3430));
        art.Line(260, 244, 330, 206, 6.0f, Rgb(0x4A3430));
        for (int i = 0; i < 26; ++i) {
            const float t = float(i) / 25.0f;
            // The blossoms follow the straight line between the branch's outer ends, (-10, 214)
            // and (400, 262), with some scatter. Moving the branch means changing these numbers as
            // well.
            const float bx = -10.0f + 410.0f * t + float(rng.Range(-12, 12)), by = 214.0f + 48.0f * t + float(rng.Range(-16, 10));
            art.Disc(bx, by, float(rng.Range(9, 16)), Rgb(i % 4 ? 0xF2B8D0 : 0xFFFFFF));
            art.Disc(bx - 3, by - 3, 4, Rgb(0xFFE0EC, 0.8f));
        }
        // The wire runs from the branch down to y 470, which is inside the body disc of about 41
        // pixels around y 500. The creature is drawn next and hides the end.
        art.Line(250, 470, 330, 256, 3.0f, Rgb(0xE8F0F8, 0.9f));
        DrawCreature(art, 250, 500, 52);
        for (auto [fx, fy] : { std::pair { 520.0f, 520.0f }, std::pair { 610.0f, 470.0f }, std::pair { 700.0f, 540.0f } }) {
            Glow(art, fx, fy, 18, Rgb(0xFFE080), 0.7f);
            art.Disc(fx, fy, 5, Rgb(0xFFF0A0));
        }
        // Comes after the scene and before the lines of text, so it darkens the meadow but not the
        // letters.
        Band(art, 612, 768);
        Centred(art, "TARVIK", 200, 150, Rgb(0xFFF4D8));
        Centred(art, "Hold any key to play", 660, 40, Rgb(0xFFFFFF));
        Centred(art, "A and D walk, W leaps, the mouse shoots sticky wires, space pulls at them", 704, 23, Rgb(0xF4F0E8));
        Centred(art, "` opens the menu (play or edit any level)      Esc quits", 740, 21, Rgb(0xE0DCD4));
        WriteFile(root, "data/beginscherm.jpg", ToSquare(art).Jpeg(92));
    }
    {
        Rng rng(811);
        Image art = Sky(0x0A1230, 0x40507E, w, h);
        for (int i = 0; i < 300; ++i)
            art.Disc(float(rng.Range(0, w)), float(rng.Range(0, h * 0.6)), float(rng.Range(0.5, 1.4)), Rgb(0xFFFFFF, float(rng.Range(0.4, 1.0))));
        Glow(art, 800, 150, 90, Rgb(0xC8D8FF), 0.5f);
        art.Disc(800, 150, 36, Rgb(0xF4F4FF));
        Hills(art, 812, 0.7f, 0.14f, 2, 0x8898C0, 0x6A7AA0, 0);
        const auto ground = GroundLine(w, h, 813, 0.78f, 0.08f, 2);
        Pines(art, rng, ground, 18, 110, 0x16283A, 0xE8F0FF);
        FillBelow(art, ground, 0xD8E4F4, 0xA8B8D0, 814);
        DrawCreature(art, 512, 600, 60);
        // Snow is drawn after the creature so that some flakes fall in front of it, and before the
        // band and the text, which stay clear of it.
        for (int i = 0; i < 400; ++i)
            art.Disc(float(rng.Range(0, w)), float(rng.Range(0, h)), float(rng.Range(0.8, 2.4)), Rgb(0xFFFFFF, 0.8f));
        Band(art, 680, 768);
        Centred(art, "The End", 240, 120, Rgb(0xFFF4D8));
        Centred(art, "thanks for playing Tarvik", 320, 44, Rgb(0xE8F0FF));
        Centred(art, "Hold any key", 735, 32, Rgb(0xFFFFFF));
        WriteFile(root, "data/eindscherm.jpg", ToSquare(art).Jpeg(92));
    }
}

Image BoxBlur(const Image& in, int radius)
{
    Image out = in;
    // A horizontal pass followed by a vertical one gives the same result as a square window with
    // far fewer reads: 26 instead of 169 per pixel for radius 6.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads from a copy, otherwise pixels already blurred in this pass would be
        // averaged in again.
        Image src = out;
        for (int y = 0; y < in.Height(); ++y)
            for (int x = 0; x < in.Width(); ++x) {
                Colour s { 0, 0, 0, 0 };
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int px = pass ? x : x + k, py = pass ? y + k : y;
                    if (px < 0 || py < 0 || px >= in.Width() || py >= in.Height())
                        continue;
                    const Colour& c = src.At(px, py);
                    s.r += c.r;
                    s.g += c.g;
                    s.b += c.b;
                    ++n;
                }
                // Dividing by the full window width makes everything outside the image count as
                // black. In a white image with radius 6, a pixel in the middle of the left border
                // would come out at 7/13, about 0.54. Alpha is set to 1.
                out.At(x, y) = { s.r / float(2 * radius + 1), s.g / float(2 * radius + 1), s.b / float(2 * radius + 1), 1 };
                (void)n;
            }
    }
    return out;
}

} // namespace

Image SpeckImage()
{
    Image speck(64, 64, { 0, 0, 0, 0 });
    // `edge` is the bell curve's value at distance 32, about 0.006. Taking it off and rescaling
    // below makes the speck fall to exactly zero at the border while the centre still peaks at
    // 0.08.
    const float sigma = 10.0f, peak = 0.08f, edge = std::exp(-32.0f * 32.0f / (2 * sigma * sigma));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f);
            const float v = std::max(0.0f, peak * (std::exp(-d * d / (2 * sigma * sigma)) - edge) / (1.0f - edge));
            // Colour and alpha hold the same value, so the colour is already weighted by its own
            // coverage.
            speck.At(x, y) = { v, v, v, v };
        }
    ZeroBorder(speck);
    return speck;
}

Image LogoImage()
{
    // The emblem and the name are first drawn in plain black and white. This mask is then used
    // twice, sharp for the shapes and blurred for the halo, and the faint final colours are
    // computed from both.
    Image mask(256, 128, { 0, 0, 0, 1 });
    // The emblem: a ring with a leaf in it.
    for (int i = 0; i < 64; ++i) {
        const float a0 = 2 * kPi * float(i) / 64.0f, a1 = 2 * kPi * float(i + 1) / 64.0f;
        mask.Line(128 + 22 * std::cos(a0), 40 + 22 * std::sin(a0), 128 + 22 * std::cos(a1), 40 + 22 * std::sin(a1), 4.0f, Rgb(0xFFFFFF));
    }
    mask.Polygon({ 116, 52, 122, 32, 134, 24, 140, 28, 136, 44, 124, 54 }, Rgb(0xFFFFFF));
    mask.Line(118, 55, 134, 32, 1.5f, Rgb(0x000000));
    DrawText(mask, "KELVARONE", (256.0f - TextWidth("KELVARONE", 34)) * 0.5f, 108, 34, Rgb(0xFFFFFF));
    const Image halo = BoxBlur(mask, 6);
    Image logo(256, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128 * 2; ++x) {
            // Full white in the mask becomes 20 of 255 steps, and the halo adds at most 6, so the
            // finished logo is very dark by design of these factors.
            const float core = mask.At(x, y).r * 20.0f / 255.0f;
            // The blurred value is doubled and capped, so the halo is at full strength wherever at
            // least half of the blur window is white.
            const float glow = std::min(halo.At(x, y).r * 2.0f, 1.0f) * 6.0f / 255.0f;
            // The larger of the two is taken rather than the sum, which keeps the letters at an
            // even level whatever the halo beneath them does.
            const float v = std::max(core, glow);
            logo.At(x, y) = { v, v * 0.98f, v * 0.9f, 1 };
        }
    return logo;
}

void WriteTextures(const std::string& root)
{
    // Each texture has its own seeds, so the order in which the threads finish changes nothing.
    std::vector<std::future<void>> jobs;
    // The jobs hold `root` by reference. That works because this function waits for all of them
    // before it returns.
    jobs.push_back(std::async(std::launch::async, [&] { StoneTextures(root); }));
    jobs.push_back(std::async(std::launch::async, [&] {
        SmoothTextures(root);
        GemTextures(root);
    }));
    jobs.push_back(std::async(std::launch::async, [&] {
        HurtTextures(root);
        CreatureTextures(root);
        SpriteTextures(root);
        MenuTexture(root);
    }));
    // `season` is captured by value: the loop changes it while earlier jobs may still be starting,
    // and a reference could give two jobs the same season.
    for (int season = 0; season < 4; ++season)
        jobs.push_back(std::async(std::launch::async, [&root, season] { WriteSeason(root, season); }));
    jobs.push_back(std::async(std::launch::async, [&] { Pictures(root); }));
    // get() waits for a job and rethrows an exception it ended with, for instance from a failed
    // write. The futures left in the vector then wait for their threads when they are destroyed,
    // so no job outlives `root` in that case either.
    for (auto& job : jobs)
        job.get();
}

} // namespace content
