// A frame of play on the OpenGL backend after a second of play, saved as play-frame.png in the test's
// build folder for people to look at, with the backdrop, a level block, the creature and the health icons
// checked where they must be.
#include "PlayFixture.h"

#include <SDL.h>

#include "TestSupport.h"
#include "graphics/gl/GLDevice.h"

namespace {

using namespace host;
using namespace playtest;

struct WindowDesc {
    CVector2 GetSize() const { return CVector2(1024, 768); }
    HWND GetWindowHandle() const { return reinterpret_cast<HWND>(1); }
    int GetStartupFlag() const { return 0; }
};

// A level to look at: a floor with rocks on it, two platforms, flies and the first hint near the start.
LevelSpec ShowLevel()
{
    LevelSpec spec;
    spec.start = CVector2(0.0f, 1.35f);
    spec.bounds = CVector4(-60.0f, 40.0f, 60.0f, -20.0f);
    spec.blocks = { Floor(),
                    Block { -30.0f, 8.0f, -14.0f, 11.0f, 0 },
                    Block { 12.0f, 14.0f, 30.0f, 17.0f, 1 },
                    Block { 18.0f, 0.0f, 24.0f, 1.5f, 3 } };
    spec.props = { PropSpec { CVector3(-8.0f, 0.4f, -0.5f), 0.2f }, PropSpec { CVector3(-20.0f, 11.3f, -0.5f), 2.0f },
                   PropSpec { CVector3(9.0f, 0.4f, 0.5f), 4.0f } };
    spec.objects = { CLevelObject(LevelObjectHintA, CVector2(2.0f, 2.0f)),
                     CLevelObject(LevelObjectStaticFlies, CVector2(-12.0f, 6.0f)),
                     CLevelObject(LevelObjectFastFlies, CVector2(14.0f, 8.0f)),
                     CLevelObject(LevelObjectMovingFlies, CVector2(26.0f, 22.0f)) };
    return spec;
}

TEST(LevelFrameGL, FrameOfPlayAfterASecondIsDrawnAndSaved)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Kept to the end of the process, so that the GL driver stays loaded.
    static SDL_Window* window = SDL_CreateWindow("play frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });

    const std::string picture = (std::filesystem::current_path() / "play-frame.png").string();
    const std::filesystem::path previous = std::filesystem::current_path();
    testsupport::TempDir folder;
    std::filesystem::current_path(folder.Path());
    {
        ScopedFakeClock clock(100000);
        SeedRandom(3);
        WriteLevelData();
        WriteLevel("show.lvl", ShowLevel());
        WriteLevelList({ "show.lvl" });
        CD3DManager manager;
        manager.Create(WindowDesc {});
        manager.Clear(0, 1.0f);
        {
            PlayRig rig(&manager, &clock);
            rig.Level().LoadLevel(u"show.lvl");
            rig.Aim(0.6f, 0.5f, 160.0f);
            // A second of play at 60 frames per second; the picture of the last frame is read back
            // before the next frame would draw over it.
            std::vector<uint32_t> pixels;
            UINT w = 0, h = 0;
            for (int i = 0; i < 60; ++i) {
                rig.Frame(i % 3 == 0 ? 16 : 17);
                if (i == 59)
                    ASSERT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
            }
            ASSERT_EQ(rig.Level().m_PlayState, PlayStatePlaying);
            ASSERT_EQ(w, 1024u);
            ASSERT_EQ(h, 768u);
            EXPECT_TRUE(playtest::WritePng(picture, int(w), int(h), pixels)) << picture;
            std::printf("play frame: %s\n", picture.c_str());
            auto at = [&](int x, int y) { return pixels[size_t(y) * w + size_t(x)] & 0xFFFFFF; };
            auto r = [](uint32_t c) { return int((c >> 16) & 0xFF); };
            auto g = [](uint32_t c) { return int((c >> 8) & 0xFF); };
            auto b = [](uint32_t c) { return int(c & 0xFF); };

            // The creature stands at the centre of the screen: green.
            const uint32_t creature = at(512, 380);
            EXPECT_GT(g(creature), r(creature) + 40) << std::hex << creature;
            EXPECT_GT(g(creature), b(creature) + 40) << std::hex << creature;
            // The spring sky above: blue over red.
            const uint32_t sky = at(700, 40);
            EXPECT_GT(b(sky), r(sky) + 30) << std::hex << sky;
            // The floor below the creature and the stone platform up to the left: stone, red over blue.
            for (const auto& [x, y] : { std::pair { 512, 440 }, std::pair { 250, 300 } }) {
                const uint32_t stone = at(x, y);
                EXPECT_GT(r(stone), b(stone) + 15) << x << ", " << y << std::hex << " " << stone;
                EXPECT_GT(r(stone) + g(stone) + b(stone), 120) << x << ", " << y;
            }
            // Four health icons in a row at the top left, red.
            for (int i = 0; i < 4; ++i) {
                const uint32_t heart = at(50 * i + 25, 28);
                EXPECT_GT(r(heart), 0xA0) << i << std::hex << " " << heart;
                EXPECT_LT(b(heart), 0x60) << i << std::hex << " " << heart;
            }
            // The fly count below them in the text colour.
            int text = 0;
            for (int y = 50; y < 90; ++y)
                for (int x = 10; x < 40; ++x)
                    text += at(x, y) == 0xCFCF40;
            EXPECT_GT(text, 10);
        }
        manager.Release();
    }
    std::filesystem::current_path(previous);
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}

} // namespace
