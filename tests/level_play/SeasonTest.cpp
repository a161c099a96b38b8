// The season schemes: backdrop layers, music and wind, shader constants and glow.
#include "LevelFixture.h"

#include <cmath>

#include "host/sound/AudioMixer.h"

using namespace levelfixture;

namespace {

// The values one season must put on the device and into the mix. ExpectScheme turns directions and
// colours into register values first, so both stand here in their plain, unscaled form.
struct ExpectedScheme {
    // Not of unit length: the check divides each by its length over all four components before
    // comparing with vertex constants c9 to c11.
    float directions[3][4];
    // Packed as 0xRRGGBB. Each channel is divided by 256, not 255, and multiplied by the intensity
    // of the same index: spring's first red is 0xE8 = 232, so 232 / 256 * 3 = 2.71875.
    uint32_t colors[3];
    float intensities[3];
    // The fourth component of pixel constants c0 to c2, compared as it stands, without the
    // intensity.
    float w[3];
    // Pixel constant c3 as a whole.
    float parameters[4];
    CVector4 glow;
    float music; // mixed level of what plays
};

// Indexed by the season number, so the order must match kSeasonNames. The music levels all differ,
// which lets the mix alone tell which track plays.
const ExpectedScheme kExpected[4] = {
    { { { -1, 0.2f, -0.4f, 0 }, { 1, 0.2f, -0.4f, 0 }, { 0, -1, 0, 0 } },
      { 0xE8C99D, 0x997FC9, 0x32405A }, { 3, 2, 1.6f }, { 0.3f, 0.3f, 0.2f }, { 5, 0.1f, 0, 0 }, { 2, 1, 1, 0 },
      0.0625f },
    { { { -0.5f, 0.5f, -0.5f, 0 }, { 0, -0.25f, 0, 0 }, { 0, 0.5f, 0.5f, 0 } },
      { 0xE9D39E, 0x649418, 0x4F8FC1 }, { 2.8f, 1.45f, 0.85f }, { 0, 0.3f, 0.1f }, { 1, 0.1f, 0, 0 }, { 2, 1, 1, 0 },
      0.125f },
    { { { -1, 1, -1, 0 }, { 0.5f, 1, 0, 0 }, { 0, -1, 0, 0 } },
      { 0xF2E7B6, 0x556768, 0x725E3E }, { 0.25f, 0.35f, 0.35f }, { 0, 0.4f, 0.4f }, { 8, 0.2f, 0, 0 }, { 1, 0, 2, 0 },
      0.25f + 0.03125f }, // with the wind
    { { { 0, 0.2f, 1, 0 }, { 0, 0.2f, -1, 0 }, { 0, -1, 0, 0 } },
      { 0xBBEDFF, 0x32405A, 0x32405A }, { 5.8f, 0.8f, 0.8f }, { 0.4f, 0.2f, 0.2f }, { 5, 0.1f, 0, 0 }, { 2, 1, 3, 0 },
      0.375f },
};

const char* const kSeasonNames[4] = { "Spring", "Summer", "Autumn", "Winter" };

// Gives each backdrop picture a size that names its season and layer, then compares the device
// state, the glow and the mixed sound with kExpected.
class SeasonTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // Each backdrop picture has a size of its own: 4 << season wide, 4 << layer high.
        for (int s = 0; s < 4; ++s)
            for (int layer = 0; layer < 3; ++layer) {
                // The first layer is a JPEG and the other two are PNGs, so name and encoding must
                // change together.
                const std::string name = std::string("data/") + kSeasonNames[s] + "_" + std::to_string(layer + 1)
                    + (layer == 0 ? ".jpg" : ".png");
                // Winter's first layer, for example, is 32 x 4 and autumn's third 16 x 16, so a
                // picture loaded into the wrong slot shows up in its width or height.
                testsupport::WriteFileBytes(name, ImageBytes(layer == 0 ? "jpg" : "png", 4 << s, 4 << layer));
            }
    }

    // The left channel of the mix, a few frames on.
    static float Playing()
    {
        // Samples are interleaved, so index 8 * kMixChannels is the first channel of frame 8 out
        // of the 16 mixed.
        float out[16 * host::kMixChannels];
        host::MixAudio(out, 16);
        return out[8 * host::kMixChannels];
    }

    // Takes the scheme as an argument instead of reading m_Season, because SetScheme and an
    // unknown season let the two differ.
    void ExpectScheme(CLevel& level, int s)
    {
        const ExpectedScheme& e = kExpected[s];
        for (int layer = 0; layer < 3; ++layer) {
            host::IDirect3DTexture9* texture = level.m_BackdropLayers[layer].GetTexture();
            // A failure here leaves only this helper: the remaining checks of the scheme are
            // skipped, but the calling test runs on.
            ASSERT_NE(texture, nullptr);
            host::D3DSURFACE_DESC desc {};
            texture->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Width, 4u << s) << kSeasonNames[s] << " layer " << layer;
            EXPECT_EQ(desc.Height, 4u << layer);
            EXPECT_EQ(texture->GetLevelCount(), 1u);
        }
        const auto& state = m_Rec->State();
        for (int i = 0; i < 3; ++i) {
            const float* d = e.directions[i];
            const double length = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2] + double(d[3]) * d[3]);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(state.vertexConstants[9 + i][k], d[k] / length, 1e-6) << kSeasonNames[s] << " c" << 9 + i;
            const float rgb[3] = { float((e.colors[i] >> 16) & 0xFF), float((e.colors[i] >> 8) & 0xFF), float(e.colors[i] & 0xFF) };
            // The same product as in the shader constants' definition above: channel / 256 *
            // intensity.
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(state.pixelConstants[i][k], rgb[k] / 256.0f * e.intensities[i]) << kSeasonNames[s] << " c" << i;
            EXPECT_EQ(state.pixelConstants[i][3], e.w[i]);
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(state.pixelConstants[3][k], e.parameters[k]);
        EXPECT_EQ(level.m_SchemeGlow, e.glow);
        EXPECT_FLOAT_EQ(Playing(), e.music) << kSeasonNames[s] << " music";
    }

    // As a member it is in force from before SetUp until the fixture is destroyed, so it covers
    // each call of Playing.
    host::ScopedManualMixing m_Manual;
};

