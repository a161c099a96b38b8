// The level's pictures from load to load: a texture already holding the picture of an unchanged file is
// kept; a changed file, another season, a texture replaced behind the level's back and another device are
// read again, and nothing is left behind.
#include "LevelFixture.h"

#include <filesystem>
#include <functional>

using namespace levelfixture;

namespace {

namespace fs = std::filesystem;
namespace rec = host::recording;

// A picture of one colour, 0xAARRGGBB.
std::vector<uint8_t> Plain(int width, int height, uint32_t argb)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), { uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24) });
    std::vector<uint8_t> out;
    stbi_write_png_to_func(rendertest::AppendBytes, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

uint32_t TopLeft(const CTexture& texture) { return rec::TexturePixels(texture.GetTexture(), 0).at(0); }

class LevelTextureTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteLevel("spring.lvl", { .season = 0 });
        WriteLevel("summer.lvl", { .season = 1 });
    }

    // The textures of a load, as the level keeps them.
    static std::vector<host::IDirect3DTexture9*> Held(CLevel& level)
    {
        std::vector<host::IDirect3DTexture9*> held;
        for (CTexture* t : { &level.m_StoneAlbedo, &level.m_StonesNormal, &level.m_SmoothAlbedo, &level.m_SmoothNormal,
                             &level.m_HurtAlbedo, &level.m_HurtNormal, &level.m_CreatureTexture, &level.m_WebTexture,
                             &level.m_FlyTexture, &level.m_BackdropLayers[0], &level.m_BackdropLayers[1],
                             &level.m_BackdropLayers[2] })
            held.push_back(t->GetTexture());
        return held;
    }
};

TEST_F(LevelTextureTest, ALevelLoadedAgainKeepsItsPicturesWithoutDecodingThem)
{
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"spring.lvl");
    const auto first = Held(level);
    const int live = rec::LiveObjects();
    m_Rec->ForgetLog();

    level.LoadLevel(u"spring.lvl");
    EXPECT_EQ(Held(level), first);
    EXPECT_TRUE(m_Rec->CallsNamed("LockRect").empty()) << "a picture was decoded again";
    EXPECT_EQ(rec::LiveObjects(), live);

    // Another season reads its three backdrops and keeps the surfaces; going back reads the first again.
    for (const char16_t* name : { u"summer.lvl", u"spring.lvl" }) {
        m_Rec->ForgetLog();
        level.LoadLevel(name);
        EXPECT_EQ(m_Rec->CallsNamed("LockRect").size(), 3u) << testsupport::Utf8(name);
        const auto held = Held(level);
        EXPECT_EQ(std::vector(held.begin(), held.begin() + 9), std::vector(first.begin(), first.begin() + 9));
        EXPECT_EQ(rec::LiveObjects(), live);
    }
}

TEST_F(LevelTextureTest, AChangedFileIsReadAgain)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t expected;
    };
    const Case cases[] = {
        { "rewritten with another size", [] { testsupport::WriteFileBytes("data/StoneAlbedo.png", Plain(8, 8, 0xFF00FF00)); },
          0xFF00FF00 },
        // The same size, only the time of its last change tells.
        { "rewritten with the same size",
          [] {
              testsupport::WriteFileBytes("data/StoneAlbedo.png", Plain(8, 8, 0xFF0000FF));
              fs::last_write_time("data/StoneAlbedo.png", fs::last_write_time("data/StoneAlbedo.png") + std::chrono::seconds(5));
          },
          0xFF0000FF },
        { "replaced by another file",
          [] {
              testsupport::WriteFileBytes("data/other.png", Plain(8, 8, 0xFFFF0000));
              fs::rename("data/other.png", "data/StoneAlbedo.png");
          },
          0xFFFF0000 },
    };
    CLevel level;
    InitLevel(level);
    testsupport::WriteFileBytes("data/StoneAlbedo.png", Plain(4, 4, 0xFF808080));
    level.LoadLevel(u"spring.lvl");
    EXPECT_EQ(TopLeft(level.m_StoneAlbedo), 0xFF808080u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        level.LoadLevel(u"spring.lvl");
        EXPECT_EQ(TopLeft(level.m_StoneAlbedo), c.expected);
    }
}

