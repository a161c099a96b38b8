// The working folder the editor reads: the default data when the build made it, else small pictures,
// two props and the prop shader of the tests' own.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "level/LevelFile.h"
#include "render/PropLibrary.h"
#include "support/Pictures.h"
#include "TestSupport.h"

namespace editortest {

namespace fs = std::filesystem;

// ---- Working folder ----

inline void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A picture of 0xAARRGGBB pixels as a PNG or BMP file.
inline void WriteImage(const fs::path& path, int width, int height, const std::vector<uint32_t>& argb)
{
    const std::vector<uint8_t> rgba = testsupport::RgbaBytes(argb);
    std::vector<uint8_t> out;
    if (path.extension() == ".bmp")
        stbi_write_bmp_to_func(AppendBytes, &out, width, height, 4, rgba.data());
    else
        stbi_write_png_to_func(AppendBytes, &out, width, height, 4, rgba.data(), width * 4);
    testsupport::WriteFileBytes(path.string(), out);
}

// The prop shader: the mesh's first texture, lit from the viewer's side.
inline const char* const kEditorShader = R"(
float4x4 World : register(c0);
float4x4 ViewProjection : register(c4);
sampler2D Albedo : register(s0);
sampler2D Normals : register(s1);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float light : TEXCOORD1;
};

VSOut VertexShader(float3 pos : POSITION, float3 normal : NORMAL0, float3 first : NORMAL1, float3 second : NORMAL2,
                   float2 uv : TEXCOORD0)
{
    VSOut o;
    float4 world = mul(World, float4(pos, 1));
    o.pos = mul(ViewProjection, world);
    o.uv = uv;
    o.light = 0.4 + 0.6 * saturate(-mul((float3x3)World, normal).z);
    return o;
}

float4 PixelShader(float2 uv : TEXCOORD0, float light : TEXCOORD1) : COLOR
{
    float4 albedo = tex2D(Albedo, uv);
    return float4(albedo.rgb * light, 1);
}
)";

// A square pyramid prop of half-size 2 pointing at the viewer (-z), every triangle with its own vertices.
inline std::vector<uint8_t> PyramidProp(const std::string& text, const std::string& albedo)
{
    std::vector<uint8_t> b;
    auto raw = [&](const void* p, size_t n) {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const std::string head = text + "\r\n" + albedo + "\r\n" + "PropNormal.png\r\n";
    raw(head.data(), head.size());
    b.push_back(0);
    const float c[4][2] = { { -2, -2 }, { 2, -2 }, { 2, 2 }, { -2, 2 } };
    std::vector<NormalMappedVertex> v;
    for (int i = 0; i < 4; ++i) {
        const float* p = c[i];
        const float* q = c[(i + 1) % 4];
        const float nx = (p[0] + q[0]) * 0.35f, ny = (p[1] + q[1]) * 0.35f;
        for (const float* corner : { p, q })
            v.emplace_back(corner[0], corner[1], 0.0f, nx, ny, -0.7f, 0, 1, 0, 1, 0, 0, corner[0] * 0.25f + 0.5f,
                           corner[1] * 0.25f + 0.5f);
        v.emplace_back(0.0f, 0.0f, -1.5f, nx, ny, -0.7f, 0, 1, 0, 1, 0, 0, 0.5f, 0.5f);
    }
    const int32_t count = int32_t(v.size()), triangles = count / 3;
    raw(&count, 4);
    raw(&triangles, 4);
    raw(v.data(), v.size() * sizeof(NormalMappedVertex));
    for (int32_t i = 0; i < count; ++i)
        raw(&i, 4);
    return b;
}

// Fills `folder` with what the editor reads: the default data when the build made it, else small
// pictures, two props and the shader of its own; and a "levels/" folder.
inline void MakeWorkingFolder(const fs::path& folder)
{
#ifdef TARVIK_GAME_DIR
    const fs::path game(TARVIK_GAME_DIR);
    if (fs::exists(game / "data")) {
        // The game's working folder shares its place with build files: take only what the game reads.
        for (const char* sub : { "data", "levels" })
            fs::copy(game / sub, folder / sub, fs::copy_options::recursive);
        fs::create_directories(folder / "levels");
        for (const auto& entry : fs::directory_iterator(game))
            if (entry.is_regular_file() && entry.path().extension() == ".txt")
                fs::copy_file(entry.path(), folder / entry.path().filename());
        return;
    }
#endif
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "levels");
    const fs::path data = folder / "data";
    // Menu quarters: window body, close button, inner area, selection.
    std::vector<uint32_t> menu(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool edge = x % 32 == 0 || x % 32 == 31 || y % 32 == 0 || y % 32 == 31;
            const uint32_t quarter[4] = { 0xFF4A5A7A, 0xFF8A3A3A, 0xFF2A3448, 0xFF6A8AB0 };
            menu[size_t(y) * 64 + size_t(x)] = edge ? 0xFF9AA8C8 : quarter[(y / 32) * 2 + x / 32];
        }
    WriteImage(data / "MenuTex.bmp", 64, 64, menu);
    // The fly: a dark round body with light wings on a clear background.
    std::vector<uint32_t> fly(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 17.5f;
            const bool body = dx * dx + dy * dy < 40.0f;
            const bool wing = std::abs(std::abs(dx) - 8.0f) < 5.0f && dy > -12.0f && dy < -2.0f;
            fly[size_t(y) * 32 + size_t(x)] = body ? 0xFF302010 : (wing ? 0xC0E0F0FF : 0x00000000);
        }
    WriteImage(data / "Fly.png", 32, 32, fly);
    // The cursor: a white arrow with a black rim in the top-left quarter of its cell.
    std::vector<uint32_t> cursor(32 * 32, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= y / 2 + 1 && x < 16; ++x)
            cursor[size_t(y + 16) * 32 + size_t(x + 16)] = (x == y / 2 + 1 || y == 15) ? 0xFF000000 : 0xFFFFFFFF;
    WriteImage(data / "cursor.png", 32, 32, cursor);
    WriteImage(data / "RockAlbedo.png", 4, 4, std::vector<uint32_t>(16, 0xFFB08050));
    WriteImage(data / "BushAlbedo.png", 4, 4, std::vector<uint32_t>(16, 0xFF50A040));
    WriteImage(data / "PropNormal.png", 4, 4, std::vector<uint32_t>(16, 0xFF8080FF));
    testsupport::WriteFileBytes((data / "Bush.tarvikprop").string(), PyramidProp("A bush", "BushAlbedo.png"));
    testsupport::WriteFileBytes((data / "Rock.tarvikprop").string(), PyramidProp("A rock", "RockAlbedo.png"));
    std::ofstream(folder / "EditorShader.txt") << kEditorShader;
}

} // namespace editortest

