// A working folder with everything a level needs (pictures, the creature's mesh, shader files, small
// level files and their list), a level on a device with the game's lent objects around it, the test
// clock, and frames of play driven by scripted key and mouse-button states.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The image writer's code is compiled once per program, in StbImageWrite.cpp.
#include <stb/stb_image_write.h>

#include "foundation/FileStream.h"
#include "foundation/Random.h"
#include "foundation/Serializer.h"
#include "game/Cursor.h"
#include "host/core/Clock.h"
#include "level/Level.h"
#include "level/LevelFile.h"
#include "level/Shape.h"
#include "render/D3DManager.h"
#include "support/LevelLends.h"
#include "support/Pictures.h"

namespace playtest {

// ---- Pictures ----

using testsupport::Argb;
using testsupport::Noise;

// Writes a picture of 0xAARRGGBB texels; the kind follows the file's ending (png, jpg or tga).
inline void WritePicture(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& texel)
{
    // Texels are stored row by row, top row first, so texel(x, y) lands at y * w + x and y grows
    // downwards in each picture drawn this way.
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            argb[size_t(y) * size_t(w) + size_t(x)] = texel(x, y);
    const std::vector<uint8_t> bytes = testsupport::RgbaBytes(argb);
    // Just the last three characters are compared, so the path needs at least three. An ending
    // other than png or tga is written as a JPEG of quality 92, which keeps no alpha.
    const std::string ending = path.substr(path.size() - 3);
    if (ending == "png")
        stbi_write_png(path.c_str(), w, h, 4, bytes.data(), w * 4);
    else if (ending == "tga")
        stbi_write_tga(path.c_str(), w, h, 4, bytes.data());
    else
        stbi_write_jpg(path.c_str(), w, h, 4, bytes.data(), 92);
}

// 0xAARRGGBB pixels, rows top to bottom, as an opaque PNG file.
inline bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb)
{
    // The temporary byte vector lives until the end of the whole expression, so its data pointer
    // stays valid during the write. The last argument is the length of a row in bytes, four per
    // pixel.
    return stbi_write_png(path.c_str(), width, height, 4, testsupport::RgbaBytes(argb, false).data(), width * 4) != 0;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    // Binary mode keeps "\r\n" and zero bytes as they are, which the mesh and prop files rely on.
    // The stream does not create folders, so the path's folder must exist; the file is closed when
    // the stream goes out of scope.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// ---- Shader files: each honours the registers the level sets ----

const char* const kMainShader = R"(
float4x4 World : register(c0);
float4x4 ViewProjection : register(c4);
float4 Camera : register(c8);
float4 Light1 : register(c9);
float4 Light2 : register(c10);
float4 Light3 : register(c11);
float4 Colour1 : register(c0);
float4 Colour2 : register(c1);
float4 Colour3 : register(c2);
float4 Params : register(c3);
sampler2D Albedo : register(s0);
sampler2D Normals : register(s1);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float3 l1 : TEXCOORD1;
    float3 l2 : TEXCOORD2;
    float3 l3 : TEXCOORD3;
    float depth : TEXCOORD4;
};

VSOut VertexShader(float3 pos : POSITION, float3 normal : NORMAL0, float3 first : NORMAL1, float3 second : NORMAL2,
                   float2 uv : TEXCOORD0)
{
    VSOut o;
    float4 world = mul(World, float4(pos, 1));
    o.pos = mul(ViewProjection, world);
    float3 n = mul((float3x3)World, normal);
    float3 b = mul((float3x3)World, first);
    float3 t = mul((float3x3)World, second);
    o.l1 = float3(dot(Light1.xyz, t), dot(Light1.xyz, b), dot(Light1.xyz, n));
    o.l2 = float3(dot(Light2.xyz, t), dot(Light2.xyz, b), dot(Light2.xyz, n));
    o.l3 = float3(dot(Light3.xyz, t), dot(Light3.xyz, b), dot(Light3.xyz, n));
    o.uv = uv;
    o.depth = saturate(world.z / 4 + 0.5);
    return o;
}