TEST_F(LevelTextureTest, ATextureReplacedOrReleasedBehindTheLevelIsLoadedFromItsFileAgain)
{
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"spring.lvl");
    const uint32_t stone = TopLeft(level.m_StoneAlbedo);
    const int live = rec::LiveObjects();

    // Replaced by a texture of the same size and kind, which may take the old one's place in memory.
    level.m_StoneAlbedo.Create(Device(), 4, 4, 3, 0, host::D3DFMT_X8R8G8B8, host::D3DPOOL_DEFAULT);
    level.m_FlyTexture.Release();
    level.LoadLevel(u"spring.lvl");
    EXPECT_EQ(TopLeft(level.m_StoneAlbedo), stone);
    ASSERT_NE(level.m_FlyTexture.GetTexture(), nullptr);
    EXPECT_EQ(rec::LiveObjects(), live);
}

TEST_F(LevelTextureTest, ANewDeviceGetsTexturesOfItsOwn)
{
    {
        CLevel level;
        InitLevel(level);
        level.LoadLevel(u"spring.lvl");
        m_Manager.Release();
        m_Manager.Create(rendertest::FakeWindowDesc {});
        level.LoadLevel(u"spring.lvl");
        for (host::IDirect3DTexture9* texture : Held(level)) {
            host::IDirect3DDevice9* owner = nullptr;
            ASSERT_EQ(texture->GetDevice(&owner), host::D3D_OK);
            EXPECT_EQ(owner, Device());
            owner->Release();
        }
    }
}

// The pictures a load will not keep are decoded ahead, side by side: a damaged one still fails at its own
// load with the usual message, and nothing decoded ahead outlives the load, whether it ends well or not.
TEST_F(LevelTextureTest, ADamagedPictureFailsAtItsOwnLoadAndNothingDecodedAheadIsLeft)
{
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"spring.lvl");
    EXPECT_EQ(host::HostPrefetchedTextureCount(), 0u);
    const std::u16string damaged = u"Texture could not be created: " + std::u16string(host::DXGetErrorDescription(host::D3DXERR_INVALIDDATA));

    // The middle backdrop of the next season, cut short.
    const std::vector<uint8_t> picture = Plain(16, 16, 0xFF336699);
    testsupport::WriteFileBytes("data/Summer_2.png", std::vector(picture.begin(), picture.begin() + 60));
    EXPECT_EQ(testsupport::ThrownText([&] { level.LoadLevel(u"summer.lvl"); }), damaged);
    EXPECT_EQ(host::HostPrefetchedTextureCount(), 0u);

    // Surface pictures: one changed, one damaged after it among those read again.
    testsupport::WriteFileBytes("data/Summer_2.png", picture);
    testsupport::WriteFileBytes("data/StoneAlbedo.png", Plain(8, 8, 0xFF00FF00));
    testsupport::WriteFileBytes("data/HurtNormal.png", { 0x89, 'P', 'N', 'G', 1, 2, 3 });
    EXPECT_EQ(testsupport::ThrownText([&] { level.LoadLevel(u"summer.lvl"); }), damaged);
    EXPECT_EQ(host::HostPrefetchedTextureCount(), 0u);

    testsupport::WriteFileBytes("data/HurtNormal.png", Plain(4, 4, 0xFF8080FF));
    level.LoadLevel(u"summer.lvl");
    EXPECT_EQ(TopLeft(level.m_StoneAlbedo), 0xFF00FF00u);
    EXPECT_EQ(TopLeft(level.m_HurtNormal), 0xFF8080FFu);
    EXPECT_EQ(TopLeft(level.m_BackdropLayers[1]), 0xFF336699u);
    EXPECT_EQ(host::HostPrefetchedTextureCount(), 0u);
}

} // namespace