namespace editortest {

// A small scene for looking at: ground, a platform, a block and a spike of different kinds, two props,
// objects of several types, the start point and the bounds.
inline void WriteSampleLevel(const std::string& path, const std::u16string& propName)
{
    CFileStream stream(path, CFileStream::ModeWrite);
    CSerializer s(&stream);
    WriteLevelHeader(s, { CVector2(-35, -12), CVector4(-45, 28, 45, -28), SeasonSpring });
    struct Outline {
        std::vector<CVector2> points;
        uint8_t kind;
        uint8_t visible;
    };
    const Outline outlines[] = {
        { { { -40, -25 }, { -40, -15 }, { -10, -12 }, { 10, -18 }, { 40, -14 }, { 40, -25 } }, MaterialNormal, 1 },
        { { { 5, 0 }, { 5, 3 }, { 20, 3 }, { 20, 0 } }, MaterialHurt, 1 },
        { { { -30, 5 }, { -30, 12 }, { -22, 12 }, { -22, 5 } }, MaterialSlick, 0 },
        { { { 25, -10 }, { 30, -4 }, { 35, -10 } }, MaterialDeath, 1 },
    };
    WriteRecordCount(s, uint32_t(std::size(outlines)));
    for (const Outline& o : outlines) {
        CShape shape;
        for (const CVector2& p : o.points)
            shape.AddPoint(p);
        shape.Build();
        shape.Material() = o.kind;
        shape.VisibleFlag() = o.visible;
        WriteShapeRecord(s, shape);
    }
    WriteRecordCount(s, 2);
    WritePropRecord(s, propName.c_str(), CVector3(12, -12, 0), 0.3f);
    WritePropRecord(s, propName.c_str(), CVector3(-25, -13, 0), -0.5f);
    const CLevelObject objects[] = { { LevelObjectStaticFlies, { -10, 5 } }, { LevelObjectStaticFlies, { -4, 8 } },
                                     { LevelObjectMovingFlies, { 10, 10 } }, { LevelObjectExit, { 32, 5 } },
                                     { LevelObjectQuicksave, { -35, -8 } },  { LevelObjectHintA, { 0, -5 } } };
    WriteRecordCount(s, uint32_t(std::size(objects)));
    for (const CLevelObject& object : objects)
        WriteLevelObject(s, object);
    stream.FlushWriteBuffer();
    stream.Close();
}

} // namespace editortest