float4 PixelShader(float2 uv : TEXCOORD0, float3 l1 : TEXCOORD1, float3 l2 : TEXCOORD2, float3 l3 : TEXCOORD3,
                   float depth : TEXCOORD4) : COLOR
{
    float3 n = normalize(tex2D(Normals, uv).xyz * 2 - 1);
    float3 albedo = tex2D(Albedo, uv).rgb;
    float3 light = (Colour1.rgb * saturate(dot(n, normalize(l1))) + Colour2.rgb * saturate(dot(n, normalize(l2)))
        + Colour3.rgb * saturate(dot(n, normalize(l3)))) * 0.3 + 0.35;
    float3 lit = albedo * light * (1 - depth * 0.5);
    return float4(lit, 1);
}
)";

// The quad is put at depth 1, the far end of the range. Place shifts the three layers by different
// amounts, which gives the sense of distance: a Place.x of 0.5 moves u by 0.05, 0.2 and 0.35. The
// first two layers hold v between 0.02 and 0.98 to stay off the top and bottom edges, and layers
// two and three are laid over by their alpha.
const char* const kBackdropShader = R"(
float4 Place : register(c0);
float4 Drift1 : register(c1);
float4 Drift2 : register(c2);
sampler2D Layer1 : register(s0);
sampler2D Layer2 : register(s1);
sampler2D Layer3 : register(s2);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv1 : TEXCOORD0;
    float2 uv2 : TEXCOORD1;
    float2 uv3 : TEXCOORD2;
};

VSOut VertexShader(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 1, 1);
    o.uv1 = uv * 0.9 + Place.xy * float2(0.1, 0.1);
    o.uv2 = uv + Place.xy * float2(0.4, -0.2) + Drift1.xy;
    o.uv3 = uv * 1.5 + Place.xy * float2(0.7, -0.3) + Drift2.xy;
    return o;
}

float4 PixelShader(float2 uv1 : TEXCOORD0, float2 uv2 : TEXCOORD1, float2 uv3 : TEXCOORD2) : COLOR
{
    float4 a = tex2D(Layer1, float2(uv1.x, clamp(uv1.y, 0.02, 0.98)));
    float4 b = tex2D(Layer2, float2(uv2.x, clamp(uv2.y, 0.02, 0.98)));
    float4 c = tex2D(Layer3, uv3);
    float3 colour = lerp(a.rgb, b.rgb, b.a);
    colour = lerp(colour, c.rgb, c.a);
    return float4(colour, 1);
}
)";

// The first pair of shaders picks out the bright light, the second smears it along Offset. With an
// exponent of 2 the threshold is 0.4, so a channel of 0.7 becomes 0.5 and then 0.25 before colour
// and gain. In the second pair the vertex shader already adds one Offset, so the samples lie one,
// two and three offsets away; their weights add up to 0.5, so one pass halves an even picture.
const char* const kBlurShader = R"(
float4 Offset : register(c0);
float4 Glow : register(c4);
sampler2D Source : register(s0);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

VSOut VertexShader1(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0, 1);
    o.uv = uv;
    return o;
}

// c4 = (exponent, colour, gain): the light above a threshold that rises with the exponent, raised to it,
// kept in colour by the second value (0: grey) and scaled by the gain.
float4 PixelShader1(float2 uv : TEXCOORD0) : COLOR
{
    float3 c = tex2D(Source, uv).rgb;
    float threshold = saturate(0.4 * (Glow.x - 1.0));
    c = pow(max(saturate((c - threshold) / (1.0 - threshold)), 0.0001), Glow.x);
    float grey = dot(c, float3(0.3, 0.59, 0.11));
    c = lerp(float3(grey, grey, grey), c, saturate(Glow.y));
    return float4(c * 0.3 * Glow.z, 1);
}

VSOut VertexShader2(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0, 1);
    o.uv = uv + Offset.xy;
    return o;
}

float4 PixelShader2(float2 uv : TEXCOORD0) : COLOR
{
    float3 sum = 0.2 * tex2D(Source, uv).rgb + 0.17 * tex2D(Source, uv + Offset.xy).rgb
        + 0.13 * tex2D(Source, uv + 2.0 * Offset.xy).rgb;
    return float4(sum, 1);
}
)";

// ---- The creature's mesh: a ball of 12 x 8 quads in mesh units (the level scales it by 0.05) ----

