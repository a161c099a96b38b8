// Buffers, creation, lifetime and the injected lost device on the OpenGL backend.
#include "GLTestSupport.h"

#include <cstdlib>

#include "host/graphics/D3DX9.h"
#include "TestSupport.h"

using namespace gltest;

namespace {

class Life : public DeviceTest {};

void WriteQuadTriangles(TexturedVertex* v, float l, float t, float r, float b)
{
    const TexturedVertex corners[6] = { { l, t, 0, 0, 0 }, { r, t, 0, 0, 0 }, { r, b, 0, 0, 0 },
                                        { l, t, 0, 0, 0 }, { r, b, 0, 0, 0 }, { l, b, 0, 0, 0 } };
    std::memcpy(v, corners, sizeof corners);
}

// A ring of windows as the dynamic batches use it: the window drawn before a NOOVERWRITE lock of the
// next one is still drawn from what was written into it; a DISCARD lock at the wrap starts afresh.
TEST_P(Life, DynamicBufferWindowsWithDiscardAndNoOverwrite)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* white = MakeTexture(1, 1, { 0xFFFFFFFF });
    m_Device->SetTexture(0, white);
    IDirect3DVertexBuffer9* vb = nullptr;
    const UINT window = 6 * sizeof(TexturedVertex);
    ASSERT_EQ(m_Device->CreateVertexBuffer(2 * window, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb,
                                           nullptr),
              D3D_OK);
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    m_Device->SetStreamSource(0, vb, 0, sizeof(TexturedVertex));
    m_Device->BeginScene();

    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, window, &p, D3DLOCK_DISCARD), D3D_OK);
    WriteQuadTriangles(static_cast<TexturedVertex*>(p), 0, 0, 50, 50);
    vb->Unlock();
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    ASSERT_EQ(vb->Lock(window, window, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    WriteQuadTriangles(static_cast<TexturedVertex*>(p), 100, 0, 150, 50);
    vb->Unlock();
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);
    auto frame = Frame();
    EXPECT_EQ(At(frame, 25, 25), 0xFFFFFFFFu);
    EXPECT_EQ(At(frame, 125, 25), 0xFFFFFFFFu);

    ASSERT_EQ(vb->Lock(0, window, &p, D3DLOCK_DISCARD), D3D_OK);
    WriteQuadTriangles(static_cast<TexturedVertex*>(p), 200, 0, 250, 50);
    vb->Unlock();
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(At(Frame(), 225, 25), 0xFFFFFFFFu);
    // A window with nothing in it draws nothing; one beyond the buffer is refused.
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 3), D3DERR_INVALIDCALL);
    m_Device->EndScene();

    // Locks out of the buffer fail with no pointer; size 0 is the rest of the buffer.
    p = &p;
    EXPECT_EQ(vb->Lock(window, 2 * window, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(window, 0, &p, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    IDirect3DVertexBuffer9* empty = nullptr;
    EXPECT_EQ(m_Device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &empty, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(empty, nullptr);
    IDirect3DIndexBuffer9* badFormat = nullptr;
    EXPECT_EQ(m_Device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &badFormat, nullptr),
              D3DERR_INVALIDCALL);

    // The stream's binding reads back as set, with a reference of its own.
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 1, stride = 1;
    ASSERT_EQ(m_Device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, vb);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, sizeof(TexturedVertex));
    bound->Release();
    vb->Release();
    white->Release();
}

// 16-bit indices with a base vertex, as the animated mesh draws.
TEST_P(Life, SixteenBitIndicesWithBaseVertex)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0xFF30A0F0 });
    m_Device->SetTexture(0, texture);
    std::vector<TexturedVertex> vertices = PixelQuad(0, 0, 10, 10);
    const auto second = PixelQuad(500, 500, 600, 600);
    vertices.insert(vertices.end(), second.begin(), second.end());
    IDirect3DVertexBuffer9* vb = MakeVertices(vertices);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_Device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    std::memcpy(p, indices, sizeof indices);
    ib->Unlock();
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    m_Device->SetStreamSource(0, vb, 0, sizeof(TexturedVertex));
    m_Device->SetIndices(ib);
    m_Device->BeginScene();
    ASSERT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 550, 550), 0xFF30A0F0u);
    EXPECT_EQ(At(frame, 5, 5), 0xFF000000u);
    IDirect3DIndexBuffer9* bound = nullptr;
    m_Device->GetIndices(&bound);
    EXPECT_EQ(bound, ib);
    bound->Release();
    m_Device->SetIndices(nullptr);
    ib->Release();
    vb->Release();
    texture->Release();
}

