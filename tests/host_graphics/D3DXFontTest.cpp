/*
 * Draws short texts through ID3DXFont on a recording device and checks the glyph quads, clip
 * rectangle, colour and returned height that come out. The fixture opens a device and a scene for
 * a test, Make creates a font on it, and Draw sends one text and hands back the quads of the
 * newest record in m_Rec. That record is replaced as "newest" by the next draw, so a test reads it
 * before drawing again. Fonts are released by the test bodies, the device by TearDown.
 */
#include <gtest/gtest.h>

#include "host/graphics/D3D9.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/recording/Recording.h"
#include "host_graphics/DeviceParameters.h"

using namespace host;
namespace rec = host::recording;

namespace {

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording controls live outside the fixture, so they are reset before a device is
        // made.
        rec::ResetControls();
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = devicesupport::BackBufferOnly();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &m_Device), D3D_OK);
        // The device stays usable without this reference, so no test has to keep d3d.
        d3d->Release();
        // Has to follow CreateDevice, since it picks up the recorder of the newest device.
        m_Rec = rec::LastDevice();
        m_Device->BeginScene();
    }
    void TearDown() override
    {
        m_Device->EndScene();
        m_Device->Release();
    }

    ID3DXFont* Make(INT height, UINT weight, const char16_t* face)
    {
        ID3DXFont* font = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion cannot return from a function with a
        // value. The caller owns the font and releases it.
        EXPECT_EQ(D3DXCreateFontW(m_Device, height, 0, weight, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, face, &font), D3D_OK);
        return font;
    }

    // The quads of one drawn text.
    std::vector<HostGlyphQuad> Draw(ID3DXFont* font, const char16_t* text, RECT rect, DWORD format, INT* result = nullptr)
    {
        // The count of -1 makes the text end at its terminating zero.
        const INT height = font->DrawTextW(nullptr, text, -1, &rect, format, 0xFFCFCF40);
        if (result)
            *result = height;
        return m_Rec->Texts().back().quads;
    }

    // Compares place and size but not texture coordinates, so two fonts may keep their pictures at
    // different spots of an atlas and still count as the same.
    static bool Same(const std::vector<HostGlyphQuad>& a, const std::vector<HostGlyphQuad>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height)
                return false;
        return true;
    }

    IDirect3DDevice9* m_Device = nullptr;
    rec::Device* m_Rec = nullptr;
};

TEST_F(FontTest, UnknownFacesAndArialBecomeLiberationSans)
{
    ID3DXFont* fileName = Make(30, 700, u"Font.ttf");
    ID3DXFont* liberation = Make(30, 700, u"Liberation Sans");
    ID3DXFont* arial = Make(30, 700, u"Arial");
    ID3DXFont* regular = Make(30, 0, u"Liberation Sans");
    const RECT rect { 10, 50, 1014, 101 };
    const auto reference = Draw(liberation, u"Hello Tarvik", rect, 0);
    ASSERT_EQ(reference.size(), 11u); // the blank has no picture
    EXPECT_TRUE(Same(Draw(fileName, u"Hello Tarvik", rect, 0), reference));
    EXPECT_TRUE(Same(Draw(arial, u"Hello Tarvik", rect, 0), reference));
    EXPECT_FALSE(Same(Draw(regular, u"Hello Tarvik", rect, 0), reference)); // bold is wider
    for (ID3DXFont* f : { fileName, liberation, arial, regular })
        f->Release();
}

