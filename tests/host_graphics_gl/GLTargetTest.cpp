// Render targets, StretchRect, samplers and text on the OpenGL backend.
#include "GLTestSupport.h"

#include <algorithm>

#include "host/graphics/D3DX9.h"

using namespace gltest;

namespace {

class Targets : public DeviceTest {};

// The blur's first steps: the back buffer copied 2:1 into the top three quarters of a 512 x 512 target,
// then the target drawn back over the screen with v 0..0.75 (the blur quad).
TEST_P(Targets, RenderTargetFilledByStretchRectAndSampledBack)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target,
                                      nullptr),
              D3D_OK);
    // The back buffer: left half red, right half green, a blue bar at the bottom.
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0);
    const D3DRECT right { 512, 0, 1024, 768 }, bottom { 0, 700, 1024, 768 };
    m_Device->Clear(1, &right, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    m_Device->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);

    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(m_Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    m_Device->BeginScene();
    ASSERT_EQ(m_Device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 vp {};
    m_Device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 512u);
    EXPECT_EQ(vp.Height, 512u);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    const RECT into { 0, 0, 512, 384 };
    ASSERT_EQ(m_Device->StretchRect(backBuffer, nullptr, surface, &into, D3DTEXF_NONE), D3D_OK);

    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(gl::ReadSurface(surface, pixels, w, h));
    ASSERT_EQ(w, 512u);
    EXPECT_EQ(pixels[10 * 512 + 10], 0xFFFF0000u);
    EXPECT_EQ(pixels[10 * 512 + 300], 0xFF00FF00u);
    EXPECT_EQ(pixels[370 * 512 + 10], 0xFF0000FFu);
    EXPECT_EQ(pixels[450 * 512 + 10], 0xFFFFFFFFu); // below the copy: the clear

    m_Device->EndScene();
    m_Device->SetRenderTarget(0, backBuffer);
    m_Device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 1024u);
    EXPECT_EQ(vp.Height, 768u);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_Device->BeginScene();
    ScreenSpace();
    m_Device->SetTexture(0, target);
    // An X8 target samples alpha 1, so blending with its alpha replaces.
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    IDirect3DVertexBuffer9* quad = MakeVertices(std::vector<TexturedVertex> {
        { 0, 0, 0, 0, 0 }, { 1024, 0, 0, 1, 0 }, { 1024, 768, 0, 1, 0.75f }, { 0, 768, 0, 0, 0.75f } });
    DrawQuad(quad);
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 100, 100), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 900, 100), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 100, 740), 0xFF0000FFu);

    // Render targets stay on the GPU; a texture surface of no target is not one.
    D3DLOCKED_RECT locked {};
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DTexture9* plain = MakeTexture(1, 1, { 0 });
    IDirect3DSurface9* plainSurface = nullptr;
    plain->GetSurfaceLevel(0, &plainSurface);
    EXPECT_EQ(m_Device->SetRenderTarget(0, plainSurface), D3DERR_INVALIDCALL);
    plainSurface->Release();
    plain->Release();

    m_Device->SetTexture(0, nullptr);
    quad->Release();
    surface->Release();
    backBuffer->Release();
    target->Release();
}

// Border addressing shows the border colour 0 (transparent black) outside the texture; mirror repeats it
// flipped; the filters that are not GL's map onto linear sampling without failing.
TEST_P(Targets, SamplerAddressingAndFilters)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(2, 1, { 0xFFFF0000, 0xFF0000FF });
    m_Device->SetTexture(0, texture);
    // u from -1 to 2 over 300 pixels: thirds before, on and after the texture.
    IDirect3DVertexBuffer9* quad = MakeVertices(std::vector<TexturedVertex> {
        { 0, 0, 0, -1, 0 }, { 300, 0, 0, 2, 0 }, { 300, 50, 0, 2, 1 }, { 0, 50, 0, -1, 1 } });
    m_Device->BeginScene();
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    m_Device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    DrawQuad(quad);
    auto frame = Frame();
    EXPECT_EQ(At(frame, 20, 25), 0xFF808080u);
    EXPECT_EQ(At(frame, 120, 25), 0xFFFF0000u);
    EXPECT_EQ(At(frame, 180, 25), 0xFF0000FFu);
    EXPECT_EQ(At(frame, 280, 25), 0xFF808080u);

    m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    DrawQuad(quad);
    frame = Frame();
    EXPECT_EQ(At(frame, 20, 25), 0xFF0000FFu);  // u -0.8 mirrors to 0.8
    EXPECT_EQ(At(frame, 280, 25), 0xFFFF0000u); // u 1.8 mirrors to 0.2

    m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    for (DWORD filter : { D3DTEXF_ANISOTROPIC, D3DTEXF_GAUSSIANQUAD, D3DTEXF_LINEAR }) {
        m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        m_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
        m_Device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
        // Halfway between the two texels: a mix.
        const uint32_t mid = At(Frame(), 150, 25);
        EXPECT_GT(mid & 0xFF, 0x20u) << filter;
        EXPECT_GT((mid >> 16) & 0xFF, 0x20u) << filter;
    }
    m_Device->EndScene();
    quad->Release();
    texture->Release();
}

