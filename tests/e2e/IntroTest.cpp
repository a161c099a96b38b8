// The test program's opening intro on the display: dark at its start, glowing tendrils while it grows, a
// held key fades it out, and the game's start picture follows. Screenshots of the three moments are saved
// as intro-start.png, intro-growth.png and intro-after.png.
#include "E2ESupport.h"

#include <cmath>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "host/window/DirectInput.h"
#include "host/window/ScriptedInput.h"

using namespace e2e;

namespace {

// The picture file scaled to the screen, as 0xAARRGGBB values.
std::vector<uint32_t> PictureOnScreen(const char* path)
{
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path, &w, &h, &n, 3);
    std::vector<uint32_t> out(1024 * 768, 0);
    if (!data) {
        ADD_FAILURE() << "cannot read " << path;
        return out;
    }
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const int sx = std::min(w - 1, int((x + 0.5) * w / 1024.0)), sy = std::min(h - 1, int((y + 0.5) * h / 768.0));
            const unsigned char* p = data + (size_t(sy) * size_t(w) + size_t(sx)) * 3;
            out[size_t(y) * 1024 + size_t(x)] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    stbi_image_free(data);
    return out;
}

// The mean difference of the channels of two pictures, over blocks of 16 x 16 pixels (so that filtering
// and a small offset do not count).
double BlockDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double total = 0;
    int blocks = 0;
    for (int by = 0; by < 768 / 16; ++by)
        for (int bx = 0; bx < 1024 / 16; ++bx) {
            double sa[3] = {}, sb[3] = {};
            for (int y = by * 16; y < by * 16 + 16; ++y)
                for (int x = bx * 16; x < bx * 16 + 16; ++x)
                    for (int c = 0; c < 3; ++c) {
                        sa[c] += double((a[size_t(y) * 1024 + size_t(x)] >> (8 * c)) & 0xFF);
                        sb[c] += double((b[size_t(y) * 1024 + size_t(x)] >> (8 * c)) & 0xFF);
                    }
            for (int c = 0; c < 3; ++c)
                total += std::fabs(sa[c] - sb[c]) / 256.0;
            ++blocks;
        }
    return total / (3.0 * blocks);
}

TEST(Intro, GrowsFadesOnAKeyAndGivesWayToTheStartPicture)
{
    DisplayFolder folder;
    ProgramRun run;
    std::vector<uint32_t> start, growth, after;
    int phaseAtSkip = -1;
    int introTurns = 0;
    run.intro = [&](COpening& intro, CD3DManager& d3d, int turn, host::ScopedFakeClock& clock) {
        clock.Advance(16);
        introTurns = turn + 1;
        if (turn == 3) {
            start = ReadScreen(d3d);
            SavePng("intro-start.png", start);
        }
        // Two seconds into the growth.
        if (turn == 180) {
            EXPECT_EQ(intro.GetPhase(), 1);
            growth = ReadScreen(d3d);
            SavePng("intro-growth.png", growth);
            host::script::KeyDown(host::DIK_SPACE);
        }
        if (turn == 183) {
            phaseAtSkip = intro.GetPhase();
            host::script::KeyUp(host::DIK_SPACE);
        }
    };
    Script script;
    script.Wait(3).Do([&](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenStartPicture);
        after = ReadScreen(t.d3d);
        SavePng("intro-after.png", after);
    });
    script.Tap(host::DIK_ESCAPE).Wait(10);
    run.game = &script;
    EXPECT_EQ(run.Run(true), 0);
    EXPECT_TRUE(run.Boxes().empty()) << testsupport::Utf8(run.Boxes().front().text);

    // The key held switched the intro to its fade-out, which ended it well before it would have ended.
    EXPECT_EQ(phaseAtSkip, 2);
    EXPECT_GT(introTurns, 183);
    EXPECT_LT(introTurns, 183 + 60);
    ASSERT_FALSE(start.empty());
    ASSERT_FALSE(growth.empty());
    ASSERT_FALSE(after.empty());

    // Dark at first; tendrils glowing over the dark background while it grows.
    EXPECT_LT(MeanBrightness(start), 45.0);
    EXPECT_LT(ShareBrighterThan(start, 120), 0.001);
    EXPECT_GT(ShareBrighterThan(growth, 120), 0.002);
    EXPECT_LT(ShareBrighterThan(growth, 120), 0.5);
    // The game's start picture fills the screen.
    const auto picture = PictureOnScreen("data/beginscherm.jpg");
    EXPECT_LT(BlockDifference(after, picture), 12.0);
    EXPECT_GT(BlockDifference(growth, picture), 12.0);
}

} // namespace
