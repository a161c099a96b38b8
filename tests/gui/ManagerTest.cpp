// The manager: its resources, the screen-space drawing of the tree, and the popups.
#include <cstring>

#include "GuiTestSupport.h"
#include "render/DynamicVertexBuffer.h"

using namespace guitest;
using namespace host;

namespace {

TEST_F(GuiTest, InitCreatesTheTextureTheFrameQuadsAndTheFont)
{
    ASSERT_NE(m_Gui->GetMenuTexture().GetTexture(), nullptr);
    ASSERT_NE(m_Gui->GetFont(), nullptr);
    CVertexBuffer& quads = m_Gui->GetFrameQuads();
    EXPECT_EQ(quads.GetLength(), 448u);
    EXPECT_EQ(quads.GetUsage(), DWORD(host::D3DUSAGE_DYNAMIC));
    EXPECT_EQ(quads.GetFVF(), 0u);
    EXPECT_EQ(quads.GetPool(), host::D3DPOOL_DEFAULT);
    const std::vector<uint8_t> bytes = rec::BufferBytes(quads.GetBuffer());
    ASSERT_EQ(bytes.size(), 448u);
    TexturedVertex v[16];
    std::memcpy(v, bytes.data(), sizeof v);
    // Quad q: the unit square in fan order with its quarter of the texture, v growing with y.
    const float corners[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    const float quarters[4][4] = { { 0, 0.5f, 0, 0.5f }, { 0.5f, 1, 0, 0.5f }, { 0, 0.5f, 0.5f, 1 }, { 0.5f, 1, 0.5f, 1 } };
    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 4; ++k) {
            const TexturedVertex& t = v[4 * q + k];
            EXPECT_EQ(t.x, corners[k][0]);
            EXPECT_EQ(t.y, corners[k][1]);
            EXPECT_EQ(t.z, 0.0f);
            EXPECT_EQ(t.u, corners[k][0] == 0 ? quarters[q][0] : quarters[q][1]) << q << k;
            EXPECT_EQ(t.v, corners[k][1] == 0 ? quarters[q][2] : quarters[q][3]) << q << k;
        }
    }
    // The top-level container carries the manager to every window added to it.
    auto* window = AddWindow(CVector4(0, 0, 100, 100), u"w", true);
    EXPECT_EQ(window->GetManager(), m_Gui.get());
    EXPECT_EQ(window->GetTitleBar().GetManager(), m_Gui.get());
    EXPECT_EQ(window->GetCloseButton().GetParent(), static_cast<CGuiContainer*>(window));
}

TEST_F(GuiTest, MissingMenuTextureIsThrown)
{
    std::filesystem::remove("data/MenuTex.bmp");
    CGuiManager gui;
    const std::u16string text = testsupport::ThrownText([&] { gui.Init(&m_D3D, &m_Cursor, nullptr); });
    EXPECT_EQ(text.rfind(u"Texture could not be created: ", 0), 0u) << testsupport::Utf8(text);
}