TEST_F(FontTest, LinesBreakAtLineFeedsAndAreCentredAndClipped)
{
    ID3DXFont* font = Make(30, 700, u"Font.ttf");
    const RECT rect { 9, 269, 1014, 351 };
    INT result = 0;
    const auto topLeft = Draw(font, u"I\n\nI", rect, 0, &result);
    ASSERT_EQ(topLeft.size(), 2u);
    // Cells are 30 high, so the third line starts 2 * 30 below the first.
    EXPECT_EQ(topLeft[1].y - topLeft[0].y, 60); // an empty line between: two cell heights
    EXPECT_EQ(topLeft[0].x, topLeft[1].x);
    // All three lines count, the empty one too: 3 * 30.
    EXPECT_EQ(result, 90);
    const rec::TextRecord& record = m_Rec->Texts().back();
    EXPECT_EQ(record.text, u"I\n\nI");
    EXPECT_EQ(record.clip.left, rect.left);
    EXPECT_EQ(record.clip.bottom, rect.bottom);
    EXPECT_EQ(record.color, 0xFFCFCF40u);

    // Each line centred on its own.
    const auto centred = Draw(font, u"IIIIII\nI", rect, DT_CENTER);
    ASSERT_EQ(centred.size(), 7u);
    const int middle = (rect.left + rect.right) / 2;
    // Halfway between the left edge of the first glyph and the right edge of the sixth.
    const int firstLine = (centred[0].x + centred[5].x + centred[5].width) / 2;
    const int secondLine = centred[6].x + centred[6].width / 2;
    // The middle is (9 + 1014) / 2 = 511; the tolerance leaves room for the blank margins of the
    // glyphs and for integer division.
    EXPECT_NEAR(firstLine, middle, 3);
    EXPECT_NEAR(secondLine, middle, 3);

    // Vertical centring: one 30-pixel line in 100 pixels starts 35 below the top.
    const RECT box { 0, 0, 200, 100 };
    const auto single = Draw(font, u"I", box, DT_CENTER | DT_VCENTER, &result);
    // Drawn without &result, so result still holds the height returned for the vertically centred
    // text.
    const auto top = Draw(font, u"I", box, DT_CENTER);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].y - top[0].y, 35);
    // The returned height runs from the top of the rectangle to the end of the text: 35 + 30.
    EXPECT_EQ(result, 65);

    // Glyphs wholly outside the rectangle are dropped.
    const RECT narrow { 0, 0, 20, 30 };
    EXPECT_LT(Draw(font, u"IIIIIIIIII", narrow, 0).size(), 10u);
    EXPECT_TRUE(m_Rec->Faults().empty());
    font->Release();
}

TEST_F(FontTest, GlyphsComeFromTheFontsAtlas)
{
    ID3DXFont* font = Make(15, 0, u"Arial");
    RECT rect { 0, 0, 300, 20 };
    font->DrawTextW(nullptr, u"\u00BB|", -1, &rect, DT_VCENTER, 0xFFCFCFCF);
    const rec::TextRecord& record = m_Rec->Texts().back();
    ASSERT_EQ(record.quads.size(), 2u);
    EXPECT_NE(record.atlasId, 0u);
    for (const HostGlyphQuad& q : record.quads) {
        EXPECT_GT(q.width, 0);
        EXPECT_LT(q.u0, q.u1);
        EXPECT_LT(q.v0, q.v1);
    }
    font->Release();
}

} // namespace

TEST_F(FontTest, DescendersAndUnderscoresStayWithinTheLine)
{
    // The heights the game's texts use: ascent and descent together fill the cell, so the lowest row of an
    // underscore or a 'g' lies inside a box of one line's height.
    for (INT height : { 15, 30 }) {
        SCOPED_TRACE(height);
        ID3DXFont* font = Make(height, height == 30 ? 700 : 0, u"Arial");
        const RECT line { 100, 200, 600, 200 + height };
        for (const char16_t* text : { u"01_Meadow", u"gjpqy" }) {
            const auto quads = Draw(font, text, line, 0);
            // Without a quad the loop below would pass with nothing checked.
            ASSERT_FALSE(quads.empty());
            for (const HostGlyphQuad& q : quads) {
                EXPECT_GE(q.y, line.top);
                EXPECT_LE(q.y + q.height, line.bottom);
            }
        }
        font->Release();
    }
}
