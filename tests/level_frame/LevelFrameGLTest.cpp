// A frame of play on the OpenGL backend after a second of play, saved as play-frame.png in the test's
// build folder for people to look at, with the backdrop, a level block, the creature and the health icons
// checked where they must be.
#include "PlayFixture.h"

#include <SDL.h>

#include "host/graphics/gl/GLDevice.h"
#include "TestSupport.h"

namespace {

using namespace host;
using namespace playtest;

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

// A texture of one colour (0xAARRGGBB).
void FillTexture(CTexture& texture, IDirect3DDevice9* device, uint32_t colour)
{
    texture.Create(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(texture.GetTexture()->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    texture.GetTexture()->UnlockRect(0);
}

// Where a world point appears on the screen through the level camera of the frame.
CVector2 ToScreen(const CLevel& level, float x, float y, float z)
{
    const float eyeZ = level.m_Fade / 25.0f - 60.0f;
    const float ys = 1.0f / std::tan(0.35f * 3.14159265f / 2.0f), xs = ys / (4.0f / 3.0f);
    const float dz = z - eyeZ;
    return CVector2((1.0f + (x - level.m_Camera.x) * xs / dz) * 512.0f, (1.0f - (y - level.m_Camera.y) * ys / dz) * 384.0f);
}

// The world point on the plane at depth z behind a screen pixel.
CVector2 ToWorld(const CLevel& level, float sx, float sy, float z)
{
    const float eyeZ = level.m_Fade / 25.0f - 60.0f;
    const float ys = 1.0f / std::tan(0.35f * 3.14159265f / 2.0f), xs = ys / (4.0f / 3.0f);
    const float dz = z - eyeZ;
    return CVector2(level.m_Camera.x + (sx / 512.0f - 1.0f) * dz / xs, level.m_Camera.y + (1.0f - sy / 384.0f) * dz / ys);
}

// Distance from p to the outline of a shape, negative outside it.
float InsideBy(const CShape& shape, const CVector2& p)
{
    bool inside = false;
    float nearest = 1e30f;
    const uint32_t n = shape.PointCount();
    for (uint32_t i = 0; i < n; ++i) {
        const CVector2 a = shape.m_Points[i].m_Position, b = shape.m_Points[(i + 1) % n].m_Position;
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
            inside = !inside;
        const CVector2 ab = b - a;
        const float t = std::fmax(0.0f, std::fmin(1.0f, (p - a).Dot(ab) / std::fmax(ab.Dot(ab), 1e-12f)));
        nearest = std::fmin(nearest, (a + ab * t - p).Length());
    }
    return inside ? nearest : -nearest;
}

// Paints the backdrop, the level's surfaces and the creature in plain colours, draws the same frame again
// (no time passes, so nothing moves) and checks that each shows where it must: the creature at the screen
// centre, a level block where a visible shape lies, the backdrop where nothing lies, four health icons
// at the top left.
void CheckWherePassesDraw(PlayRig& rig, CD3DManager& manager)
{
    CLevel& level = rig.Level();
    IDirect3DDevice9* device = manager.GetDevice();
    FillTexture(level.m_BackdropLayers[0], device, 0xFF0000FFu);
    FillTexture(level.m_BackdropLayers[1], device, 0x00000000u);
    FillTexture(level.m_BackdropLayers[2], device, 0x00000000u);
    for (CTexture* surface : { &level.m_StoneAlbedo, &level.m_SmoothAlbedo, &level.m_HurtAlbedo })
        FillTexture(*surface, device, 0xFFFFFF00u);
    FillTexture(level.m_AnimatedMesh.GetTexture(), device, 0xFFFF00FFu);
    // No texts over the picture but the fly count.
    for (CVector2* place : { &level.m_HintA, &level.m_HintB, &level.m_HintC, &level.m_Exit })
        *place = CVector2(1e15f, 1e15f);
    level.m_QuicksaveTimer = 0.0f;
    rig.Frame(0);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(gl::ReadBackBuffer(device, pixels, w, h));
    ASSERT_EQ(w, 1024u);
    auto at = [&](const CVector2& p) { return pixels[size_t(p.y) * w + size_t(p.x)] & 0xFFFFFF; };
    auto r = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    auto g = [](uint32_t c) { return int((c >> 8) & 0xFF); };
    auto b = [](uint32_t c) { return int(c & 0xFF); };

    const CVector2 creature = ToScreen(level, level.m_Creature->m_Position.x, level.m_Creature->m_Position.y, 0.0f);
    EXPECT_NEAR(creature.x, 512.0f, 1.0f);
    const uint32_t magenta = at(CVector2(512, 384));
    EXPECT_GT(r(magenta), g(magenta) + 60) << std::hex << magenta;
    EXPECT_GT(b(magenta), g(magenta) + 60) << std::hex << magenta;

    // Screen points on a grid, sorted by what the level holds behind them.
    int blocks = 0, backdrops = 0;
    for (int sy = 120; sy < 740; sy += 31)
        for (int sx = 40; sx < 1000; sx += 37) {
            if (std::fabs(float(sx) - 512.0f) < 60.0f && std::fabs(float(sy) - 384.0f) < 60.0f)
                continue; // the creature and its wires
            // The front faces lie 2 to 2.5 in front of the plane of play, the walls reach 2 behind it.
            const CVector2 world = ToWorld(level, float(sx), float(sy), 0.0f);
            const CVector2 front = ToWorld(level, float(sx), float(sy), -2.3f);
            float deepest = -1e30f;
            bool visibleShape = false;
            for (uint32_t i = 0; i < level.m_Shapes.Count(); ++i) {
                const CShape& shape = level.m_Shapes[i];
                deepest = std::fmax(deepest, InsideBy(shape, world));
                visibleShape = visibleShape || (shape.m_Visible && shape.m_Material != 5 && InsideBy(shape, front) > 1.8f);
            }
            bool nearThing = false;
            for (uint32_t i = 0; i < level.m_Flies.Count(); ++i)
                nearThing = nearThing || (level.m_Flies[i].m_Active && (level.m_Flies[i].m_Position - world).Length() < 8.0f);
            for (CRenderable* prop : level.m_PropQueue.GetRenderables()) {
                const CVector3 p = static_cast<CPropInstance*>(prop)->GetPosition();
                nearThing = nearThing || (CVector2(p.x, p.y) - world).Length() < 12.0f;
            }
            if (nearThing || (sy < 110 && sx < 220))
                continue; // flies, props and the heads-up display
            const uint32_t c = at(CVector2(float(sx), float(sy)));
            if (visibleShape) {
                ++blocks;
                EXPECT_GT(r(c) + g(c), 2 * b(c) + 60) << "block at " << sx << ", " << sy << std::hex << " " << c;
            } else if (deepest < -4.0f) {
                ++backdrops;
                EXPECT_GT(b(c), r(c) + 60) << "backdrop at " << sx << ", " << sy << std::hex << " " << c;
            }
        }
    EXPECT_GT(blocks, 5);
    EXPECT_GT(backdrops, 5);

    for (int i = 0; i < 4; ++i) {
        const uint32_t heart = at(CVector2(float(50 * i + 25), 28.0f));
        EXPECT_GT(r(heart), 0xA0) << i << std::hex << " " << heart;
        EXPECT_LT(b(heart), 0x70) << i << std::hex << " " << heart;
    }
}

class LevelFrameGL : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Kept to the end of the process, so that the GL driver stays loaded.
        static SDL_Window* window = SDL_CreateWindow("play frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        s_Window = window;
    }
    void SetUp() override
    {
        gl::SetWindowProvider([](HWND) { return s_Window; });
        gl::SetFramePacing(false);
        SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });
        m_Build = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_Build);
        SetDirect3DFactory(nullptr);
        gl::SetWindowProvider(nullptr);
    }

    // A second of play at 60 frames per second in the current folder; the last frame's picture is saved
    // as `picture` in the build folder, then the passes are checked.
    void PlayAndCheck(const char16_t* level, const std::string& picture)
    {
        ScopedFakeClock clock(100000);
        SeedRandom(3);
        CD3DManager manager;
        manager.Create(WindowDesc {});
        manager.Clear(0, 1.0f);
        {
            PlayRig rig(&manager, &clock);
            rig.Level().LoadLevel(level);
            rig.Aim(0.6f, 0.5f, 160.0f);
            for (int i = 0; i < 60; ++i)
                rig.Frame(i % 3 == 0 ? 16 : 17);
            ASSERT_EQ(rig.Level().m_PlayState, PlayStatePlaying);
            std::vector<uint32_t> pixels;
            UINT w = 0, h = 0;
            ASSERT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
            ASSERT_EQ(w, 1024u);
            ASSERT_EQ(h, 768u);
            const std::string path = (m_Build / picture).string();
            EXPECT_TRUE(playtest::WritePng(path, int(w), int(h), pixels)) << path;
            std::printf("play frame: %s\n", path.c_str());
            int text = 0;
            for (int y = 50; y < 90; ++y)
                for (int x = 10; x < 60; ++x)
                    text += (pixels[size_t(y) * w + size_t(x)] & 0xFFFFFF) == 0xCFCF40;
            EXPECT_GT(text, 10) << "the fly count";
            CheckWherePassesDraw(rig, manager);
        }
        manager.Release();
    }

    // The back buffer of the last frame, saved in the build folder.
    void Save(CD3DManager& manager, const std::string& picture)
    {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
        const std::string path = (m_Build / picture).string();
        EXPECT_TRUE(playtest::WritePng(path, int(w), int(h), pixels)) << path;
        std::printf("play frame: %s\n", path.c_str());
    }

    static inline SDL_Window* s_Window = nullptr;
    std::filesystem::path m_Build;
};