inline void AppendBytes(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

// Builds the whole file in memory: a text line, the two counts, one shared index list, then for
// each animation its name, its frame count and the full set of vertices for each frame. The folder
// in the path must exist.
inline void WriteCreatureMesh(const std::filesystem::path& path)
{
    constexpr int kAround = 12, kUp = 8;
    constexpr float kRadius = 27.0f;
    std::vector<uint16_t> indices;
    for (int j = 0; j < kUp; ++j)
        for (int i = 0; i < kAround; ++i) {
            // A row holds kAround + 1 vertices, because the seam is stored twice, once with u 0
            // and once with u 1. For j = 1 and i = 0 the corners are 13, 14, 26 and 27.
            const uint16_t a = uint16_t(j * (kAround + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kAround + 1),
                           d = uint16_t(c + 1);
            // Both triangles of a quad go round in the same direction, here 13, 26, 14 and 14, 26,
            // 27, so the ball faces one way throughout.
            indices.insert(indices.end(), { a, c, b, b, c, d });
        }
    // 13 x 9 makes 117 vertices, so the highest index, 116, fits easily in 16 bits. The 96 quads
    // give 576 indices.
    const int32_t vertexCount = (kAround + 1) * (kUp + 1);
    std::string file = "Creature ball\r\n";
    const int32_t indexCount = int32_t(indices.size());
    // Counts and arrays are added as raw memory with an explicit length, so zero bytes inside them
    // are not taken for the end of a string.
    AppendBytes(file, &vertexCount, 4);
    AppendBytes(file, &indexCount, 4);
    AppendBytes(file, indices.data(), indices.size() * 2);
    // Both animations get the same four frames; just the name in front of them differs.
    for (const char* name : { "TarvikWalking.dat", "TarvikHanging.dat" }) {
        const int32_t frames = 4;
        file += "\r\n";
        file += name;
        file += "\r\n";
        AppendBytes(file, &frames, 4);
        for (int f = 0; f < frames; ++f)
            for (int j = 0; j <= kUp; ++j)
                for (int i = 0; i <= kAround; ++i) {
                    // The polar angle runs from the top of the ball (j = 0, y = +radius) to the
                    // bottom, and the other angle goes once round the y axis.
                    const float polar = 3.14159265f * float(j) / float(kUp);
                    const float around = 2 * 3.14159265f * float(i) / float(kAround);
                    // Each later frame is a little flatter, so the frames can be told apart: the
                    // top sits at 27 in frame 0 and at about 23.5 in frame 3, while the width
                    // stays the same.
                    const float squash = 1.0f + 0.05f * float(f);
                    const float v[5] = { kRadius * std::sin(polar) * std::cos(around),
                                         kRadius * std::cos(polar) / squash,
                                         kRadius * std::sin(polar) * std::sin(around), float(i) / float(kAround),
                                         float(j) / float(kUp) };
                    // A vertex is five floats, position then texture coordinates, 20 bytes in all.
                    // No normals are stored.
                    AppendBytes(file, v, sizeof v);
                }
    }
    file += "\r\nEnd\r\n";
    WriteText(path, file);
}

// "data/Rock.tarvikprop": a four-sided rock of flat triangles with the stone textures.
inline void WriteRockProp()
{
    std::vector<NormalMappedVertex> v;
    const CVector3 tip(0.0f, 2.2f, -1.0f);
    const CVector3 ring[4] = { { -1.6f, -0.4f, -2.0f }, { 1.6f, -0.4f, -2.0f }, { 1.2f, -0.4f, 1.0f }, { -1.2f, -0.4f, 1.0f } };
    for (int i = 0; i < 4; ++i) {
        // The modulo closes the ring: the last face joins ring[3] to ring[0]. The rock has no
        // underside.
        const CVector3 a = tip, b = ring[i], c = ring[(i + 1) % 4];
        const CVector3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
        // The cross product of the two edges points into the rock with this corner order, hence
        // the minus signs below. For the first face it is (0, -3.2, 8.32), which becomes about (0,
        // 0.36, -0.93), up and towards negative z.
        CVector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = CVector3(-n.x / l, -n.y / l, -n.z / l); // outward
        // Every face gets three vertices of its own, because a shared corner could carry just one
        // normal and the faces would not look flat. Four faces make 12 vertices.
        for (const CVector3* p : { &a, &b, &c })
            v.emplace_back(p->x, p->y, p->z, n.x, n.y, n.z, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, p->x * 0.3f, p->y * 0.3f);
    }
    std::string file = "A rock\r\nStoneAlbedo.png\r\nStonesNormal.png\r\n";
    // The zero byte ends the text part. It is pushed separately because a string literal added to
    // a std::string stops at its first zero.
    file.push_back('\0');
    const int32_t vertices = int32_t(v.size()), triangles = vertices / 3;
    AppendBytes(file, &vertices, 4);
    AppendBytes(file, &triangles, 4);
    // The vertices are copied as they lie in memory, so the file's layout follows
    // NormalMappedVertex and changes with it.
    AppendBytes(file, v.data(), v.size() * sizeof(NormalMappedVertex));
    // No vertex is shared, so the indices simply count from 0 to 11. They are 32 bits wide here,
    // unlike the creature's 16-bit ones.
    for (int32_t i = 0; i < vertices; ++i)
        AppendBytes(file, &i, 4);
    WriteText("data/Rock.tarvikprop", file);
}

// Every data file the level reads, in the current folder.
inline void WriteLevelData()
{
    namespace fs = std::filesystem;
    // The folders come first, since the writers below do not create them. "levels" stays empty
    // until WriteLevel and WriteLevelList fill it. Folders that already exist are no error.
    fs::create_directories("data");
    fs::create_directories("levels");
    auto stone = [](uint32_t seed, float r, float g, float b) {
        // The inner lambda captures by value because it outlives the call that made it. Noise of 0
        // gives 0.7 of the base colour and noise of 1 gives 1.2, so even the strongest channel
        // used below, 0.8, reaches no more than 0.96.
        return [=](int x, int y) {
            const float n = Noise(x, y, 64, seed);
            return Argb(r * (0.7f + 0.5f * n), g * (0.7f + 0.5f * n), b * (0.7f + 0.5f * n));
        };
    };
    auto normals = [](uint32_t seed) {
        return [=](int x, int y) {
            // The height comes from the same noise as the stone colours, so an albedo and a normal
            // map made with the same seed show matching bumps.
            const float h = Noise(x, y, 64, seed);
            // The slope is the step to the next texel. The modulo takes the last column and row
            // back to the first, so the relief is also worked out across the edge of the picture.
            const float hx = Noise((x + 1) % 64, y, 64, seed) - h, hy = Noise(x, (y + 1) % 64, 64, seed) - h;
            const float nx = -hx * 8, ny = -hy * 8, l = std::sqrt(nx * nx + ny * ny + 1);
            // Each component is moved from -1..1 to 0..1 for storage, and the main shader's "* 2 -
            // 1" undoes it. A step of 0.1 in x alone gives nx = -0.8 and a length of 1.28, stored
            // as about 0.19, 0.5 and 0.89.
            return Argb(nx / l * 0.5f + 0.5f, ny / l * 0.5f + 0.5f, 1 / l * 0.5f + 0.5f);
        };
    };
    WritePicture("data/StoneAlbedo.png", 64, 64, stone(1, 0.62f, 0.55f, 0.45f));
    WritePicture("data/StonesNormal.png", 64, 64, normals(1));
    WritePicture("data/SmoothRocksAlbedo.png", 64, 64, stone(2, 0.5f, 0.6f, 0.7f));
    WritePicture("data/SmoothRocksNormal.png", 64, 64, normals(2));
    WritePicture("data/HurtAlbedo.png", 64, 64, stone(3, 0.8f, 0.25f, 0.2f));
    WritePicture("data/HurtNormal.png", 64, 64, normals(3));
    WritePicture("data/tarvik.tga", 8, 8, [](int, int) { return Argb(0.3f, 0.8f, 0.3f); });
    WritePicture("data/TarvikAlbedo.jpg", 16, 16,
                 [](int x, int y) { return (x / 4 + y / 4) % 2 ? Argb(0.2f, 0.85f, 0.25f) : Argb(0.1f, 0.6f, 0.15f); });
    WritePicture("data/TarvikWeb.png", 16, 16, [](int x, int) {
        // The distance from the middle of the strip sets the alpha: column 7 gets 0.94, column 4
        // gets 0.56, and column 3 is already clear. The strand is therefore eight texels wide with
        // soft sides.
        const float d = std::fabs(float(x) - 7.5f) / 8.0f;
        return Argb(0.95f, 0.95f, 1.0f, d < 0.5f ? 1.0f - d : 0.0f);
    });
    // A fly from above: a dark body between two pale wings.
    WritePicture("data/Fly.png", 32, 32, [](int x, int y) {
        // Coordinates run from about -1 to 1 from the picture's centre. The body is an ellipse 0.2
        // by 0.6 in half-widths, tested first so that it covers the wings where they overlap.
        const float fx = (float(x) - 15.5f) / 16.0f, fy = (float(y) - 15.5f) / 16.0f;
        if (fx * fx / 0.04f + fy * fy / 0.36f < 1.0f)
            return Argb(0.12f, 0.1f, 0.08f);
        // The absolute value mirrors one wing to both sides, 0.4 from the middle. Adding 0.15
        // moves the wings towards the top of the picture, as y grows downwards.
        const float wx = std::fabs(fx) - 0.4f, wy = fy + 0.15f;
        if (wx * wx / 0.09f + wy * wy / 0.05f < 1.0f)
            return Argb(0.85f, 0.9f, 1.0f, 0.6f);
        return 0u;
    });
    WritePicture("data/health.png", 64, 64, [](int x, int y) {
        // The y axis is turned upwards here, otherwise the heart would stand on its head. A texel
        // is red where the heart curve is negative: near the centre q is about -0.6 and its cube
        // -0.22, so it is filled.
        const float fx = (float(x) - 31.5f) / 28.0f, fy = (31.5f - float(y)) / 28.0f;
        const float q = fx * fx + fy * fy - 0.6f;
        return q * q * q - fx * fx * fy * fy * fy < 0 ? Argb(0.9f, 0.1f, 0.15f) : 0u;
    });
    WritePicture("data/cursor.png", 32, 32, [](int x, int y) {
        // Centred on 15.5, the middle of 32 texels, so the ring is even on all sides. Its band
        // lies between 10 and 14 texels from there.
        const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, r = std::sqrt(dx * dx + dy * dy);
        return r < 14.0f && r > 10.0f ? Argb(1, 1, 1) : 0u;
    });
    const char* const seasons[4] = { "Spring", "Summer", "Autumn", "Winter" };
    // Rows are matched to the season names by index, so both tables must keep the same order.
    const float sky[4][3] = { { 0.45f, 0.6f, 0.85f }, { 0.35f, 0.55f, 0.9f }, { 0.7f, 0.5f, 0.35f }, { 0.7f, 0.75f, 0.85f } };
    for (int s = 0; s < 4; ++s) {
        const std::string base = std::string("data/") + seasons[s];
        const float* c = sky[s];
        WritePicture(base + "_1.jpg", 64, 64, [c](int, int y) {
            const float t = float(y) / 63.0f;
            return Argb(c[0] * (1 - 0.4f * t), c[1] * (1 - 0.3f * t), c[2] * (1 - 0.2f * t));
        });
        WritePicture(base + "_2.png", 128, 64, [](int x, int y) {
            // The sine makes two whole waves over the 128 columns, so its two ends meet when the
            // picture repeats. Rows below the line are hill, as y grows downwards; the rest stays
            // clear to show the sky behind.
            const float hill = 40 + 8 * std::sin(float(x) * 6.2831853f / 128.0f * 2) + 6 * Noise(x, 0, 128, 5);
            return float(y) > hill ? Argb(0.2f, 0.35f + 0.1f * Noise(x, y, 64, 6), 0.25f) : 0u;
        });
        WritePicture(base + "_3.png", 64, 64, [](int x, int y) {
            const float n = Noise(x, y, 64, 7);
            // Noise up to 0.65 leaves the texel clear, and the alpha rises from zero above it, so
            // clouds have soft edges: 0.85 gives an alpha of 0.3.
            return Argb(1, 1, 1, n > 0.65f ? (n - 0.65f) * 1.5f : 0.0f);
        });
    }
    WriteCreatureMesh("data/Tarvik.ani");
    WriteRockProp();
    // The shader files go into the current folder itself, not into "data".
    WriteText("MainShader.txt", kMainShader);
    WriteText("BackdropShader.txt", kBackdropShader);
    WriteText("BlurShader.txt", kBlurShader);
}

// ---- Level files ----

// A rectangle of the level, left, bottom, right, top in world units, of one surface kind.
struct Block {
    float left, bottom, right, top;
    uint8_t kind = 0;
    bool visible = true;
};

struct PropSpec {
    CVector3 position;
    float rotation = 0.0f;
};

struct LevelSpec {
    CVector2 start { 0.0f, 1.35f };
    // The order is left, top, right, bottom, with y up. That differs from Block, where the bottom
    // comes before the top.
    CVector4 bounds { -60.0f, 40.0f, 60.0f, -20.0f };
    uint8_t season = SeasonSpring;
    std::vector<Block> blocks;
    std::vector<CLevelObject> objects;
    std::vector<PropSpec> props; // rocks
};

inline void WriteLevel(const std::string& name, const LevelSpec& spec)
{
    // The path is relative to the current folder, and "levels" must already be there. The records
    // go out in a fixed order: header, shapes, props, objects, with a count before each list, even
    // an empty one.
    CFileStream stream(("levels/" + name).c_str(), CFileStream::ModeWrite);
    CSerializer s(&stream);
    WriteLevelHeader(s, CLevelHeader { spec.start, spec.bounds, spec.season });
    WriteRecordCount(s, uint32_t(spec.blocks.size()));
    for (const Block& b : spec.blocks) {
        CShape shape;
        // The corners run clockwise with y up, starting at the top left. All four are added before
        // Build is called.
        shape.AddPoint(CVector2(b.left, b.top));
        shape.AddPoint(CVector2(b.right, b.top));
        shape.AddPoint(CVector2(b.right, b.bottom));
        shape.AddPoint(CVector2(b.left, b.bottom));
        shape.Build();
        shape.Material() = b.kind;
        shape.VisibleFlag() = b.visible ? 1 : 0;
        WriteShapeRecord(s, shape);
    }
    WriteRecordCount(s, uint32_t(spec.props.size()));
    for (const PropSpec& p : spec.props)
        WritePropRecord(s, u"Rock.tarvikprop", p.position, p.rotation);
    WriteRecordCount(s, uint32_t(spec.objects.size()));
    for (const CLevelObject& o : spec.objects)
        WriteLevelObject(s, o);
    // What is still buffered is written out before the stream closes, so the level can be loaded
    // as soon as this returns.
    stream.FlushWriteBuffer();
    stream.Close();
}

// "levels/list" with the given names and "[end]".
inline void WriteLevelList(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += n + "\r\n";
    text += "[end]\r\n";
    WriteText("levels/list", text);
}

// A floor from x -50 to 50 with its top at y 0.
inline Block Floor(uint8_t kind = 0) { return Block { -50.0f, -6.0f, 50.0f, 0.0f, kind }; }

// ---- Keys and buttons ----

constexpr uint8_t kKeyA = 0x1E, kKeyD = 0x20, kKeyW = 0x11, kKeySpace = 0x39, kKey1 = 0x02;

using testsupport::PlacedCursor;

// The window a device manager is created for: the game's 1024 x 768 screen.
struct WindowDesc {
    CVector2 GetSize() const { return CVector2(1024, 768); }
    // Not a real window, just a handle that is not null.
    host::HWND GetWindowHandle() const { return reinterpret_cast<host::HWND>(1); }
    int GetStartupFlag() const { return 0; }
};

// The level with the objects the game lends it, on the device of a device manager, in the current folder.
class PlayRig {
public:
    // Expects the data and the level list in the current folder and a created device.
    // With lent key states and cursor the rig leaves the input to its owner (Play only advances the clock
    // and runs the frame); without them it keeps its own, driven by Hold, Let, Button and Aim.
    PlayRig(CD3DManager* manager, host::ScopedFakeClock* clock, CKeyStates* lentKeys = nullptr,
            PlacedCursor* lentCursor = nullptr)
        : m_Manager(manager), m_Clock(clock), m_LentKeys(lentKeys), m_LentCursor(lentCursor)
    {
        // This and the other lent objects are set up before the level's Init, which is given their
        // addresses.
        m_Lends.cursorTexture.Load(manager->GetDevice(), u"data/cursor.png", 0);
        if (!lentCursor) {
            m_Lends.cursor.InitAsGame(manager, &m_Lends.mouse);
            m_Lends.cursor.Place(512, 384);
        }
        m_Lends.props.GetMesh(manager, u"Rock.tarvikprop");
        m_Lends.props.CreateResources(manager);
        m_Level = std::make_unique<CLevel>();
        // Each lent object falls back to the rig's own separately, so keys can be lent without a
        // cursor and the other way round. The music is the rig's own in both cases.
        m_Level->Init(nullptr, manager, &m_Lends.cursorTexture, lentCursor ? lentCursor : &m_Lends.cursor,
                      lentKeys ? lentKeys : &m_Lends.keys, &m_Lends.props, &m_Lends.music);
    }
    ~PlayRig()
    {
        // The level gives up its resources while the device and the lent objects still exist, so
        // the rig must be destroyed before the device manager is released.
        m_Level->ReleaseResources();
        m_Level.reset();
    }

    CLevel& Level() { return *m_Level; }
    // This is the rig's own cursor even when another was lent; the level then follows the lent
    // one, and moving this one does not change the aim.
    PlacedCursor& Cursor() { return m_Lends.cursor; }
    CTexture& CursorTexture() { return m_Lends.cursorTexture; }
    CPropLibrary& Props() { return m_Lends.props; }

    // The table is indexed by key code, and 0x80 marks a key as down, as in a DirectInput keyboard
    // state. It reaches the level with the next Frame; Play does not pass it on.
    void Hold(uint8_t key) { m_Down[key] = 0x80; }
    void Let(uint8_t key) { m_Down[key] = 0; }
    void LetAllKeys() { std::fill(std::begin(m_Down), std::end(m_Down), uint8_t(0)); }
    // Mouse button 0 (left) or 1 (right) down or up from the next frame on.
    void Button(int button, bool down) { m_ButtonDown[button] = down; }
    // Aims the cursor in a direction from the screen centre (y up), `distance` pixels away.
    void Aim(float dx, float dy, float distance = 200.0f)
    {
        // The direction need not have length 1, but it must not be zero, as it is divided by its
        // length. Aim(3, 4, 100) has length 5 and puts the cursor at (572, 304): screen y grows
        // downwards, so the y part is subtracted.
        const float l = std::sqrt(dx * dx + dy * dy);
        m_Lends.cursor.Place(512.0f + dx / l * distance, 384.0f - dy / l * distance);
    }

    // After `ms` milliseconds, the frame of play alone.
    int32_t Play(uint32_t ms = 16)
    {
        // The clock moves first, so the frame sees `ms` as time gone by. Keys and buttons stay as
        // their owner last updated them.
        m_Clock->Advance(ms);
        return m_Level->Frame();
    }

    // One frame of the game after `ms` milliseconds: the rig's own input, then the frame of play.
    int32_t Frame(uint32_t ms = 16)
    {
        m_Clock->Advance(ms);
        m_Lends.keys.Update(m_Down);
        for (int b = 0; b < 2; ++b) {
            ButtonState& s = m_Lends.mouse.m_Button[b];
            // The old state is read before it is overwritten, since the new one depends on both. A
            // button held for two frames and then let go passes through pressed, held, released
            // and up, one state per frame.
            const bool wasDown = s == BUTTON_PRESSED || s == BUTTON_HELD;
            s = m_ButtonDown[b] ? (wasDown ? BUTTON_HELD : BUTTON_PRESSED) : (wasDown ? BUTTON_RELEASED : BUTTON_UP);
        }
        return m_Level->Frame();
    }
    // Frames of `ms` each for `total` milliseconds, or until `until` holds after a frame.
    void Run(uint32_t total, uint32_t ms = 16, const std::function<bool()>& until = {})
    {
        // A frame is always run whole, so the time is rounded up: 100 ms in steps of 16 takes 7
        // frames, 112 ms in all. A total of zero runs none, and `ms` must be above zero for the
        // loop to end.
        for (uint32_t t = 0; t < total; t += ms) {
            Frame(ms);
            // An omitted condition is an empty function, which tests as false and is not called.
            if (until && until())
                return;
        }
    }

    // Reads through the level's creature, so the level must have one by now.
    CVector2 CreaturePosition() const { return m_Level->m_Creature->m_Position.XY(); }
    CVector3 CreatureMomentum() const { return m_Level->m_Creature->m_Momentum; }

private:
    // The manager and the clock are borrowed and must outlive the rig.
    CD3DManager* m_Manager;
    host::ScopedFakeClock* m_Clock;
    CKeyStates* m_LentKeys;
    PlacedCursor* m_LentCursor;
    // Declared before the level, so it is destroyed after it, and the pointers given to Init stay
    // valid for the level's whole life.
    testsupport::LevelLends m_Lends;
    std::unique_ptr<CLevel> m_Level;
    // Keys and buttons keep their state from frame to frame until they are changed. A press and
    // release with no Frame in between leaves no trace.
    uint8_t m_Down[256] = {};
    bool m_ButtonDown[2] = {};
};

} // namespace playtest