TEST_F(SeasonTest, EachSeasonSetsItsPicturesMusicAndConstants)
{
    CLevel level;
    InitLevel(level);
    // Winter directly after autumn shows that the wind stops, and the second spring shows that a
    // scheme can be set again after the others.
    for (int s : { 0, 1, 2, 3, 0 }) {
        WriteLevel("season.lvl", { .season = uint8_t(s) });
        level.LoadLevel(u"season.lvl");
        EXPECT_EQ(level.m_Season, s);
        ExpectScheme(level, s);
    }
    // The values given for two of them, as numbers.
    WriteLevel("season.lvl", { .season = 0 });
    level.LoadLevel(u"season.lvl");
    const auto& c = m_Rec->State().vertexConstants;
    // Literal results, independent of the formula in ExpectScheme: the length of (-1, 0.2, -0.4)
    // is sqrt(1.2) = 1.0954, and -1 / 1.0954 = -0.9129.
    EXPECT_NEAR(c[9][0], -0.9129f, 1e-4f);
    EXPECT_NEAR(c[9][1], 0.1826f, 1e-4f);
    EXPECT_NEAR(c[9][2], -0.3651f, 1e-4f);
    EXPECT_EQ(c[11][1], -1.0f);
    // Summer's third colour is 0x4F8FC1 at intensity 0.85, so red is 79 / 256 * 0.85, about 0.262.
    level.SetScheme(1);
    EXPECT_FLOAT_EQ(m_Rec->State().pixelConstants[2][0], 0x4F / 256.0f * 0.85f);
    EXPECT_FLOAT_EQ(m_Rec->State().pixelConstants[2][2], 0xC1 / 256.0f * 0.85f);
}

TEST_F(SeasonTest, SwitchingTheSchemeKeepsTheLevelsSeasonAndTheWindFollowsAutumn)
{
    WriteLevel("spring.lvl", { .season = 0 });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"spring.lvl");
    level.SetScheme(2);
    EXPECT_EQ(level.m_Season, 0);
    ExpectScheme(level, 2);
    level.SetScheme(3);
    ExpectScheme(level, 3); // the wind is paused
    // The wind has to come back after its pause: 0.25 of music plus 0.03125 of wind.
    level.SetScheme(2);
    EXPECT_FLOAT_EQ(Playing(), 0.25f + 0.03125f);
}

TEST_F(SeasonTest, ALevelOfTheSameSeasonDoesNotRestartItsMusic)
{
    WriteLevel("a.lvl", { .season = 1 });
    WriteLevel("b.lvl", { .season = 1 });
    WriteLevel("c.lvl", { .season = 3 });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"a.lvl");
    // Created after the first load, so that the track loaded for a.lvl is not among the events.
    host::ScopedGraphEventLog log;
    level.LoadLevel(u"b.lvl");
    for (const host::GraphEvent& event : log.Events()) {
        EXPECT_NE(event.what, "RenderFile");
        EXPECT_NE(event.what, "SetPositions");
    }
    log.Clear();
    // The counterpart that gives the loop above its meaning: a load that does change season must
    // show RenderFile in the same log.
    level.LoadLevel(u"c.lvl");
    bool rendered = false;
    for (const host::GraphEvent& event : log.Events())
        rendered = rendered || event.what == "RenderFile";
    EXPECT_TRUE(rendered) << "another season loads its track";
}

TEST_F(SeasonTest, ASeasonBeyondWinterChangesNothing)
{
    // A valid season comes first, so that there is a known scheme for the odd one to leave in
    // place.
    WriteLevel("summer.lvl", { .season = 1 });
    WriteLevel("odd.lvl", { .season = 9 });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"summer.lvl");
    host::IDirect3DTexture9* before = level.m_BackdropLayers[0].GetTexture();
    level.LoadLevel(u"odd.lvl");
    // The number from the file is kept as read, though no scheme belongs to it.
    EXPECT_EQ(level.m_Season, 9);
    EXPECT_EQ(level.m_BackdropLayers[0].GetTexture(), before);
    ExpectScheme(level, 1);
    // 4 is the first number past the table, the nearest one that must be ignored.
    level.SetScheme(4);
    ExpectScheme(level, 1);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_FALSE(std::isnan(m_Rec->State().pixelConstants[i][k]));
}

} // namespace
