// A level of every surface kind drawn through the frame of play on the OpenGL backend, once per season,
// saved as level-<season>.png in this test's folder; checked for the slabs and the backdrop by pixels.
#include "LevelFixture.h"

#include <stb/stb_image_write.h>

#include "GLPictureFixture.h"
#include "host/core/Clock.h"

using namespace levelfixture;

namespace {

// A patterned picture (a grid of tiles with a grain), so that slabs and their texture coordinates show.
std::vector<uint8_t> PatternPng(int size, uint8_t r, uint8_t g, uint8_t b, bool alphaBelow = false)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool mortar = (x % 32) < 2 || (y % 32) < 2;
            const int grain = int((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 28);
            const float f = mortar ? 0.45f : 0.85f + float(grain) / 60.0f;
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(std::min(255.0f, r * f));
            p[1] = uint8_t(std::min(255.0f, g * f));
            p[2] = uint8_t(std::min(255.0f, b * f));
            p[3] = alphaBelow ? (y > size / 2 ? 255 : 0) : 255;
        }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(rendertest::AppendBytes, &out, size, size, 4, pixels.data(), size * 4);
    return out;
}

// A flat normal map: every normal straight out of the surface.
std::vector<uint8_t> FlatNormalPng()
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 128;
        pixels[i + 1] = 128;
        pixels[i + 2] = 255;
        pixels[i + 3] = 255;
    }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(rendertest::AppendBytes, &out, 16, 16, 4, pixels.data(), 16 * 4);
    return out;
}

class LevelPictureTest : public GLPictureTest {
protected:
    static void SetUpTestSuite() { OpenWindow("level picture"); }

    void SetUp() override
    {
        Enter(m_Dir.Path());
        WriteWorkingFolder();
#ifdef TARVIK_CONTENT_SHADERS
        for (const char* name : { "MainShader.txt", "BackdropShader.txt", "BlurShader.txt" })
            if (std::filesystem::exists(std::filesystem::path(TARVIK_CONTENT_SHADERS) / name))
                std::filesystem::copy_file(std::filesystem::path(TARVIK_CONTENT_SHADERS) / name, name,
                                           std::filesystem::copy_options::overwrite_existing);
#endif
        testsupport::WriteFileBytes("data/StoneAlbedo.png", PatternPng(128, 150, 130, 110));
        testsupport::WriteFileBytes("data/SmoothRocksAlbedo.png", PatternPng(128, 110, 140, 170));
        testsupport::WriteFileBytes("data/HurtAlbedo.png", PatternPng(128, 220, 90, 40));
        for (const char* name : { "data/StonesNormal.png", "data/SmoothRocksNormal.png", "data/HurtNormal.png" })
            testsupport::WriteFileBytes(name, FlatNormalPng());
        const uint8_t sky[4][3] = { { 150, 190, 230 }, { 90, 150, 230 }, { 210, 150, 80 }, { 40, 60, 120 } };
        const char* seasons[4] = { "Spring", "Summer", "Autumn", "Winter" };
        for (int s = 0; s < 4; ++s) {
            testsupport::WriteFileBytes(std::string("data/") + seasons[s] + "_1.jpg",
                                        PatternPng(64, sky[s][0], sky[s][1], sky[s][2]));
            testsupport::WriteFileBytes(std::string("data/") + seasons[s] + "_2.png",
                                        PatternPng(64, sky[s][0] / 2, sky[s][1] / 2, sky[s][2] / 3, true));
        }
        CreateDevice();
    }

    std::vector<uint32_t> BackBuffer()
    {
        std::vector<uint32_t> pixels;
        host::UINT w = 0, h = 0;
        EXPECT_TRUE(host::gl::ReadBackBuffer(m_Manager.GetDevice(), pixels, w, h));
        EXPECT_EQ(w * h, 1024u * 768u);
        return pixels;
    }

    testsupport::TempDir m_Dir;
};

TEST_F(LevelPictureTest, EveryKindOfSlabInEverySeason)
{
    LevelSpec spec { .start = { 0, 3 }, .bounds = { -60, 40, 60, -30 } };
    spec.shapes = {
        { { { -40, -10 }, { -40, 0 }, { 40, 0 }, { 40, -10 } }, MaterialNormal },
        { Square(-30, 8, 8), MaterialSmooth },
        { Square(-14, 8, 8), MaterialSlick },
        { Square(2, 8, 8), MaterialHurt },
        { Square(18, 8, 8), MaterialDeath },
        { Square(30, 20, 6), MaterialDrop },
        // A concave L of two pieces and a triangle.
        { { { -38, 22 }, { -38, 32 }, { -34, 32 }, { -34, 26 }, { -26, 26 }, { -26, 22 } }, MaterialNormal },
        { { { 20, 24 }, { 26, 34 }, { 32, 24 } }, MaterialNormal },
    };
    const char* names[4] = { "spring", "summer", "autumn", "winter" };
    host::ScopedFakeClock clock(100000);
    // As the game does once it has read every prop: the pool and the vertex declaration of the meshes.
    m_Lends.props.GetMesh(&m_Manager, u"rock.tarvikprop");
    m_Lends.props.CreateResources(&m_Manager);
    CLevel level;
    m_Lends.InitLevel(level, &m_Manager);
    for (int s = 0; s < 4; ++s) {
        spec.season = uint8_t(s);
        WriteLevel("picture.lvl", spec);
        level.LoadLevel(u"picture.lvl");
        uint8_t keys[256] = {};
        for (int frame = 0; frame < 40; ++frame) {
            clock.Advance(16);
            m_Lends.keys.Update(keys);
            ASSERT_EQ(level.Frame(), kFrameNormal);
        }
        const std::vector<uint32_t> picture = BackBuffer();
        SavePng(std::string("level-") + names[s] + ".png", picture, 1024, 768);
        // The floor's front face lies across the middle of the screen, below the creature; below it and
        // above the platforms is only backdrop.
        const auto at = [&](int x, int y) { return picture[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF; };
        const auto differ = [](uint32_t a, uint32_t b) {
            int d = 0;
            for (int shift : { 0, 8, 16 })
                d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
            return d > 60;
        };
        EXPECT_TRUE(differ(at(300, 450), at(300, 650))) << names[s] << ": no floor in front of the backdrop";
        EXPECT_TRUE(differ(at(575, 275), at(575, 200))) << names[s] << ": no hurt block in front of the backdrop";
    }
    level.ReleaseResources();
}

} // namespace
