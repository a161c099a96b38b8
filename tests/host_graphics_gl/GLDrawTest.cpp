// Pixels drawn by the OpenGL backend, read back from the back buffer.
#include "GLTestSupport.h"

using namespace gltest;

namespace {

class Draw : public DeviceTest {};

TEST_P(Draw, ClearFillsOnlyTheViewportAndTheGivenRects)
{
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    D3DVIEWPORT9 vp { 100, 50, 200, 120, 0, 1 };
    ASSERT_EQ(m_Device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // A rect reaching out of the viewport is cut to it.
    const D3DRECT rect { 250, 150, 400, 400 };
    ASSERT_EQ(m_Device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);

    const auto frame = Frame();
    EXPECT_EQ(At(frame, 100, 50), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 299, 169), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 249, 169), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 250, 150), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 99, 50), 0xFF102030u);
    EXPECT_EQ(At(frame, 100, 49), 0xFF102030u);
    EXPECT_EQ(At(frame, 300, 100), 0xFF102030u);
    EXPECT_EQ(At(frame, 260, 170), 0xFF102030u);
    EXPECT_EQ(At(frame, 0, 767), 0xFF102030u);

    // The stencil is not there to clear; nor is a flag beyond the three.
    EXPECT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->Clear(0, nullptr, 0x10, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// A 2 x 2 texture on a 64 x 64 quad whose corners lie half a pixel up and left of pixel corners: with the
// platform's pixel centres every pixel takes exactly one texel, and v = 0 is the top.
TEST_P(Draw, TexturedQuadMapsTexelsToPixelsAsThePlatformDoes)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(2, 2, { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF });
    IDirect3DVertexBuffer9* vb = MakeVertices(PixelQuad(99.5f, 199.5f, 163.5f, 263.5f));
    m_Device->SetTexture(0, texture);
    m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
    DrawQuad(vb);
    ASSERT_EQ(m_Device->EndScene(), D3D_OK);

    const auto frame = Frame();
    EXPECT_EQ(At(frame, 100, 200), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 131, 231), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 132, 200), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 163, 231), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 100, 232), 0xFF0000FFu);
    EXPECT_EQ(At(frame, 163, 263), 0xFFFFFFFFu);
    EXPECT_EQ(At(frame, 99, 200), 0xFF000000u);
    EXPECT_EQ(At(frame, 164, 263), 0xFF000000u);
    EXPECT_EQ(At(frame, 100, 199), 0xFF000000u);
    EXPECT_EQ(At(frame, 100, 264), 0xFF000000u);
    vb->Release();
    texture->Release();
}

// Quads on whole pixel coordinates cover the pixels whose centres lie inside them or on their top or
// left edge: (100, 100)-(164, 164) covers rows and columns 100-163, a 1 x 1 quad one pixel.
TEST_P(Draw, WholePixelQuadsFollowTheTopLeftRule)
{
    ScreenSpace();
    m_Device->SetTexture(0, nullptr);
    struct Case {
        float l, t, r, b;
    };
    const Case cases[] = { { 100, 100, 164, 164 }, { 10, 400, 11, 401 }, { 500, 37, 517, 90 }, { 0, 700, 1024, 768 } };
    for (const Case& c : cases) {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        IDirect3DVertexBuffer9* vb = MakeVertices(PixelQuad(c.l, c.t, c.r, c.b));
        m_Device->BeginScene();
        DrawQuad(vb);
        m_Device->EndScene();
        vb->Release();
        const auto frame = Frame();
        int x0 = 1024, y0 = 768, x1 = -1, y1 = -1;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                if (Rgb(At(frame, x, y))) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        EXPECT_EQ(x0, int(c.l)) << c.l << "," << c.t;
        EXPECT_EQ(y0, int(c.t)) << c.l << "," << c.t;
        EXPECT_EQ(x1, int(c.r) - 1) << c.l << "," << c.t;
        EXPECT_EQ(y1, int(c.b) - 1) << c.l << "," << c.t;
        EXPECT_EQ(Rgb(At(frame, int(c.l), int(c.t))), 0xFFFFFFu);
        EXPECT_EQ(Rgb(At(frame, int(c.r) - 1, int(c.b) - 1)), 0xFFFFFFu);
    }
}