// A one-level texture under a mip filter is complete (its last level is its only one); a full chain built
// from level 0 shows on a small quad.
TEST_P(Targets, MipLevels)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    std::vector<uint32_t> pixels(64 * 64, 0xFF00FF00);
    IDirect3DTexture9* one = MakeTexture(64, 64, pixels, D3DFMT_A8R8G8B8, 1);
    IDirect3DTexture9* chain = MakeTexture(64, 64, pixels, D3DFMT_A8R8G8B8, 0);
    EXPECT_EQ(one->GetLevelCount(), 1u);
    ASSERT_EQ(chain->GetLevelCount(), 7u);
    chain->GenerateMipSubLevels();
    m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    IDirect3DVertexBuffer9* small = MakeVertices(PixelQuad(10, 10, 18, 18));
    IDirect3DVertexBuffer9* other = MakeVertices(PixelQuad(30, 10, 38, 18));
    m_Device->BeginScene();
    m_Device->SetTexture(0, one);
    DrawQuad(small);
    m_Device->SetTexture(0, chain);
    DrawQuad(other);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 14, 14), 0xFF00FF00u);
    EXPECT_EQ(At(frame, 34, 14), 0xFF00FF00u);
    // A level read back after the mip build holds what it built.
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(chain->LockRect(3, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, 32);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[9], 0xFF00FF00u);
    chain->UnlockRect(3);
    m_Device->SetTexture(0, nullptr);
    small->Release();
    other->Release();
    one->Release();
    chain->Release();
}