// Textures and buffers made and filled between two draws (a season switch mid-scene) do not change what
// the second draw uses; a texture the program let go of stays usable while the device holds it.
TEST_P(Life, CreationMidSceneLeavesTheBoundStateAlone)
{
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0xFFC08020 });
    IDirect3DVertexBuffer9* first = MakeVertices(PixelQuad(0, 0, 100, 100));
    IDirect3DVertexBuffer9* second = MakeVertices(PixelQuad(200, 0, 300, 100));
    m_Device->SetTexture(0, texture);
    texture->Release(); // the device's reference keeps it
    m_Device->BeginScene();
    DrawQuad(first);
    IDirect3DTexture9* other = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFF00FF00), D3DFMT_A8R8G8B8, 0);
    IDirect3DVertexBuffer9* extra = MakeVertices(PixelQuad(0, 0, 1, 1));
    IDirect3DTexture9* target = nullptr;
    m_Device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    std::vector<uint32_t> pixels;
    UINT w, h;
    gl::ReadSurface(surface, pixels, w, h);
    m_Device->SetStreamSource(0, second, 0, sizeof(TexturedVertex));
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 50, 50), 0xFFC08020u);
    EXPECT_EQ(At(frame, 250, 50), 0xFFC08020u);
    m_Device->SetTexture(0, nullptr);
    surface->Release();
    target->Release();
    extra->Release();
    other->Release();
    first->Release();
    second->Release();
}

// Resources outlive the device: released afterwards without harm, and asking them for their device
// then finds none. The back buffer surface the program kept is one of them.
TEST_P(Life, ResourcesReleasedAfterTheDevice)
{
    IDirect3DTexture9* texture = MakeTexture(2, 2, { 1, 2, 3, 4 });
    IDirect3DVertexBuffer9* vb = MakeVertices(PixelQuad(0, 0, 1, 1));
    IDirect3DSurface9* backBuffer = nullptr;
    m_Device->GetRenderTarget(0, &backBuffer);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, m_Device);
    owner->Release();
    m_Device->SetTexture(0, texture);
    m_Device->SetStreamSource(0, vb, 0, 20);

    EXPECT_EQ(m_Device->Release(), 0u);
    m_Device = nullptr;
    EXPECT_EQ(texture->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(owner, nullptr);
    D3DLOCKED_RECT locked {};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(backBuffer->Release(), 0u);
}

TEST_P(Life, LostDeviceOnlyWhenInjected)
{
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    gl::SetDeviceLostForTesting(m_Device, true);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    gl::SetDeviceLostForTesting(m_Device, false);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_P(Life, ScenesDoNotNest)
{
    EXPECT_EQ(m_Device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_Device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->EndScene(), D3D_OK);
}

// A full-screen device asks the window's owner for full screen, and lets go of it with the device.
TEST_P(Life, FullScreenGoesWithTheDevice)
{
    std::vector<std::pair<HWND, bool>> calls;
    gl::SetFullScreenHandler([&](HWND hwnd, bool on) { calls.emplace_back(hwnd, on); });
    D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters();
    pp.Windowed = FALSE;
    const HWND window = reinterpret_cast<HWND>(7);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(window, true));
    device->Release();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(window, false));
    texture->Release();
    gl::SetFullScreenHandler(nullptr);
}