// A declaration made where a released one stood draws with its own layout: here the colour read moves
// from offset 12 (red) to offset 16 (green).
TEST_P(Draw, NewDeclarationInPlaceOfAReleasedOneTakesItsOwnLayout)
{
    ScreenSpace();
    m_Device->SetTexture(0, nullptr);
    m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    struct TwoColours {
        float x, y, z;
        D3DCOLOR first, second;
    };
    std::vector<TwoColours> vertices;
    for (const auto& v : PixelQuad(100, 100, 200, 200))
        vertices.push_back({ v.x, v.y, v.z, 0xFFFF0000, 0xFF00FF00 });
    IDirect3DVertexBuffer9* vb = MakeVertices(vertices);
    auto declaration = [&](WORD colourOffset) {
        const D3DVERTEXELEMENT9 elements[] = {
            { 0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0 },
            { 0, colourOffset, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0 },
            D3DDECL_END(),
        };
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(m_Device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        return decl;
    };
    auto drawWith = [&](IDirect3DVertexDeclaration9* decl) {
        m_Device->SetVertexDeclaration(decl);
        m_Device->SetStreamSource(0, vb, 0, sizeof(TwoColours));
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_Device->BeginScene();
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
        m_Device->EndScene();
        m_Device->SetVertexDeclaration(nullptr);
        return At(Frame(), 150, 150);
    };
    IDirect3DVertexDeclaration9* first = declaration(12);
    EXPECT_EQ(drawWith(first), 0xFFFF0000u);
    const void* firstAddress = first;
    first->Release();
    // Declarations are made until one takes the released one's place (the allocator's choice).
    std::vector<IDirect3DVertexDeclaration9*> made;
    for (int i = 0; i < 64 && (made.empty() || made.back() != firstAddress); ++i)
        made.push_back(declaration(16));
    EXPECT_EQ(drawWith(made.back()), 0xFF00FF00u) << (made.back() == firstAddress ? "in the released one's place" : "");
    for (auto* decl : made)
        decl->Release();
    vb->Release();
}

// Lines with vertex colours and lighting off. Stage 0 still holds a texture, which the lines (having no
// texture coordinates) sample at (0, 0): its white top-left texel leaves their colours as they are.
TEST_P(Draw, ColouredLineListTakesVertexColours)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(2, 2, { 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000 });
    m_Device->SetTexture(0, texture);
    m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DVertexBuffer9* vb = MakeVertices(std::vector<ColoredVertex> {
        { 10, 20, 0, 0xFFFF8000 }, { 60, 20, 0, 0xFFFF8000 },   // horizontal, orange
        { 100, 10, 0, 0xFF2040C0 }, { 100, 90, 0, 0xFF2040C0 }, // vertical, blue
    });
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_Device->SetStreamSource(0, vb, 0, sizeof(ColoredVertex));
    m_Device->BeginScene();
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_LINELIST, 0, 2), D3D_OK);
    m_Device->EndScene();

    const auto frame = Frame();
    EXPECT_EQ(At(frame, 11, 20), 0xFFFF8000u);
    EXPECT_EQ(At(frame, 35, 20), 0xFFFF8000u);
    EXPECT_EQ(At(frame, 58, 20), 0xFFFF8000u);
    EXPECT_EQ(At(frame, 35, 19), 0xFF000000u);
    EXPECT_EQ(At(frame, 35, 21), 0xFF000000u);
    EXPECT_EQ(At(frame, 100, 50), 0xFF2040C0u);
    EXPECT_EQ(At(frame, 99, 50), 0xFF000000u);
    EXPECT_EQ(At(frame, 101, 50), 0xFF000000u);
    vb->Release();
    texture->Release();
}

