// A working folder in which a CLevel can be initialised and levels loaded, on the recording device: tiny
// pictures for every texture, short sounds, the creature's animation, the three shader files of play, a
// prop, "levels/list" and level files written from a description. Shared by the level tests of
// tests/level_play and the frame-of-play tests of tests/level_frame; include it from there as
// "level_play/LevelFixture.h" (the tests folder is on the include path) and link render, levelplay and stb.
//
// The season tracks and the wind are RIFF wave data under their .mp3 names (the sound layer decodes by
// content), each a constant level (kMusicLevels), so that a test can tell from the mixed output which of
// them is playing.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "game/Cursor.h"
#include "host/sound/Com.h"
#include "level/Level.h"
#include "level/LevelFile.h"
#include "level/Shape.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "render/PropLibrary.h"
#include "render/RenderTestSupport.h"
#include "support/LevelRecords.h"

namespace levelfixture {

using rendertest::Bytes;
using rendertest::ImageBytes;

// The sound layer plays through SDL's dummy driver unless a driver is asked for.
inline const bool kDummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

// ---- Level files ----

struct ShapeSpec {
    std::vector<CVector2> outline; // built with CShape::Build before it is written
    uint8_t kind = 0;
    uint8_t visible = 1;
};

struct PropSpec {
    std::u16string mesh;
    CVector3 position;
    float rotation = 0.0f;
};

struct LevelSpec {
    CVector2 start { 0.0f, 0.0f };
    CVector4 bounds { -50.0f, 50.0f, 50.0f, -50.0f };
    uint8_t season = 0;
    std::vector<ShapeSpec> shapes = {};
    std::vector<PropSpec> props = {};
    std::vector<CLevelObject> objects = {};
};

// A clockwise square (y up) with its lower left corner at (x, y).
inline std::vector<CVector2> Square(float x, float y, float side)
{
    return { { x, y }, { x, y + side }, { x + side, y + side }, { x + side, y } };
}

// The bytes of a level file, as the editor writes them.
inline std::vector<uint8_t> LevelBytes(const LevelSpec& spec)
{
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("tarvik-level-" + std::to_string(::getpid()) + ".bytes"))
                                 .string();
    {
        CFileStream stream(path, CFileStream::ModeWrite);
        CSerializer s(&stream);
        std::vector<std::unique_ptr<CShape>> shapes;
        for (const ShapeSpec& shapeSpec : spec.shapes) {
            CShape& shape = *shapes.emplace_back(std::make_unique<CShape>());
            shape.m_Visible = shapeSpec.visible;
            shape.m_Material = shapeSpec.kind;
            for (const CVector2& p : shapeSpec.outline)
                shape.AddPoint(p);
            shape.Build();
        }
        std::vector<CPropRecord> props;
        for (const PropSpec& prop : spec.props)
            props.push_back(CPropRecord { prop.mesh, prop.position, prop.rotation });
        testsupport::WriteLevelRecords(s, { spec.start, spec.bounds, spec.season }, shapes, props, spec.objects);
        stream.FlushWriteBuffer();
        stream.Close();
    }
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// "levels/<name>" in the current folder.
inline void WriteLevel(const std::string& name, const LevelSpec& spec)
{
    testsupport::WriteFileBytes("levels/" + name, LevelBytes(spec));
}
inline void WriteLevelFileBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    testsupport::WriteFileBytes("levels/" + name, bytes);
}

// "levels/list" from its exact text.
inline void WriteList(const std::string& text)
{
    std::ofstream("levels/list", std::ios::binary | std::ios::trunc) << text;
}

// ---- Data files ----

// Levels of the season tracks and the wind in the mixed output (mono, so both channels carry them).
struct MusicLevel {
    const char* file;
    float level;
};
inline const MusicLevel kMusicLevels[] = {
    { "data/Spring.mp3", 0.0625f }, { "data/Summer.mp3", 0.125f }, { "data/Autumn.mp3", 0.25f },
    { "data/Winter.mp3", 0.375f },  { "data/wind.mp3", 0.03125f },
};

inline std::string WaveBytes(float level, int frames)
{
    auto put16 = [](std::string& out, uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& out, uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    const uint32_t dataBytes = uint32_t(frames) * 2;
    std::string out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 44100);
    put32(out, 44100 * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    const auto sample = uint16_t(int16_t(std::lround(level * 32768.0f)));
    for (int i = 0; i < frames; ++i)
        put16(out, sample);
    return out;
}

// "Tarvik.ani": one triangle with the walking animation first and the hanging one, a frame each.
inline std::vector<uint8_t> AnimationBytes()
{
    Bytes b;
    b.Text("Tarvik test mesh\r\n").Int32(3).Int32(3).UInt16(0).UInt16(1).UInt16(2);
    for (const char* name : { "TarvikWalking.dat", "TarvikHanging.dat" }) {
        b.Text(std::string("\r\n") + name + "\r\n").Int32(1);
        const float v[3][5] = { { 0, 26, 0, 0.5f, 0 }, { -20, -24, 0, 0, 1 }, { 20, -24, 0, 1, 1 } };
        b.Raw(v, sizeof v);
    }
    b.Text("\r\nEnd\r\n");
    return b.Get();
}

// A prop file: its text, two texture names, one ignored byte, V, T, the vertices and the indices.
inline std::vector<uint8_t> PropBytes()
{
    Bytes b;
    b.Text("A test rock\r\nRockAlbedo.png\r\nStonesNormal.png\r\n").Byte(0).Int32(4).Int32(2);
    const float quad[4][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
    for (const auto& p : quad) {
        const NormalMappedVertex v { p[0], p[1], 0, 0, 0, -1, 0, 1, 0, 1, 0, 0, p[0], p[1] };
        b.Raw(&v, sizeof v);
    }
    for (int32_t i : { 0, 1, 2, 0, 2, 3 })
        b.Int32(i);
    return b.Get();
}

// Small HLSL that honours the entry points, inputs and registers of play.
inline const char* const kMainShader = R"(row_major float4x4 World : register(c0);
row_major float4x4 ViewProj : register(c4);
float4 Light0 : register(c0);
sampler2D Albedo : register(s0);
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VertexShader(float3 pos : POSITION, float3 normal : NORMAL0, float3 first : NORMAL1, float3 second : NORMAL2,
                   float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(mul(float4(pos, 1), World), ViewProj);
    o.uv = uv;
    return o;
}
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Albedo, uv) * Light0;
}
)";