TEST_F(LevelFrameGL, FrameOfASmallLevelAfterASecond)
{
    testsupport::TempDir folder;
    std::filesystem::current_path(folder.Path());
    WriteLevelData();
    WriteLevel("show.lvl", ShowLevel());
    WriteLevelList({ "show.lvl" });
    PlayAndCheck(u"show.lvl", "play-frame-small.png");
}

TEST_F(LevelFrameGL, WireOfASmallLevel)
{
    testsupport::TempDir folder;
    std::filesystem::current_path(folder.Path());
    WriteLevelData();
    LevelSpec spec = ShowLevel();
    spec.blocks.push_back(Block { -40.0f, 20.0f, 10.0f, 24.0f, 0 });
    WriteLevel("show.lvl", spec);
    WriteLevelList({ "show.lvl" });
    ScopedFakeClock clock(100000);
    SeedRandom(3);
    CD3DManager manager;
    manager.Create(WindowDesc {});
    {
        PlayRig rig(&manager, &clock);
        rig.Level().LoadLevel(u"show.lvl");
        rig.Run(1000);
        rig.Aim(-0.3f, 1.0f);
        rig.Button(0, true);
        rig.Run(600, 16, [&] { return rig.Level().m_WireSlots[0].m_State == WIRE_ATTACHED; });
        ASSERT_EQ(rig.Level().m_WireSlots[0].m_State, WIRE_ATTACHED);
        rig.Hold(kKeySpace);
        rig.Run(400);
        Save(manager, "play-frame-wire.png");
        // The wire's pale strip between the creature and the ceiling.
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
        const CLevel& level = rig.Level();
        const CVector3 a = level.m_WireSlots[0].m_Rope->m_EndA, b = level.m_WireSlots[0].m_Rope->m_EndB;
        const CVector2 mid = ToScreen(level, (a.x + b.x) / 2, (a.y + b.y) / 2, 0.0f);
        int pale = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const uint32_t c = pixels[size_t(int(mid.y) + dy) * w + size_t(int(mid.x) + dx)];
                pale += ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0;
            }
        EXPECT_GT(pale, 3) << "wire at " << mid.x << ", " << mid.y;
    }
    manager.Release();
}