// Lighting on with no lights: the material's emissive white, the vertex's alpha; lighting off: the vertex
// colour. Without a texture on stage 0 the colour passes through.
TEST_P(Draw, FixedFunctionLightingFollowsTheOneMaterial)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DVertexBuffer9* vb = MakeVertices(std::vector<ColoredVertex> {
        { 0, 0, 0, 0x80204060 }, { 100, 0, 0, 0x80204060 }, { 100, 100, 0, 0x80204060 }, { 0, 100, 0, 0x80204060 } });
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_Device->SetStreamSource(0, vb, 0, sizeof(ColoredVertex));
    m_Device->BeginScene();
    m_Device->SetRenderState(D3DRS_LIGHTING, TRUE);
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    auto frame = Frame();
    EXPECT_EQ(At(frame, 50, 50), 0x80FFFFFFu);
    m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    frame = Frame();
    EXPECT_EQ(At(frame, 50, 50), 0x80204060u);
    m_Device->EndScene();
    vb->Release();
}

TEST_P(Draw, AlphaBlendingMixesWithWhatIsThere)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0x80FF0000 });
    IDirect3DVertexBuffer9* left = MakeVertices(PixelQuad(0, 0, 100, 100));
    IDirect3DVertexBuffer9* right = MakeVertices(PixelQuad(200, 0, 300, 100));
    m_Device->SetTexture(0, texture);
    m_Device->BeginScene();
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawQuad(left);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawQuad(right);
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Device->EndScene();

    const auto frame = Frame();
    // 0x80 / 255 of red over blue.
    EXPECT_TRUE(Near(Rgb(At(frame, 50, 50)), 0x80007F, 1));
    EXPECT_EQ(Rgb(At(frame, 250, 50)), 0xFF00FFu);
    EXPECT_EQ(At(frame, 150, 50), 0xFF0000FFu);
    left->Release();
    right->Release();
    texture->Release();
}

// The fixed-function stages follow stage 0 from draw to draw: texel times colour with a texture, the
// colour alone without one, and the texture again once it is back.
TEST_P(Draw, FixedFunctionFollowsTheTextureOfStageZero)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0x8000FF00 });
    IDirect3DVertexBuffer9* quads[3] = { MakeVertices(PixelQuad(0, 0, 50, 50)), MakeVertices(PixelQuad(60, 0, 110, 50)),
                                         MakeVertices(PixelQuad(120, 0, 170, 50)) };
    m_Device->BeginScene();
    for (int i = 0; i < 3; ++i) {
        m_Device->SetTexture(0, i == 1 ? nullptr : texture);
        DrawQuad(quads[i]);
    }
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 25, 25), 0x8000FF00u);  // white times the texel, the texel's alpha
    EXPECT_EQ(At(frame, 85, 25), 0xFFFFFFFFu);  // no diffuse colour: white
    EXPECT_EQ(At(frame, 145, 25), 0x8000FF00u);
    for (auto* q : quads)
        q->Release();
    texture->Release();
}

// Blending ONE, ZERO writes the source as it is, alpha included; a depth test that always passes draws
// behind what is there, and writes its depth when z-writing is on.
TEST_P(Draw, BlendAndDepthStatesThatPassEverything)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 0.25f, 0);
    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0x80FF0000 });
    IDirect3DTexture9* green = MakeTexture(1, 1, { 0xFF00FF00 });
    IDirect3DVertexBuffer9* blended = MakeVertices(PixelQuad(0, 0, 50, 50, 100));
    IDirect3DVertexBuffer9* behind = MakeVertices(PixelQuad(100, 0, 150, 50, 500));
    IDirect3DVertexBuffer9* written = MakeVertices(PixelQuad(200, 0, 250, 50, 750));
    IDirect3DVertexBuffer9* test = MakeVertices(PixelQuad(175, 0, 275, 50, 600)); // half over `written`
    m_Device->BeginScene();
    m_Device->SetTexture(0, texture);
    for (DWORD op : { D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT }) {
        m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        m_Device->SetRenderState(D3DRS_BLENDOP, op);
        DrawQuad(blended);
        EXPECT_EQ(At(Frame(), 25, 25), 0x80FF0000u) << op;
    }
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawQuad(behind);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawQuad(written);
    // Depth 0.6 passes LESS only where 0.75 was written: elsewhere the clear's 0.25 is in front.
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    m_Device->SetTexture(0, green);
    DrawQuad(test);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 125, 25), 0x80FF0000u);
    EXPECT_EQ(At(frame, 225, 25), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 185, 25), 0xFF404040u);
    EXPECT_EQ(At(frame, 260, 25), 0xFF404040u);
    for (auto* vb : { blended, behind, written, test })
        vb->Release();
    texture->Release();
    green->Release();
}

