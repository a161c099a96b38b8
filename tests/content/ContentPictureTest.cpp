// The default levels drawn on the OpenGL backend with the generated data and shaders, as play shows them
// once the fade-in is over; saved as level-<name>.png in this test's folder and checked by pixels.
#include "level_play/LevelFixture.h"

#include <array>

#include "host/core/Clock.h"
#include "level_play/GLPictureFixture.h"

namespace {

constexpr uint8_t kKeyD = 0x20, kKeyW = 0x11, kKeySpace = 0x39;

class ContentPictureTest : public levelfixture::GLPictureTest {
protected:
    static void SetUpTestSuite() { OpenWindow("content"); }

    void SetUp() override
    {
        Enter(TARVIK_GAME_DIR);
        CreateDevice(u"data/cursor.png");
    }

    void Save(const std::string& name)
    {
        std::vector<uint32_t> argb;
        host::UINT w = 0, h = 0;
        ASSERT_TRUE(host::gl::ReadBackBuffer(m_Manager.GetDevice(), argb, w, h));
        SavePng(name, argb, int(w), int(h));
    }
};

TEST_F(ContentPictureTest, EveryLevelShowsItsBackdropBlocksAndCreature)
{
    host::ScopedFakeClock clock(100000);
    for (const char16_t* prop : { u"Rock.tarvikprop", u"Gem.tarvikprop", u"Arch.tarvikprop" })
        m_Lends.props.GetMesh(&m_Manager, prop);
    m_Lends.props.CreateResources(&m_Manager);
    CLevel level;
    m_Lends.InitLevel(level, &m_Manager);
    struct Shot {
        const char16_t* file;
        const char* name;
        float exitX, exitY;
    };
    const Shot levels[] = { { u"01_Meadow.lvl", "meadow", 355, 15 }, { u"02_Orchard.lvl", "orchard", 345, 3 },
                            { u"03_Windy.lvl", "windy", 385, 3 }, { u"04_Frost.lvl", "frost", 460, 3 } };
    for (const auto& [file, name, exitX, exitY] : levels) {
        SCOPED_TRACE(name);
        level.LoadLevel(file);
        uint8_t keys[256] = {};
        for (int frame = 0; frame < 45; ++frame) {
            clock.Advance(16);
            m_Lends.keys.Update(keys);
            ASSERT_EQ(level.Frame(), kFrameNormal);
        }
        std::vector<uint32_t> argb;
        host::UINT w = 0, h = 0;
        ASSERT_TRUE(host::gl::ReadBackBuffer(m_Manager.GetDevice(), argb, w, h));
        ASSERT_EQ(w * h, 1024u * 768u);
        Save(std::string("level-") + name + ".png");
        // The creature stands 1.5 above the start floor, at the centre: the floor's face fills the lower
        // part of the screen, the backdrop the upper part, and neither is black or burnt out.
        const auto mean = [&](int x0, int y0, int x1, int y1) {
            std::array<double, 3> sum {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[size_t(c)] += double((argb[size_t(y) * 1024 + size_t(x)] >> (16 - 8 * c)) & 0xFF);
            for (double& v : sum)
                v /= double((x1 - x0) * (y1 - y0));
            return sum;
        };
        const auto luminance = [](const std::array<double, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; };
        const auto sky = mean(600, 40, 1000, 200), floor = mean(400, 550, 1000, 700);
        EXPECT_GT(luminance(sky), 20.0);
        EXPECT_LT(luminance(sky), 245.0);
        EXPECT_GT(luminance(floor), 20.0);
        EXPECT_LT(luminance(floor), 235.0);
        EXPECT_GT(std::fabs(sky[0] - floor[0]) + std::fabs(sky[1] - floor[1]) + std::fabs(sky[2] - floor[2]), 30.0);

        // The view by the exit, with its arch: the creature is put down a little before it.
        level.m_Creature->m_Position.x = exitX - 15.0f;
        level.m_Creature->m_Position.y = exitY + 1.0f;
        for (int frame = 0; frame < 30; ++frame) {
            clock.Advance(16);
            m_Lends.keys.Update(keys);
            ASSERT_EQ(level.Frame(), kFrameNormal);
        }
        Save(std::string("level-") + name + "-exit.png");
    }
    level.ReleaseResources();
}

} // namespace