// What the resources hold: every live texture, buffer and shader is counted with the bytes of its GL
// storage; a texture keeps no system-memory copy of its pixels beyond a lock (a later lock reads them back
// from GL), and nothing is left counted once the objects are released.
TEST_P(Life, ResourceUsageFollowsWhatLives)
{
    const gl::ResourceUsage before = gl::GetResourceUsage(m_Device);
    const size_t liveBefore = gl::LiveResources();
    std::vector<uint32_t> pixels(64 * 32);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    IDirect3DTexture9* chain = MakeTexture(64, 32, pixels, D3DFMT_A8R8G8B8, 0); // 7 levels
    IDirect3DTexture9* mask = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &mask, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = MakeVertices(PixelQuad(0, 0, 1, 1));
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_Device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);

    gl::ResourceUsage u = gl::GetResourceUsage(m_Device);
    EXPECT_EQ(u.textures - before.textures, 2u);
    const size_t chainBytes = (64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 * 1 + 1 * 1) * 4;
    EXPECT_EQ(u.textureBytes - before.textureBytes, chainBytes + 16 * 16);
    EXPECT_EQ(u.textureHostBytes, 0u);
    EXPECT_EQ(u.buffers - before.buffers, 2u);
    EXPECT_EQ(u.bufferBytes - before.bufferBytes, 4 * sizeof(TexturedVertex) + 12);
    EXPECT_EQ(gl::LiveResources() - liveBefore, 4u);

    // A lock holds its level in system memory until the unlock; what it reads is what GL holds.
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(chain->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(gl::GetResourceUsage(m_Device).textureHostBytes, 64u * 32 * 4);
    EXPECT_EQ(std::memcmp(locked.pBits, pixels.data(), 64 * 4), 0);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[31 * locked.Pitch / 4 + 63], pixels[31 * 64 + 63]);
    EXPECT_EQ(chain->UnlockRect(0), D3D_OK);
    EXPECT_EQ(gl::GetResourceUsage(m_Device).textureHostBytes, 0u);

    chain->Release();
    mask->Release();
    vb->Release();
    ib->Release();
    u = gl::GetResourceUsage(m_Device);
    EXPECT_EQ(u.textures, before.textures);
    EXPECT_EQ(u.textureBytes, before.textureBytes);
    EXPECT_EQ(u.buffers, before.buffers);
    EXPECT_EQ(gl::LiveResources(), liveBefore);
    // Not a device of this backend: nothing.
    EXPECT_EQ(gl::GetResourceUsage(nullptr).textures, 0u);
}

// A font's glyph atlas lives on the device from the font's first text until the font is released.
TEST_P(Life, TextAtlasGoesWithItsFont)
{
    const size_t before = gl::GetResourceUsage(m_Device).textAtlases;
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontW(m_Device, 20, 0, FW_NORMAL, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, u"Font.ttf", &font), D3D_OK);
    RECT rect { 0, 0, 300, 40 };
    m_Device->BeginScene();
    EXPECT_GT(font->DrawTextW(nullptr, u"Atlas", -1, &rect, DT_LEFT, 0xFFFFFFFF), 0);
    m_Device->EndScene();
    gl::ResourceUsage u = gl::GetResourceUsage(m_Device);
    EXPECT_EQ(u.textAtlases, before + 1);
    EXPECT_GT(u.textAtlasBytes, 0u);
    font->Release();
    EXPECT_EQ(gl::GetResourceUsage(m_Device).textAtlases, before);
    // An atlas the device never saw, or one already gone: nothing happens.
    m_Device->HostReleaseAtlas(~0ull);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
TEST_P(Life, LargeBlocksStayInMappingsOfTheirOwn) { testsupport::ExpectLargeBlocksInMappings(); }
#endif

INSTANTIATE_TEST_SUITE_P(Paths, Life, testing::Values(false, true), PathName);

TEST(Creation, CapsWindowAndVersion)
{
    EXPECT_EQ(gl::CreateDirect3D9(31), nullptr);
    IDirect3D9* d3d = gl::CreateDirect3D9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DCAPS9 caps {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // No window for the handle: no device.
    gl::SetWindowProvider([](HWND) -> SDL_Window* { return nullptr; });
    D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters();
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(&pp);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    gl::SetWindowProvider(nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
