// A recording device behind a device manager, and a working folder with a "data/" folder, for the
// rendering tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "foundation/MathTypes.h"
#include "host/graphics/recording/Recording.h"
#include "render/D3DManager.h"
#include "TestSupport.h"

namespace rendertest {

namespace rec = host::recording;

struct FakeWindowDesc {
    CPoint2i size { 1024, 768 };
    // No window stands behind this number; it is merely not null, so it must not reach a real
    // window function.
    host::HWND window = reinterpret_cast<host::HWND>(0x1234);
    bool startupFlag = false;

    CPoint2i GetSize() const { return size; }
    host::HWND GetWindowHandle() const { return window; }
    bool GetStartupFlag() const { return startupFlag; }
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controls are reached through free functions and outlast a test, so they are reset
        // before the device is made and again in TearDown.
        rec::ResetControls();
        rec::ForgetCreateDeviceCalls();
        // Counted before the device exists, so the check in TearDown covers the device as well as
        // what was made on it.
        m_Live = rec::LiveObjects();
        m_Manager.Create(FakeWindowDesc {});
        // Has to follow Create, which makes the device that is fetched here.
        m_Rec = rec::LastDevice();
        ASSERT_NE(m_Rec, nullptr);
        m_Rec->ForgetLog();
    }

    void TearDown() override
    {
        // Locals of the test body are already destroyed. A fixture member that holds device
        // objects must be released in the derived TearDown before this one runs, or it counts as
        // left behind.
        m_Manager.Release();
        rec::ResetControls();
        EXPECT_EQ(rec::LiveObjects(), m_Live) << "device objects left behind";
    }

    host::IDirect3DDevice9* Device() { return m_Manager.GetDevice(); }

    CD3DManager m_Manager;
    rec::Device* m_Rec = nullptr;
    int m_Live = 0;
};

// Runs in a fresh working folder holding "data/".
class DataFolderTest : public RenderTest {
protected:
    void SetUp() override
    {
        // The working folder belongs to the whole process, so the old one is kept for TearDown to
        // restore.
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        std::filesystem::create_directory("data");
        RenderTest::SetUp();
    }
    void TearDown() override
    {
        RenderTest::TearDown();
        // m_Dir is destroyed after TearDown. By then the process must have left the folder, since
        // Windows does not remove one that is in use as a working folder.
        std::filesystem::current_path(m_OldPath);
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
};

// The stb writers may hand over a picture in several pieces, so each piece is appended and
// `context` carries the vector.
inline void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A small picture of one colour: "png", "jpg", "tga" or "bmp".
inline std::vector<uint8_t> ImageBytes(const std::string& kind, int width = 4, int height = 4)
{
    // Every byte is the same, so the buffer reads as one grey with three channels as well as with
    // four; with four, alpha is 0xC0 too.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xC0);
    std::vector<uint8_t> out;
    // A name other than the first three gives a bmp. The jpg and bmp branches pass three channels,
    // so those pictures carry no alpha.
    if (kind == "png")
        stbi_write_png_to_func(AppendBytes, &out, width, height, 4, pixels.data(), width * 4);
    else if (kind == "jpg")
        stbi_write_jpg_to_func(AppendBytes, &out, width, height, 3, pixels.data(), 90);
    else if (kind == "tga")
        stbi_write_tga_to_func(AppendBytes, &out, width, height, 4, pixels.data());
    else
        stbi_write_bmp_to_func(AppendBytes, &out, width, height, 3, pixels.data());
    return out;
}

// Little-endian bytes for hand-made files.
class Bytes {
public:
    // Adds the characters alone, with neither a length nor a closing zero; a format that needs one
    // gets it from a further call.
    Bytes& Text(const std::string& s)
    {
        m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The numbers are copied as they lie in memory, so the result is little-endian on a
    // little-endian machine.
    Bytes& Int32(int32_t v) { return Raw(&v, 4); }
    Bytes& UInt16(uint16_t v) { return Raw(&v, 2); }
    Bytes& Float(float v) { return Raw(&v, 4); }
    Bytes& Byte(uint8_t v) { return Raw(&v, 1); }
    Bytes& Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_Bytes.insert(m_Bytes.end(), b, b + n);
        return *this;
    }
    // Refers to the builder's own vector: copy it if the builder is a temporary that ends with the
    // statement.
    const std::vector<uint8_t>& Get() const { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

inline std::string Narrow(const std::u16string& s) { return testsupport::Utf8(s); }

} // namespace rendertest