#ifdef TARVIK_GAME_DIR
// The first name in "levels/list" of the current folder (empty when there is none).
std::u16string FirstListedLevel()
{
    std::ifstream list("levels/list", std::ios::binary);
    std::string first;
    std::getline(list, first);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    return std::u16string(first.begin(), first.end());
}
#endif

// The picture while dying: blurred, grey and darkening as the fade rises.
TEST_F(LevelFrameGL, DeathFadeOfTheFirstDefaultLevel)
{
#ifdef TARVIK_GAME_DIR
    std::filesystem::current_path(TARVIK_GAME_DIR);
    const std::u16string name = FirstListedLevel();
    ScopedFakeClock clock(100000);
    SeedRandom(3);
    CD3DManager manager;
    manager.Create(WindowDesc {});
    {
        PlayRig rig(&manager, &clock);
        rig.Level().LoadLevel(name.c_str());
        rig.Run(1000);
        auto brightness = [&] {
            std::vector<uint32_t> pixels;
            UINT w = 0, h = 0;
            EXPECT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
            double sum = 0, colour = 0;
            for (size_t i = 0; i < pixels.size(); i += 7) {
                const int r = int((pixels[i] >> 16) & 0xFF), g = int((pixels[i] >> 8) & 0xFF), b = int(pixels[i] & 0xFF);
                sum += r + g + b;
                colour += std::abs(r - g) + std::abs(g - b);
            }
            return std::pair { sum, colour };
        };
        const auto playing = brightness();
        rig.Level().Die();
        rig.Run(600); // 0.18 s of slowed game time: fade 360
        ASSERT_EQ(rig.Level().m_PlayState, PlayStateDying);
        const float fade = rig.Level().m_Fade;
        EXPECT_GT(fade, 200.0f);
        EXPECT_LT(fade, 700.0f);
        Save(manager, "play-frame-dying.png");
        const auto dying = brightness();
        EXPECT_LT(dying.first, playing.first) << "darker";
        EXPECT_LT(dying.second, playing.second * 0.5) << "greyer";
    }
    manager.Release();
#else
    GTEST_SKIP() << "no default data in this build";
#endif
}

TEST_F(LevelFrameGL, FrameOfTheFirstDefaultLevelAfterASecond)
{
#ifdef TARVIK_GAME_DIR
    std::filesystem::current_path(TARVIK_GAME_DIR);
    const std::u16string name = FirstListedLevel();
    ASSERT_FALSE(name.empty());
    PlayAndCheck(name.c_str(), "play-frame.png");
#else
    GTEST_SKIP() << "no default data in this build";
#endif
}

} // namespace
