/*
 * Writes or builds small image files, loads them through the D3DX texture functions on a recording
 * device, and compares the pixels of the resulting levels with expected values. Pixels made by
 * Uniform or Gradient go through Encode into file bytes, while Bmp and TgaHeader lay out bytes by
 * hand for forms that need exact control. These bytes are then loaded from memory or from a
 * temporary directory that the fixture makes current. The prefetch tests run the same loads while
 * a HostTextureFilePrefetch is alive and expect equal results, with HostPrefetchedTextureCount
 * showing how many requests still wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <stb/stb_image_write.h>

#include "host/graphics/D3D9.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/recording/Recording.h"
#include "host_graphics/DeviceParameters.h"
#include "TestSupport.h"

using namespace host;
namespace rec = host::recording;

namespace {

// Rows follow each other from the top without padding, with the channels of a pixel side by side
// in the order r, g, b, a, so bytes holds width * height * channels values.
struct Pixels {
    int width, height, channels;
    std::vector<uint8_t> bytes;
};

// Takes the first channels values of rgba for a pixel; with 3 channels the alpha given is left
// out.
Pixels Uniform(int width, int height, int channels, const uint8_t (&rgba)[4])
{
    Pixels p { width, height, channels, {} };
    for (int i = 0; i < width * height; ++i)
        p.bytes.insert(p.bytes.end(), rgba, rgba + channels);
    return p;
}

// The callback of the stb writers. They may hand over a file in several pieces, so each piece is
// added at the end of the vector passed as context.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The channel count decides whether the file carries alpha. A kind outside the four names gives an
// empty vector. JPEG stays lossy even at quality 100, so its pixels need a tolerance when
// compared.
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

// Low byte first, as BMP and TGA store numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A BMP of 0xAARRGGBB pixels given top row first, 24 or 32 bits, rows stored bottom up or top down.
std::vector<uint8_t> Bmp(int width, int height, int bpp, bool topDown, const std::vector<uint32_t>& pixels)
{
    // BMP rows are padded to a multiple of four bytes. Two pixels of 24 bits take 6 bytes, and (48
    // + 31) / 32 * 4 gives 8.
    const uint32_t stride = uint32_t((width * bpp + 31) / 32 * 4);
    std::vector<uint8_t> out { 'B', 'M' };
    // The file header of 14 bytes and the info header of 40 come before the pixels, which makes 54
    // both here and as the pixel offset below.
    Put32(out, 54 + stride * uint32_t(height));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    // A negative height marks rows stored top down; the cast keeps its two's complement bits.
    Put32(out, uint32_t(topDown ? -height : height));
    Put16(out, 1);
    Put16(out, uint32_t(bpp));
    // Six zero fields of four bytes fill the info header: 16 bytes are written so far, and 24 more
    // make 40. Zero in the first of them means uncompressed.
    for (int i = 0; i < 6; ++i)
        Put32(out, 0);
    for (int row = 0; row < height; ++row) {
        // With two rows stored bottom up, the first row written is y = 1.
        const int y = topDown ? row : height - 1 - row;
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y * width + x)];
            // The low byte of 0xAARRGGBB is blue, so this gives the b, g, r order of the format.
            out.insert(out.end(), { uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16) });
            if (bpp == 32)
                out.push_back(uint8_t(p >> 24));
        }
        // Fills the row with zeros up to the stride.
        out.resize(start + stride, 0);
    }
    return out;
}

// The 18-byte header of an uncompressed 32-bit TGA, rows top down.
std::vector<uint8_t> TgaHeader(uint32_t width, uint32_t height)
{
    // The third byte, 2, is the type for uncompressed true colour.
    std::vector<uint8_t> out { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    Put16(out, width);
    Put16(out, height);
    out.push_back(32);
    // Eight alpha bits in the low half, and the bit that puts the first row at the top.
    out.push_back(0x28);
    return out;
}

// Gives a test a device and an empty "data" directory below a temporary current directory, so the
// relative paths in the tests reach files of that test alone.
class TextureLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::ResetControls();
        // Has to be read before the current directory changes, or TearDown could not go back.
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        std::filesystem::create_directory("data");
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = devicesupport::BackBufferOnly();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &m_Device), D3D_OK);
        d3d->Release();
    }
    void TearDown() override
    {
        m_Device->Release();
        // m_Dir is destroyed after TearDown, so the process has left the temporary directory by
        // then.
        std::filesystem::current_path(m_OldPath);
        // A failure requested with FailNext must not carry over into another test.
        rec::ResetControls();
    }

    // Leaves size and format to the file: sides are rounded up to powers of two and the format
    // follows the alpha channel. A mips value of 0 asks for the whole chain down to 1 x 1.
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
    // Three channels give an X8 format with alpha read back as FF; four keep the 0x80 of the
    // colour. The JPEG row alone has a tolerance, being lossy.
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
        // The picture is 3 x 5; the next powers of two are 4 and 8.
        EXPECT_EQ(desc.Width, 4u);
        EXPECT_EQ(desc.Height, 8u);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(texture->GetLevelCount(), 4u); // 8, 4, 2, 1
        // The largest and the smallest level. One colour throughout must survive both the
        // stretching and the averaging.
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
    // Both rows are alike, so stretching and averaging can change colours along x only.
    for (int y = 0; y < 2; ++y)
        p.bytes.insert(p.bytes.end(), { 255, 0, 0, 0, 255, 0, 0, 0, 255 });
    testsupport::WriteFileBytes("data/rgb.png", Encode("png", p));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(u"data/rgb.png", 0, &texture), D3D_OK);
    auto level0 = rec::TexturePixels(texture, 0);
    ASSERT_EQ(level0.size(), 8u);
    // Column 0 samples at 0.5 * 0.75 - 0.5 = -0.125, held at 0, and column 3 at 3.5 * 0.75 - 0.5 =
    // 2.125, held at 2: pure red and pure blue. Index 4 starts the second row.
    EXPECT_EQ(level0[0], 0xFFFF0000u);
    EXPECT_EQ(level0[3], 0xFF0000FFu);
    EXPECT_EQ(level0[4], 0xFFFF0000u);
    // Level 1 (2 x 1) averages 2 x 2 blocks of level 0; level 2 (1 x 1) averages level 1.
    const auto level1 = rec::TexturePixels(texture, 1);
    const auto level2 = rec::TexturePixels(texture, 2);
    ASSERT_EQ(level1.size(), 2u);
    ASSERT_EQ(level2.size(), 1u);
    auto channel = [](uint32_t v, int shift) { return int((v >> shift) & 0xFF); };
    // Alpha is left out; the source has none.
    for (int shift : { 0, 8, 16 }) {
        // The two rows of level 0 are equal, so the mean of a 2 x 2 block is the mean of two
        // neighbours in one row.
        EXPECT_NEAR(channel(level1[0], shift), (channel(level0[0], shift) + channel(level0[1], shift) + 1) / 2, 1);
        EXPECT_NEAR(channel(level2[0], shift), (channel(level1[0], shift) + channel(level1[1], shift) + 1) / 2, 1);
    }
    texture->Release();

    // One level only when asked for one.
    ASSERT_EQ(Load(u"data/rgb.png", 1, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
}

// Every level of a texture from lossless files of varied sizes, byte for byte against the filters taken
// one channel at a time: bilinear stretching between pixel centres to the next powers of two, then
// rounded means of 2 x 2 blocks (a side of 1 counts its pixel twice). Without alpha every level is opaque.
TEST_F(TextureLoadTest, EveryLevelHoldsTheFilteredPicture)
{
    struct Case {
        const char* kind;
        int width, height, channels;
    };
    // Sizes that already are powers of two, sizes that need stretching, and sides of 1, where the
    // filters have no second pixel to read.
    const Case cases[] = { { "png", 64, 32, 4 }, { "png", 37, 11, 3 }, { "png", 1, 9, 4 }, { "tga", 5, 3, 4 },
                           { "tga", 16, 1, 3 },  { "bmp", 7, 6, 3 },   { "png", 1, 1, 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + " x " + std::to_string(c.height) + " x "
                     + std::to_string(c.channels));
        Pixels p { c.width, c.height, c.channels, {} };
        // A fixed seed gives the same picture in every run. The unsigned product wraps by
        // definition, and the byte comes from bits 16 to 23 because the low bits of such a
        // generator repeat quickly.
        uint32_t seed = 12345;
        for (int i = 0; i < c.width * c.height * c.channels; ++i) {
            seed = seed * 1103515245u + 12345u;
            p.bytes.push_back(uint8_t(seed >> 16));
        }
        const auto file = Encode(c.kind, p);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, file.data(), UINT(file.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK);

        // The expected levels, channel by channel (r, g, b, a).
        int w = 1, h = 1;
        // The smallest power of two not below the side: 37 becomes 64, 11 becomes 16, and 1 stays
        // 1.
        while (w < c.width)
            w *= 2;
        while (h < c.height)
            h *= 2;
        // A file without alpha reads as opaque here, so all four channels can go through the same
        // arithmetic.
        auto source = [&](int x, int y, int k) {
            return k < c.channels ? float(p.bytes[size_t((y * c.width + x) * c.channels + k)]) : 255.0f;
        };
        std::vector<int> level(size_t(w * h * 4));
        const float sx = float(c.width) / float(w), sy = float(c.height) / float(h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Maps the centre of a target pixel into the source. For 5 columns stretched to 8,
                // x = 3 lands at 3.5 * 0.625 - 0.5 = 1.6875: between columns 1 and 2, with weight
                // 0.6875 on the second. The clamp stops the edges from reaching outside.
                const float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(c.width - 1));
                const float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(c.height - 1));
                // At the last column or row the second sample is the first one again, which also
                // covers a side of 1.
                const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, c.width - 1), y1 = std::min(y0 + 1, c.height - 1);
                for (int k = 0; k < 4; ++k) {
                    // The comparison at the end is exact, so reordering these float operations may
                    // push a value across a rounding edge.
                    const float top = source(x0, y0, k) + (source(x1, y0, k) - source(x0, y0, k)) * (fx - float(x0));
                    const float bottom = source(x0, y1, k) + (source(x1, y1, k) - source(x0, y1, k)) * (fx - float(x0));
                    const float v = top + (bottom - top) * (fy - float(y0));
                    // Adding a half before the cut to int rounds to the nearest value: 127.5
                    // becomes 128.
                    level[size_t((y * w + x) * 4 + k)] = int(std::clamp(v + 0.5f, 0.0f, 255.0f));
                }
            }
        // A longest side of 64 has bit width 7, for the levels 64, 32, 16, 8, 4, 2 and 1.
        ASSERT_EQ(texture->GetLevelCount(), DWORD(std::bit_width(unsigned(std::max(w, h)))));
        for (UINT l = 0; l < texture->GetLevelCount(); ++l) {
            // Level 0 is compared as stretched. A later level is made from the rounded level
            // before it, so rounding builds up step by step as it does along a mip chain.
            if (l > 0) {
                // A side that has reached 1 stays there while the other goes on halving: 16 x 1
                // becomes 8 x 1.
                const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
                std::vector<int> next(size_t(nw * nh * 4));
                for (int y = 0; y < nh; ++y)
                    for (int x = 0; x < nw; ++x)
                        for (int k = 0; k < 4; ++k) {
                            auto at = [&](int px, int py) {
                                // With a height of 1 the second row asked for is held at row 0, so
                                // that pixel counts twice.
                                return level[size_t((std::min(py, h - 1) * w + std::min(px, w - 1)) * 4 + k)];
                            };
                            // Adding 2 before the division rounds the mean, halves upwards: a sum
                            // of 10 gives 12 / 4 = 3.
                            next[size_t((y * nw + x) * 4 + k)]
                                = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4;
                        }
                level = std::move(next);
                // The old sizes have to last until next is complete, because the lambda at reads w
                // and h by reference.
                w = nw;
                h = nh;
            }
            const auto got = rec::TexturePixels(texture, l);
            ASSERT_EQ(got.size(), size_t(w * h));
            for (size_t i = 0; i < got.size(); ++i) {
                const uint32_t a = c.channels == 4 ? uint32_t(level[i * 4 + 3]) : 255u;
                const uint32_t want = a << 24 | uint32_t(level[i * 4]) << 16 | uint32_t(level[i * 4 + 1]) << 8
                    | uint32_t(level[i * 4 + 2]);
                ASSERT_EQ(got[i], want) << "level " << l << ", pixel " << i;
            }
        }
        texture->Release();
    }
}

TEST_F(TextureLoadTest, MissingDamagedAndEmptySourcesFail)
{
    // A pointer that is not null going in, so that null afterwards proves the failed call cleared
    // it.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(Load(u"data/none.png", 0, &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    // Begins like a PNG and then breaks off, so the name and the first bytes alone do not make it
    // load.
    testsupport::WriteFileBytes("data/bad.png", { 0x89, 'P', 'N', 'G', 1, 2, 3 });
    EXPECT_EQ(Load(u"data/bad.png", 0, &texture), D3DXERR_INVALIDDATA);
    // A directory with the name of a picture exists but cannot be read as a file.
    std::filesystem::create_directory("data/folder.png");
    EXPECT_EQ(Load(u"data/folder.png", 0, &texture), D3DXERR_INVALIDDATA);
    const uint8_t byte = 0;
    // The address is valid and the length is zero, so the length alone causes the refusal. This is
    // a bad call and not bad data, hence the other error code.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, &byte, 0, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                  &texture),
              D3DERR_INVALIDCALL);
    // A creation the device refuses hands its result back.
    const uint8_t white[4] = { 255, 255, 255, 255 };
    testsupport::WriteFileBytes("data/ok.png", Encode("png", Uniform(2, 2, 4, white)));
    // The file itself is good, so the error expected below can come from the device alone and must
    // reach the caller unchanged.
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
    // Level 4 is the single pixel at the end of 16, 8, 4, 2, 1. The bytes 1, 2, 3, 4 are r, g, b,
    // a, which gives 04 01 02 03 as 0xAARRGGBB.
    EXPECT_EQ(rec::TexturePixels(texture, 4)[0], 0x04010203u);
    texture->Release();

    // Sizes given outright are kept: 768 is no power of two and must not be rounded up as a file's
    // size would be.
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

TEST_F(TextureLoadTest, TopDownBmpFilesLoadUpright)
{
    // Red and green above blue and white: a flip, swapped columns or swapped channels would each
    // change the list. At 2 x 2 nothing is stretched, so the pixels can be compared exactly.
    const std::vector<uint32_t> pixels { 0x80FF0000, 0x8000FF00, 0x800000FF, 0x80FFFFFF };
    for (int bpp : { 24, 32 })
        for (bool topDown : { false, true }) {
            SCOPED_TRACE(std::to_string(bpp) + (topDown ? " bits, top down" : " bits, bottom up"));
            const auto file = Bmp(2, 2, bpp, topDown, pixels);
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, file.data(), UINT(file.size()), D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                      D3D_OK);
            std::vector<uint32_t> expected = pixels;
            // A 24-bit file has no place for the 0x80 alpha, so its pixels come back opaque.
            if (bpp == 24)
                for (uint32_t& p : expected)
                    p |= 0xFF000000u;
            EXPECT_EQ(rec::TexturePixels(texture, 0), expected);
            texture->Release();
        }
}

TEST_F(TextureLoadTest, FilesCutShortFailWithoutATexture)
{
    const uint8_t colour[4] = { 0x20, 0x80, 0xE0, 0x80 };
    // The header of 18 bytes and 16 pixels of 4 bytes make a file of 82 bytes.
    std::vector<uint8_t> tga = TgaHeader(4, 4);
    for (int i = 0; i < 16; ++i)
        tga.insert(tga.end(), { 1, 2, 3, 4 });
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        size_t keep; // bytes of the file kept
    };
    // The stb writer packs TGA files in runs by default, which takes a different path through a
    // decoder than the plain file above.
    const auto rleTga = Encode("tga", Uniform(8, 8, 4, colour));
    const auto bmp = Encode("bmp", Uniform(8, 8, 3, colour));
    const auto png = Encode("png", Uniform(8, 8, 4, colour));
    const auto jpg = Encode("jpg", Uniform(64, 64, 3, colour));
    // The cuts fall at the end of a header, between rows and inside the pixel data. Rows of the
    // BMP take 8 * 3 = 24 bytes and need no padding, so 4 * 24 keeps exactly half of them.
    const Case cases[] = {
        { "tga, header only", tga, 18 },
        { "tga, half the pixels", tga, 18 + 32 },
        { "tga, one byte short", tga, tga.size() - 1 },
        { "run-length tga, one byte short", rleTga, rleTga.size() - 1 },
        { "bmp, header only", bmp, 54 },
        { "bmp, half the rows", bmp, 54 + 4 * 24 },
        { "bmp, last pixel short", bmp, bmp.size() - 8 },
        { "png, half", png, png.size() / 2 },
        { "jpg, half", jpg, jpg.size() / 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The complete file loads.
        IDirect3DTexture9* texture = nullptr;
        // Shows that the whole file is good, so the failure further down is due to the cut.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, c.file.data(), UINT(c.file.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK);
        texture->Release();
        // Kept in a buffer of its own, so that a read past the cut is seen by the sanitizer.
        const std::vector<uint8_t> cut(c.file.begin(), c.file.begin() + long(c.keep));
        // Set to a value other than null again, to see the failing call clear it.
        texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, cut.data(), UINT(cut.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                      1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &texture),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
    }
}

// A 24-byte JPEG whose Huffman table counts add up to more than 256 codes.
TEST_F(TextureLoadTest, JpegWithAnImpossibleHuffmanTableFails)
{
    // The start marker, then a Huffman table segment. Its length 0x13 is 19: the 2 length bytes, 1
    // table byte and 16 counts.
    std::vector<uint8_t> jpg { 0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00 };
    // Sixteen counts of 255 add up to 4080 codes.
    jpg.insert(jpg.end(), 16, 0xFF);
    jpg.push_back(0x00);
    ASSERT_EQ(jpg.size(), 24u);
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, jpg.data(), UINT(jpg.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
}

// Sizes come from the header: an image wider or taller than the device allows is refused before its
// pixels are read (these files have none, which decoding would find).
TEST_F(TextureLoadTest, ImagesBeyondTheDeviceLimitAreRefusedFromTheHeader)
{
    struct Case {
        uint32_t width, height;
    };
    // Too wide, too tall, too wide by a single pixel, and both sides at the largest value the
    // 16-bit header fields hold.
    for (const Case& c : { Case { 16385, 2048 }, Case { 2048, 16385 }, Case { 8193, 1 }, Case { 65535, 65535 } }) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto header = TgaHeader(c.width, c.height);
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        // The error code tells which check came first: reading the absent pixels would have given
        // D3DXERR_INVALIDDATA.
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, header.data(), UINT(header.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(texture, nullptr);
    }
    // At the limit the same header is read on, and its missing pixels are found.
    const auto header = TgaHeader(8192, 4);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_Device, header.data(), UINT(header.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                  1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
}

// Files decoded ahead on worker threads: each load takes its own file's pixels, exactly as a load of its
// own would make them, and nothing outlives the prefetch.
class TexturePrefetchTest : public TextureLoadTest {
protected:
    // Holds the same size, mip and format arguments that Load passes. The two must stay alike,
    // since a request with other arguments is a separate one and would not serve that load.
    static HostTextureFileRequest Request(const std::u16string& path, UINT mips)
    {
        return { path, D3DX_DEFAULT, D3DX_DEFAULT, mips, D3DFMT_UNKNOWN };
    }
    // Every level of the texture, with its format.
    static std::vector<std::vector<uint32_t>> Levels(IDirect3DTexture9* texture)
    {
        std::vector<std::vector<uint32_t>> levels;
        for (UINT level = 0; level < texture->GetLevelCount(); ++level)
            levels.push_back(rec::TexturePixels(texture, level));
        D3DSURFACE_DESC desc {};
        texture->GetLevelDesc(0, &desc);
        // The format goes in as a last entry, so one comparison covers both pixels and format, and
        // a texture with a single level gives a list of two.
        levels.push_back({ uint32_t(desc.Format) });
        return levels;
    }
    // Gives an empty list when the load fails, so callers check the size before they index into
    // it.
    std::vector<std::vector<uint32_t>> LoadLevels(const std::u16string& path, UINT mips)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(Load(path, mips, &texture), D3D_OK) << testsupport::Utf8(path);
        if (!texture)
            return {};
        auto levels = Levels(texture);
        texture->Release();
        return levels;
    }
};

// Pixels that vary from place to place, so that a wrong stretch, mip level or alpha shows.
Pixels Gradient(int width, int height, int channels)
{
    Pixels p { width, height, channels, {} };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The casts wrap modulo 256: x = 7, y = 0 gives 259, stored as 3. Alpha falls by 11 a
            // column and wraps from x = 24 on.
            const uint8_t v[4] = { uint8_t(x * 37 + y), uint8_t(y * 53), uint8_t(x * y * 7), uint8_t(255 - x * 11) };
            p.bytes.insert(p.bytes.end(), v, v + channels);
        }
    return p;
}

TEST_F(TexturePrefetchTest, PrefetchedLoadsHoldTheSameLevelsAsLoadsOfTheirOwn)
{
    struct Case {
        const char16_t* path;
        const char* kind;
        int width, height, channels;
        UINT mips;
    };
    // Covers all four file kinds, stretched and unstretched sizes, pictures with and without
    // alpha, and mip requests for all, one or three levels.
    const Case cases[] = {
        { u"data/stretched.png", "png", 13, 7, 4, 0 }, { u"data/square.png", "png", 16, 8, 4, 0 },
        { u"data/opaque.png", "png", 16, 16, 3, 1 },   { u"data/photo.jpg", "jpg", 24, 10, 3, 0 },
        { u"data/sprite.tga", "tga", 5, 9, 4, 0 },     { u"data/flat.bmp", "bmp", 8, 8, 3, 1 },
        { u"data/twice.png", "png", 9, 9, 4, 3 },
    };
    std::vector<std::vector<std::vector<uint32_t>>> expected;
    std::vector<HostTextureFileRequest> requests;
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(testsupport::Utf8(c.path), Encode(c.kind, Gradient(c.width, c.height, c.channels)));
        // Loaded before any prefetch exists, so these are the results of plain loads.
        expected.push_back(LoadLevels(c.path, c.mips));
        requests.push_back(Request(c.path, c.mips));
    }
    // The same file asked for with other arguments is a request of its own.
    requests.push_back(Request(u"data/twice.png", 1));
    {
        // Ends with the block, which is why the checks of what waits stand inside it.
        HostTextureFilePrefetch prefetch(requests);
        // Seven cases and the additional request for twice.png make eight.
        EXPECT_EQ(HostPrefetchedTextureCount(), requests.size());
        // Taken in another order than asked for.
        for (size_t i = std::size(cases); i-- > 0;) {
            SCOPED_TRACE(testsupport::Utf8(cases[i].path));
            EXPECT_EQ(LoadLevels(cases[i].path, cases[i].mips), expected[i]);
        }
        EXPECT_EQ(HostPrefetchedTextureCount(), 1u) << "only the request no load asked for waits";
        const auto single = LoadLevels(u"data/twice.png", 1);
        ASSERT_EQ(single.size(), 2u);
        // The same file was loaded with three levels before. The top level does not depend on how
        // many follow it, so the two must agree.
        EXPECT_EQ(single[0], expected.back()[0]);
        EXPECT_EQ(HostPrefetchedTextureCount(), 0u);
    }
    // Nothing waits once the prefetch has ended, taken or not.
    {
        // No load takes any of these requests; the end of the block alone has to clear them.
        HostTextureFilePrefetch prefetch(requests);
    }
    EXPECT_EQ(HostPrefetchedTextureCount(), 0u);
    // With nothing prefetched a load is as before.
    EXPECT_EQ(LoadLevels(u"data/stretched.png", 0), expected[0]);
}

TEST_F(TexturePrefetchTest, AFileChangedAfterThePrefetchIsReadAgain)
{
    const uint8_t grey[4] = { 128, 128, 128, 255 }, blue[4] = { 0, 0, 255, 255 };
    // Both files start out grey, so a blue result can come only from the bytes written later.
    testsupport::WriteFileBytes("data/a.png", Encode("png", Uniform(4, 4, 4, grey)));
    testsupport::WriteFileBytes("data/b.png", Encode("png", Uniform(4, 4, 4, grey)));
    testsupport::WriteFileBytes("data/big.png", Encode("png", Gradient(256, 256, 4)));
    HostTextureFilePrefetch prefetch({ Request(u"data/a.png", 1), Request(u"data/b.png", 1) });
    // A load of another file first gives the workers time to finish with the old bytes.
    LoadLevels(u"data/big.png", 0);
    // The same size and length of file: only its bytes tell.
    const std::vector<uint8_t> before = testsupport::ReadFileBytes("data/a.png");
    std::vector<uint8_t> after = Encode("png", Uniform(4, 4, 4, blue));
    // Keeps the premise true: if the lengths differed, the change could be noticed without looking
    // at the bytes.
    ASSERT_EQ(after.size(), before.size());
    testsupport::WriteFileBytes("data/a.png", after);
    // Replaced by another file under the same name.
    testsupport::WriteFileBytes("data/other.png", Encode("png", Uniform(2, 2, 4, blue)));
    // Takes the place of the existing b.png. The new picture is 2 x 2, so its size changes along
    // with its colour.
    std::filesystem::rename("data/other.png", "data/b.png");

    const auto a = LoadLevels(u"data/a.png", 1);
    const auto b = LoadLevels(u"data/b.png", 1);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // Opaque blue in 4 x 4 pixels for the rewritten file and 2 x 2 for the replaced one.
    EXPECT_EQ(a[0], std::vector<uint32_t>(16, 0xFF0000FFu));
    EXPECT_EQ(b[0], std::vector<uint32_t>(4, 0xFF0000FFu));
}

TEST_F(TexturePrefetchTest, DamagedAndMissingFilesFailAtTheirOwnLoads)
{
    const uint8_t white[4] = { 255, 255, 255, 255 };
    const std::vector<uint8_t> good = Encode("png", Gradient(32, 32, 4));
    // Half of a valid file: the header is intact and the picture data ends early.
    std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    testsupport::WriteFileBytes("data/first.png", Encode("png", Uniform(2, 2, 4, white)));
    testsupport::WriteFileBytes("data/cut.png", cut);
    testsupport::WriteFileBytes("data/bad.png", { 0x89, 'P', 'N', 'G', 1, 2, 3 });
    testsupport::WriteFileBytes("data/last.png", good);
    // Too large for the device: refused from the header, as without the prefetch.
    std::vector<uint8_t> huge = TgaHeader(16384, 4);
    // A few bytes after the header, far fewer than 16384 x 4 pixels need.
    huge.resize(huge.size() + 16);
    testsupport::WriteFileBytes("data/huge.tga", huge);

    struct Case {
        const char16_t* path;
        HRESULT expected;
    };
    // The failing files stand between two good ones, so a failure that disturbed its neighbours
    // would show at last.png. The expected codes are those of loads without a prefetch.
    const Case cases[] = {
        { u"data/first.png", D3D_OK },       { u"data/cut.png", D3DXERR_INVALIDDATA },
        { u"data/bad.png", D3DXERR_INVALIDDATA }, { u"data/none.png", D3DXERR_INVALIDDATA },
        { u"data/huge.tga", D3DERR_INVALIDCALL }, { u"data/last.png", D3D_OK },
    };
    std::vector<HostTextureFileRequest> requests;
    for (const Case& c : cases)
        requests.push_back(Request(c.path, 0));
    // Unreadable files do not make the prefetch itself fail; each error is reported by the load
    // that asks for the file.
    HostTextureFilePrefetch prefetch(requests);
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Utf8(c.path));
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(Load(c.path, 0, &texture), c.expected);
        // A texture comes back exactly when the load succeeds; otherwise the marker value must
        // have been replaced by null.
        EXPECT_EQ(texture != nullptr, c.expected == D3D_OK);
        if (texture)
            texture->Release();
    }
    // A creation the device refuses hands its result back, prefetched or not.
    HostTextureFilePrefetch again({ Request(u"data/last.png", 0) });
    // Set after the prefetch is made and right before the load, whose texture creation is the one
    // meant to fail.
    rec::FailNext(rec::Failure::Texture, D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(Load(u"data/last.png", 0, &texture), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
    // The refused load has used up its request although the prefetch is still alive, and so have
    // the failed loads in the loop above.
    EXPECT_EQ(HostPrefetchedTextureCount(), 0u);
}

} // namespace