TEST_F(GuiTest, DrawSetsTheScreenCameraAndDrawsWindowsInLayers)
{
    auto* window = AddWindow(CVector4(100, 50, 300, 150), u"Title", true);
    window->AddChild(new CGuiButton(CVector4(0, 0, 80, 20), u"Button", 0, nullptr, nullptr));
    DrawFrame();
    const auto& s = m_Rec->State();
    EXPECT_EQ(s.renderStates[host::D3DRS_CULLMODE], DWORD(host::D3DCULL_NONE));
    EXPECT_EQ(s.renderStates[host::D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_EQ(s.renderStates[host::D3DRS_ZWRITEENABLE], DWORD(FALSE));
    EXPECT_EQ(s.fvf, DWORD(host::D3DFVF_XYZ | host::D3DFVF_TEX1));
    EXPECT_EQ(s.textures[0], m_Gui->GetMenuTexture().GetTexture());
    EXPECT_EQ(s.streams[0].buffer, m_Gui->GetFrameQuads().GetBuffer());
    EXPECT_EQ(s.streams[0].stride, 20u);
    // The projection maps pixels: x 0..1024 to -1..1, y 0..768 to 1..-1.
    EXPECT_FLOAT_EQ(s.projection.m[0][0], 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(s.projection.m[1][1], -2.0f / 768.0f);
    EXPECT_FLOAT_EQ(s.view.m[3][2], 192.0f);

    // Title bar, close button, body, inner area, then the button: (frame, left, top, width, height).
    struct Quad {
        UINT start;
        float x, y, w, h;
    };
    const Quad expected[] = {
        { 0, 100, 50, 180, 20 }, { 4, 280, 50, 20, 20 }, { 0, 100, 70, 200, 80 }, { 8, 105, 75, 190, 70 },
        { 0, 110, 80, 80, 20 },
    };
    const auto& draws = m_Rec->Draws();
    ASSERT_EQ(draws.size(), std::size(expected));
    for (size_t i = 0; i < draws.size(); ++i) {
        const auto& d = draws[i];
        EXPECT_EQ(d.type, host::D3DPT_TRIANGLEFAN);
        EXPECT_EQ(d.primitiveCount, 2u);
        EXPECT_EQ(d.start, expected[i].start) << i;
        EXPECT_EQ(d.state.world.m[3][0], expected[i].x) << i;
        EXPECT_EQ(d.state.world.m[3][1], expected[i].y) << i;
        EXPECT_EQ(d.state.world.m[0][0], expected[i].w) << i;
        EXPECT_EQ(d.state.world.m[1][1], expected[i].h) << i;
    }
    const auto& texts = m_Rec->Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, u"Title");
    EXPECT_EQ(texts[0].format, DWORD(host::DT_CENTER | host::DT_VCENTER));
    EXPECT_EQ(texts[1].text, u"x");
    EXPECT_EQ(texts[2].text, u"Button");
    EXPECT_EQ(texts[2].rect.left, 110);
    EXPECT_EQ(texts[2].rect.bottom, 100);
    EXPECT_TRUE(m_Rec->Faults().empty());
}

TEST_F(GuiTest, DrawFrameQuadStretchesAQuarter)
{
    m_D3D.GetDevice()->BeginScene();
    m_Gui->Draw();
    m_Rec->ForgetLog();
    m_Gui->DrawFrameQuad(2, CVector4(10, 20, 110, 70));
    m_D3D.GetDevice()->EndScene();
    ASSERT_EQ(m_Rec->Draws().size(), 1u);
    const auto& d = m_Rec->Draws()[0];
    EXPECT_EQ(d.start, 8u);
    const float world[4][4] = { { 100, 0, 0, 0 }, { 0, 50, 0, 0 }, { 0, 0, 1, 0 }, { 10, 20, 0, 1 } };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d.state.world.m[r][c], world[r][c]) << r << c;
}

// A popup that counts its updates and stops after a given number of them.
class CountingPopup : public CGuiPopup {
public:
    CountingPopup(int runs, std::vector<int>* log, int name) : m_Runs(runs), m_Log(log), m_Name(name) {}
    bool Update() override
    {
        m_Log->push_back(m_Name);
        return --m_Runs > 0;
    }

private:
    int m_Runs;
    std::vector<int>* m_Log;
    int m_Name;
};

TEST_F(GuiTest, PopupsRunInOrderBeforeTheTreeAndEndWhenTheySayNo)
{
    std::vector<int> log;
    m_Gui->AddPopup(new CountingPopup(1, &log, 1));
    m_Gui->AddPopup(new CountingPopup(2, &log, 2));
    m_Gui->AddPopup(new CountingPopup(1, &log, 3));
    Frame();
    // The first finished and the next one still ran in the same update.
    EXPECT_EQ(log, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(m_Gui->GetPopupCount(), 1u);
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<int> { 1, 2, 3, 2 }));
    EXPECT_EQ(m_Gui->GetPopupCount(), 0u);
    // Popups still running when the manager goes are destroyed with it (the leak check sees to it).
    m_Gui->AddPopup(new CountingPopup(5, &log, 4));
}

} // namespace