// A projection with near plane 0 puts every vertex at depth exactly 1.0: it passes LESSEQUAL against a
// depth buffer cleared to 1.0 and fails LESS; written depths hide what lies behind them.
TEST_P(Draw, DepthOfExactlyOneAndDepthWrites)
{
    const D3DMATRIX identity = IdentityMatrix();
    const D3DMATRIX projection = PerspectiveFov(3.14159265f / 2, 1, 0, 1000);
    D3DMATRIX view = identity;
    view.m[3][2] = 1; // eye at z = -1
    m_Device->SetTransform(D3DTS_WORLD, &identity);
    m_Device->SetTransform(D3DTS_VIEW, &view);
    m_Device->SetTransform(D3DTS_PROJECTION, &projection);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* red = MakeTexture(1, 1, { 0xFFFF0000 });
    IDirect3DTexture9* green = MakeTexture(1, 1, { 0xFF00FF00 });
    // The full-screen quad of the backdrop and blur passes.
    IDirect3DVertexBuffer9* quad = MakeVertices(std::vector<TexturedVertex> {
        { -1, 1, 0, 0, 0 }, { 1, 1, 0, 1, 0 }, { 1, -1, 0, 1, 1 }, { -1, -1, 0, 0, 1 } });
    m_Device->BeginScene();
    m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    m_Device->SetTexture(0, red);
    DrawQuad(quad);
    EXPECT_EQ(At(Frame(), 512, 384), 0xFF000000u);
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    DrawQuad(quad);
    EXPECT_EQ(At(Frame(), 512, 384), 0xFFFF0000u);

    // A quad in pixel space at depth 0.25 with z-writing on, then one at 0.5 behind it: the front stays.
    ScreenSpace();
    m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    IDirect3DVertexBuffer9* front = MakeVertices(PixelQuad(100, 100, 200, 200, 250));
    IDirect3DVertexBuffer9* back = MakeVertices(PixelQuad(150, 150, 250, 250, 500));
    m_Device->SetTexture(0, green);
    DrawQuad(front);
    m_Device->SetTexture(0, red);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_Device->SetTexture(0, green);
    DrawQuad(front);
    m_Device->SetTexture(0, red);
    DrawQuad(back);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 175, 175), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 225, 225), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 120, 120), 0xFF00FF00u);
    quad->Release();
    front->Release();
    back->Release();
    red->Release();
    green->Release();
}

// The platform culls counter-clockwise triangles (as seen on the screen) by default.
TEST_P(Draw, CullingFollowsScreenWinding)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* white = MakeTexture(1, 1, { 0xFFFFFFFF });
    m_Device->SetTexture(0, white);
    // Left: clockwise on the screen (y down); right: counter-clockwise.
    IDirect3DVertexBuffer9* vb = MakeVertices(std::vector<TexturedVertex> {
        { 0, 0, 0, 0, 0 }, { 100, 0, 0, 0, 0 }, { 0, 100, 0, 0, 0 },
        { 200, 0, 0, 0, 0 }, { 200, 100, 0, 0, 0 }, { 300, 0, 0, 0, 0 } });
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    m_Device->SetStreamSource(0, vb, 0, sizeof(TexturedVertex));
    m_Device->BeginScene();
    struct Case {
        DWORD mode;
        uint32_t left, right;
    } cases[] = { { D3DCULL_CCW, 0xFFFFFFFF, 0xFF000000 }, { D3DCULL_CW, 0xFF000000, 0xFFFFFFFF },
                  { D3DCULL_NONE, 0xFFFFFFFF, 0xFFFFFFFF } };
    for (const Case& c : cases) {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_Device->SetRenderState(D3DRS_CULLMODE, c.mode);
        ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        const auto frame = Frame();
        EXPECT_EQ(At(frame, 20, 20), c.left) << "cull mode " << c.mode;
        EXPECT_EQ(At(frame, 220, 20), c.right) << "cull mode " << c.mode;
    }
    m_Device->EndScene();
    vb->Release();
    white->Release();
}

INSTANTIATE_TEST_SUITE_P(Paths, Draw, testing::Values(false, true), PathName);

} // namespace