inline const char* const kBackdropShader = R"(sampler2D Layer : register(s0);
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VertexShader(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0.5, 1);
    o.uv = uv;
    return o;
}
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Layer, uv);
}
)";

inline const char* const kBlurShader = R"(float4 Offset : register(c0);
float4 Glow : register(c4);
sampler2D Source : register(s0);
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VertexShader1(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0.5, 1);
    o.uv = uv;
    return o;
}
float4 PixelShader1(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Source, uv) * Glow.z;
}
VSOut VertexShader2(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0.5, 1);
    o.uv = uv + Offset.xy;
    return o;
}
float4 PixelShader2(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Source, uv) * 0.5;
}
)";

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every file that CLevel::Init and a level load read, in the current folder, with an empty level list.
inline void WriteWorkingFolder()
{
    namespace fs = std::filesystem;
    fs::create_directories("data");
    fs::create_directories("levels");
    const auto png = ImageBytes("png");
    for (const char* name :
         { "health.png", "StoneAlbedo.png", "StonesNormal.png", "SmoothRocksAlbedo.png", "SmoothRocksNormal.png",
           "HurtAlbedo.png", "HurtNormal.png", "TarvikWeb.png", "Fly.png", "RockAlbedo.png", "Spring_2.png",
           "Spring_3.png", "Summer_2.png", "Summer_3.png", "Autumn_2.png", "Autumn_3.png", "Winter_2.png",
           "Winter_3.png" })
        testsupport::WriteFileBytes(std::string("data/") + name, png);
    const auto jpg = ImageBytes("jpg", 8, 8);
    for (const char* name : { "TarvikAlbedo.jpg", "Spring_1.jpg", "Summer_1.jpg", "Autumn_1.jpg", "Winter_1.jpg" })
        testsupport::WriteFileBytes(std::string("data/") + name, jpg);
    testsupport::WriteFileBytes("data/tarvik.tga", ImageBytes("tga"));
    testsupport::WriteFileBytes("data/Tarvik.ani", AnimationBytes());
    testsupport::WriteFileBytes("data/rock.tarvikprop", PropBytes());
    for (const char* name : { "web.wav", "grab.wav", "nohit.wav", "fly.wav", "hurt.wav", "Lose.wav" })
        WriteText(std::string("data/") + name, WaveBytes(0.5f, 441));
    for (const MusicLevel& music : kMusicLevels)
        WriteText(music.file, WaveBytes(music.level, 44100));
    WriteText("MainShader.txt", kMainShader);
    WriteText("BackdropShader.txt", kBackdropShader);
    WriteText("BlurShader.txt", kBlurShader);
    WriteList("");
}

// Copies the game's data from a working folder (its "data/" and "levels/" folders and its shader files)
// into the current folder.
inline void CopyWorkingFolder(const std::filesystem::path& from)
{
    namespace fs = std::filesystem;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    for (const char* folder : { "data", "levels" })
        fs::copy(from / folder, folder, options);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
}

// ---- The test base ----

// A recording device and a fresh working folder holding the files above; what a CLevel borrows from the
// game (cursor, its texture, key states, prop library, music player) as members. Init writes "levels/list"
// first when a list text is given.
class LevelTest : public rendertest::RenderTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kDummyAudio);
        host::CoInitialize(nullptr);
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        WriteWorkingFolder();
        RenderTest::SetUp();
    }
    void TearDown() override
    {
        m_Props.reset();
        RenderTest::TearDown();
        std::filesystem::current_path(m_OldPath);
        host::CoUninitialize();
    }

    void InitLevel(CLevel& level)
    {
        level.Init(nullptr, &m_Manager, &m_CursorTexture, &m_Cursor, &m_Keys, m_Props.get(), &m_Music);
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
    // Declared before the level of a test, so that they outlive it.
    CTexture m_CursorTexture;
    CCursor m_Cursor;
    CKeyStates m_Keys;
    std::unique_ptr<CPropLibrary> m_Props = std::make_unique<CPropLibrary>();
    CMediaPlayer m_Music;
};

} // namespace levelfixture