// One stage reads each texture through its own levels under every mip filter, whatever the texture before
// it had: a 16 x 16 texture on an 8 x 8 quad reads its level 1 through a mip filter, level 0 without one;
// a texture of one level reads level 0 either way.
TEST_P(Targets, MipFiltersOverTexturesWithAndWithoutLevels)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* one = MakeTexture(16, 16, std::vector<uint32_t>(16 * 16, 0xFF00FF00));
    IDirect3DTexture9* two = MakeTexture(16, 16, std::vector<uint32_t>(16 * 16, 0xFFFF0000), D3DFMT_A8R8G8B8, 2);
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(two->LockRect(1, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF0000FF;
    two->UnlockRect(1);
    struct Case {
        DWORD mipFilter;
        IDirect3DTexture9* texture;
        uint32_t expected;
    };
    const Case cases[] = {
        { D3DTEXF_POINT, two, 0xFF0000FF }, { D3DTEXF_POINT, one, 0xFF00FF00 }, { D3DTEXF_POINT, two, 0xFF0000FF },
        { D3DTEXF_LINEAR, one, 0xFF00FF00 }, { D3DTEXF_LINEAR, two, 0xFF0000FF }, { D3DTEXF_NONE, two, 0xFFFF0000 },
        { D3DTEXF_NONE, one, 0xFF00FF00 },   { D3DTEXF_LINEAR, two, 0xFF0000FF },
    };
    IDirect3DVertexBuffer9* quad = MakeVertices(PixelQuad(10, 10, 18, 18));
    m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_Device->BeginScene();
    for (const Case& c : cases) {
        m_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        m_Device->SetTexture(0, c.texture);
        DrawQuad(quad);
        EXPECT_EQ(At(Frame(), 14, 14), c.expected) << "mip filter " << c.mipFilter << ", " << c.texture->GetLevelCount()
                                                   << " levels";
    }
    m_Device->EndScene();
    m_Device->SetTexture(0, nullptr);
    quad->Release();
    one->Release();
    two->Release();
}

// Glyph quads from a coverage atlas, alpha-blended in the text colour, clipped, leaving the device's
// state for the next draw as it was.
TEST_P(Targets, HostTextDrawsGlyphQuadsAndKeepsTheState)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // An 8 x 4 atlas: a full-coverage 4 x 4 cell and a half-coverage one.
    std::vector<uint8_t> atlas(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            atlas[size_t(y) * 8 + size_t(x)] = x < 4 ? 255 : 128;
    const HostGlyphQuad quads[] = {
        { 100, 100, 4, 4, 0.0f, 0.0f, 0.5f, 1.0f },
        { 110, 100, 4, 4, 0.5f, 0.0f, 1.0f, 1.0f },
        { 200, 100, 4, 4, 0.0f, 0.0f, 0.5f, 1.0f }, // outside the clip
    };
    HostTextDraw text {};
    text.Text = u"ab";
    text.Rect = { 100, 100, 150, 120 };
    text.Clip = text.Rect;
    text.Color = 0xFFCFCF40;
    text.Atlas = atlas.data();
    text.AtlasWidth = 8;
    text.AtlasHeight = 4;
    text.AtlasId = 1;
    text.AtlasVersion = 1;
    text.Quads = quads;
    text.QuadCount = 3;

    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0xFF0000FF });
    // The quad's camera spans its viewport: local 50..150 is the screen's 300..400.
    IDirect3DVertexBuffer9* quad = MakeVertices(PixelQuad(50, 50, 150, 150));
    const D3DMATRIX local = OrthoPixels(400, 400);
    m_Device->SetTransform(D3DTS_PROJECTION, &local);
    m_Device->SetTexture(0, texture);
    D3DVIEWPORT9 vp { 250, 250, 400, 400, 0, 1 };
    m_Device->SetViewport(&vp);
    m_Device->BeginScene();
    ASSERT_EQ(m_Device->HostDrawText(text), D3D_OK);
    DrawQuad(quad);
    m_Device->EndScene();

    const auto frame = Frame();
    EXPECT_EQ(At(frame, 101, 101), 0xFFCFCF40u);
    EXPECT_EQ(At(frame, 103, 103), 0xFFCFCF40u);
    EXPECT_EQ(At(frame, 104, 101), 0xFF000000u);
    EXPECT_TRUE(Near(Rgb(At(frame, 111, 101)), 0x686820, 1));
    EXPECT_EQ(At(frame, 201, 101), 0xFF000000u);
    // The quad after the text: its texture, its viewport, no blending.
    EXPECT_EQ(At(frame, 350, 350), 0xFF0000FFu);
    EXPECT_EQ(At(frame, 299, 350), 0xFF000000u);
    D3DVIEWPORT9 after {};
    m_Device->GetViewport(&after);
    EXPECT_EQ(after.X, 250u);
    quad->Release();
    texture->Release();
}

// A line of text through the D3DX font: the play font's face (a file name, so the default face) in
// bold, centred in its rectangle, in the text colour where the glyphs cover whole pixels, nothing
// outside the rectangle.
TEST_P(Targets, LineOfTextThroughTheFont)
{
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontW(m_Device, 30, 0, FW_BOLD, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, u"Font.ttf", &font), D3D_OK);
    RECT rect { 9, 269, 1014, 351 };
    m_Device->BeginScene();
    EXPECT_GT(font->DrawTextW(nullptr, u"Quicksave!", -1, &rect, DT_CENTER, 0xFFCFCF40), 0);
    m_Device->EndScene();
    const auto frame = Frame();
    int full = 0, left = 1024, right = -1, top = 768, bottom = -1, outside = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint32_t c = At(frame, x, y);
            if (c == 0xFF000000u)
                continue;
            if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
                ++outside;
            full += c == 0xFFCFCF40u;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(full, 200);
    EXPECT_NEAR((left + right) / 2, (rect.left + rect.right) / 2, 3);
    EXPECT_GE(top, 269);
    EXPECT_LE(bottom, 269 + 30);
    EXPECT_GT(right - left, 100);
    font->Release();
}

INSTANTIATE_TEST_SUITE_P(Paths, Targets, testing::Values(false, true), PathName);

} // namespace
