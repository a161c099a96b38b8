#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <stb/stb_image_write.h>

#include "TestSupport.h"
#include "graphics/D3D9.h"
#include "graphics/D3DX9.h"
#include "graphics/Recording.h"

using namespace host;
namespace rec = host::recording;

namespace {

struct Pixels {
    int width, height, channels;
    std::vector<uint8_t> bytes;
};

Pixels Uniform(int width, int height, int channels, const uint8_t (&rgba)[4])
{
    Pixels p { width, height, channels, {} };
    for (int i = 0; i < width * height; ++i)
        p.bytes.insert(p.bytes.end(), rgba, rgba + channels);
    return p;
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Encode(const std::string& kind, const Pixels& p)
{
    std::vector<uint8_t> out;
    if (kind == "png")
        stbi_write_png_to_func(AppendBytes, &out, p.width, p.height, p.channels, p.bytes.data(), p.width * p.channels);
    else if (kind == "jpg")
        stbi_write_jpg_to_func(AppendBytes, &out, p.width, p.height, p.channels, p.bytes.data(), 100);
    else if (kind == "tga")
        stbi_write_tga_to_func(AppendBytes, &out, p.width, p.height, p.channels, p.bytes.data());
    else if (kind == "bmp")
        stbi_write_bmp_to_func(AppendBytes, &out, p.width, p.height, p.channels, p.bytes.data());
    return out;
}

class TextureLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::ResetControls();
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        std::filesystem::create_directory("data");
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp {};
        pp.BackBufferWidth = 1024;
        pp.BackBufferHeight = 768;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &m_Device), D3D_OK);
        d3d->Release();
    }
    void TearDown() override
    {
        m_Device->Release();
        std::filesystem::current_path(m_OldPath);
        rec::ResetControls();
    }

    HRESULT Load(const std::u16string& path, UINT mips, IDirect3DTexture9** texture)
    {
        return D3DXCreateTextureFromFileExW(m_Device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, mips, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
    IDirect3DDevice9* m_Device = nullptr;
};

TEST_F(TextureLoadTest, TheFourImageKindsLoadRoundedUpWithTheirOwnFormat)
{
    struct Case {
        const char* kind;
        int channels;
        D3DFORMAT format;
        uint32_t expected; // every pixel
        int tolerance;
    };
    const uint8_t colour[4] = { 0x20, 0x80, 0xE0, 0x80 };
    const Case cases[] = {
        { "png", 3, D3DFMT_X8R8G8B8, 0xFF2080E0u, 0 },
        { "png", 4, D3DFMT_A8R8G8B8, 0x802080E0u, 0 },
        { "jpg", 3, D3DFMT_X8R8G8B8, 0xFF2080E0u, 3 },
        { "tga", 4, D3DFMT_A8R8G8B8, 0x802080E0u, 0 },
        { "tga", 3, D3DFMT_X8R8G8B8, 0xFF2080E0u, 0 },
        { "bmp", 3, D3DFMT_X8R8G8B8, 0xFF2080E0u, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " with " + std::to_string(c.channels) + " channels");
        testsupport::WriteFileBytes("data/Picture." + std::string(c.kind), Encode(c.kind, Uniform(3, 5, c.channels, colour)));
        IDirect3DTexture9* texture = nullptr;
        // Separators and case as the program spells them.
        ASSERT_EQ(Load(u"DATA\\picture." + std::u16string(c.kind, c.kind + 3), 0, &texture), D3D_OK);
        D3DSURFACE_DESC desc {};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, 4u);
        EXPECT_EQ(desc.Height, 8u);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(texture->GetLevelCount(), 4u); // 8, 4, 2, 1
        for (UINT level : { 0u, 3u })
            for (uint32_t p : rec::TexturePixels(texture, level))
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_NEAR(int((p >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), c.tolerance);
        texture->Release();
    }
}

TEST_F(TextureLoadTest, StretchingKeepsTheEdgesAndMipLevelsAverage)
{
    // Three columns red, green, blue: stretched to four, the outer columns stay pure.
    Pixels p { 3, 2, 3, {} };
    for (int y = 0; y < 2; ++y)
        p.bytes.insert(p.bytes.end(), { 255, 0, 0, 0, 255, 0, 0, 0, 255 });
    testsupport::WriteFileBytes("data/rgb.png", Encode("png", p));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(u"data/rgb.png", 0, &texture), D3D_OK);
    auto level0 = rec::TexturePixels(texture, 0);
    ASSERT_EQ(level0.size(), 8u);
    EXPECT_EQ(level0[0], 0xFFFF0000u);
    EXPECT_EQ(level0[3], 0xFF0000FFu);
    EXPECT_EQ(level0[4], 0xFFFF0000u);
    // Level 1 (2 x 1) averages 2 x 2 blocks of level 0; level 2 (1 x 1) averages level 1.
    const auto level1 = rec::TexturePixels(texture, 1);
    const auto level2 = rec::TexturePixels(texture, 2);
    ASSERT_EQ(level1.size(), 2u);
    ASSERT_EQ(level2.size(), 1u);
    auto channel = [](uint32_t v, int shift) { return int((v >> shift) & 0xFF); };
    for (int shift : { 0, 8, 16 }) {
        EXPECT_NEAR(channel(level1[0], shift), (channel(level0[0], shift) + channel(level0[1], shift) + 1) / 2, 1);
        EXPECT_NEAR(channel(level2[0], shift), (channel(level1[0], shift) + channel(level1[1], shift) + 1) / 2, 1);
    }
    texture->Release();

    // One level only when asked for one.
    ASSERT_EQ(Load(u"data/rgb.png", 1, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
}

TEST_F(TextureLoadTest, MissingDamagedAndEmptySourcesFail)
{
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(Load(u"data/none.png", 0, &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    testsupport::WriteFileBytes("data/bad.png", { 0x89, 'P', 'N', 'G', 1, 2, 3 });
    EXPECT_EQ(Load(u"data/bad.png", 0, &texture), D3DXERR_INVALIDDATA);
    std::filesystem::create_directory("data/folder.png");
    EXPECT_EQ(Load(u"data/folder.png", 0, &texture), D3DXERR_INVALIDDATA);
    const uint8_t byte = 0;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, &byte, 0, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                  &texture),
              D3DERR_INVALIDCALL);
    // A creation the device refuses hands its result back.
    const uint8_t white[4] = { 255, 255, 255, 255 };
    testsupport::WriteFileBytes("data/ok.png", Encode("png", Uniform(2, 2, 4, white)));
    rec::FailNext(rec::Failure::Texture, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Load(u"data/ok.png", 0, &texture), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureLoadTest, ImagesLoadFromMemoryAndEmptyTexturesAreMadeAsAsked)
{
    const uint8_t colour[4] = { 1, 2, 3, 4 };
    const std::vector<uint8_t> tga = Encode("tga", Uniform(16, 16, 4, colour));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, tga.data(), UINT(tga.size()), D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    EXPECT_EQ(rec::TexturePixels(texture, 4)[0], 0x04010203u);
    texture->Release();

    ASSERT_EQ(D3DXCreateTexture(m_Device, 1024, 768, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                &texture),
              D3D_OK);
    D3DSURFACE_DESC desc {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 768u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    texture->Release();
}

} // namespace
