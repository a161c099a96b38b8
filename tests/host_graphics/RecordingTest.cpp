/*
 * Drives the recording Direct3D 9 backend through the ordinary device interface, then uses the rec
 * functions to look at what it logged: faults, draws, clears, calls and pixels. The fixture gives
 * its tests a fresh device, seen both as the plain interface and as the recording type. Injected
 * failures, caps and present results are shared by the whole process, so they are reset around the
 * tests that use a device. The fixture also compares the number of live objects before and after,
 * so a reference a test forgets to release fails that test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/core/ComPtr.h"
#include "host/graphics/D3D9.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/recording/Recording.h"
#include "host/graphics/ShaderContainer.h"
#include "host_graphics/DeviceParameters.h"
#include "TestSupport.h"

using namespace host;
using host::ComPtr;
namespace rec = host::recording;

namespace {

// Owns one reference to the device under test. A test may release the device itself, but must then
// set m_Device to null.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so that a failure injected earlier and not used up cannot hit the creation
        // below.
        rec::ResetControls();
        // Counted before anything is created here, so that TearDown can expect exactly this number
        // again.
        m_Live = rec::LiveObjects();
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_Device),
                  D3D_OK);
        // The device is used without this reference from here on.
        d3d->Release();
        m_Rec = rec::LastDevice();
        // Makes sure the log read through m_Rec belongs to the device the test drives.
        ASSERT_EQ(static_cast<IDirect3DDevice9*>(m_Rec), m_Device);
    }

    void TearDown() override
    {
        // Null when a test has already let go of the device, or when SetUp did not get as far as
        // creating one.
        if (m_Device)
            m_Device->Release();
        rec::ResetControls();
        // Must follow the device's release: bound resources live as long as the device holds them
        // and would still be counted before it.
        EXPECT_EQ(rec::LiveObjects(), m_Live);
    }

    // The caller owns the returned reference and must release it. The check is an EXPECT because a
    // gtest ASSERT returns without a value and does not compile in a function that returns one.
    IDirect3DVertexBuffer9* MakeVB(UINT length)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(m_Device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        return vb;
    }

    IDirect3DDevice9* m_Device = nullptr;
    // The same object as m_Device, without a reference of its own, so it must not be used once the
    // device is gone.
    rec::Device* m_Rec = nullptr;
    int m_Live = 0;
};

// Walks through the ownership in both directions: the device keeps bound resources alive, and a
// resource the application still holds keeps the device alive.
TEST_F(RecordingTest, BoundResourcesOutliveTheirLastApplicationReferenceAndTheDevice)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = MakeVB(64);
    m_Device->SetTexture(0, texture);
    m_Device->SetStreamSource(0, vb, 0, 16);
    texture->Release(); // the device still holds it
    IDirect3DBaseTexture9* bound = nullptr;
    m_Device->GetTexture(0, &bound);
    // The comparison is valid although the test gave up its reference, because the binding keeps
    // the texture alive. GetTexture adds a reference, which the Release below returns.
    EXPECT_EQ(bound, texture);
    bound->Release();

    // The application lets go of the device first; the buffer it still holds keeps it usable.
    m_Device->Release();
    // Keeps TearDown from releasing the device a second time.
    m_Device = nullptr;
    ASSERT_NE(rec::LastDevice(), nullptr);
    // The application's count is used up, yet the object still exists because the vertex buffer
    // holds on to it.
    EXPECT_TRUE(rec::LastDevice()->IsReleased());
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    vb->Unlock();
    vb->Release();
    // The buffer was the last thing holding the device, so both go together. The texture, held
    // only by its binding, must go too, or the live count in TearDown would be off.
    EXPECT_EQ(rec::LastDevice(), nullptr);
}

TEST_F(RecordingTest, StreamAndIndexReadbacksAreAddRefed)
{
    IDirect3DVertexBuffer9* vb = MakeVB(64);
    IDirect3DIndexBuffer9* ib = nullptr;
    // 12 bytes hold three 32-bit indices.
    ASSERT_EQ(m_Device->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    // Offset and stride differ, so a readback that swapped them would be noticed.
    m_Device->SetStreamSource(0, vb, 32, 16);
    m_Device->SetIndices(ib);
    // After these two releases the bindings are the only owners, which is what the readbacks below
    // depend on.
    vb->Release();
    ib->Release();

    IDirect3DVertexBuffer9* gotVB = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(m_Device->GetStreamSource(0, &gotVB, &offset, &stride), D3D_OK);
    EXPECT_EQ(gotVB, vb);
    EXPECT_EQ(offset, 32u);
    EXPECT_EQ(stride, 16u);
    IDirect3DIndexBuffer9* gotIB = nullptr;
    ASSERT_EQ(m_Device->GetIndices(&gotIB), D3D_OK);
    EXPECT_EQ(gotIB, ib);
    // Returns the references the two getters added. If they had added none, this would destroy the
    // buffers while they are bound and the GetDesc below would fail.
    gotVB->Release();
    gotIB->Release();
    // Still bound, still alive.
    D3DVERTEXBUFFER_DESC desc {};
    EXPECT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 64u);
}

TEST_F(RecordingTest, SceneDisciplineAndBufferRangesAreChecked)
{
    // Three vertices of 20 bytes, exactly one triangle, so a start vertex above 0 already runs
    // past the end.
    IDirect3DVertexBuffer9* vb = MakeVB(3 * 20);
    m_Device->SetStreamSource(0, vb, 0, 20);
    // Buffer and range are valid here, which leaves the absent scene as the only reason to refuse.
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_Rec->Faults().size(), 1u);
    EXPECT_EQ(m_Rec->Faults()[0], "DrawPrimitive outside BeginScene/EndScene");

    // Empties the fault list, so the comparison below sees only what follows.
    m_Rec->ForgetLog();
    m_Device->BeginScene();
    EXPECT_EQ(m_Device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Needs vertices 1 to 3, which end at byte 4 * 20 = 80 of a 60-byte buffer.
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    // The range is fine; the open lock is what gets reported. The test looks at the fault only,
    // not at the returned result.
    m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    vb->Unlock();
    m_Device->EndScene();
    EXPECT_EQ(m_Device->EndScene(), D3DERR_INVALIDCALL);
    const std::vector<std::string> expected { "BeginScene inside a scene",
                                              "DrawPrimitive reads past the end of the vertex buffer",
                                              "DrawPrimitive from a locked vertex buffer", "EndScene without BeginScene" };
    EXPECT_EQ(m_Rec->Faults(), expected);
    // Three draws were issued since ForgetLog and only one was sure to be in order, so a logged
    // draw is not necessarily one that succeeded.
    ASSERT_EQ(m_Rec->Draws().size(), 3u);
    EXPECT_EQ(m_Rec->Draws()[0].state.streams[0].buffer, vb);
    EXPECT_EQ(m_Rec->Draws()[0].state.streams[0].stride, 20u);
    vb->Release();
}

TEST_F(RecordingTest, IndexedDrawsAreCheckedAgainstBothBuffers)
{
    // Four vertices of 16 bytes, and below six 16-bit indices: a quad made of two triangles that
    // fills both buffers exactly.
    IDirect3DVertexBuffer9* vb = MakeVB(4 * 16);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_Device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    ib->Lock(0, 0, &data, 0);
    const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    m_Device->SetStreamSource(0, vb, 0, 16);
    m_Device->SetIndices(ib);
    m_Device->BeginScene();
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(m_Rec->Faults().empty());
    // Base vertex 1 moves the highest index, 3, to vertex 4, whose bytes 64 to 79 lie past the
    // 64-byte buffer.
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Two triangles from index 3 read indices 3 to 8, and the buffer ends at 5.
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 0), D3D_OK); // nothing drawn
    m_Device->EndScene();
    const std::vector<std::string> expected { "DrawIndexedPrimitive reads past the end of the vertex buffer",
                                              "DrawIndexedPrimitive reads past the end of the index buffer" };
    EXPECT_EQ(m_Rec->Faults(), expected);
    vb->Release();
    ib->Release();
}

TEST_F(RecordingTest, RenderTargetsResetTheViewportAndClearsFillOnlyTheViewport)
{
    ComPtr<IDirect3DTexture9> target;
    ASSERT_EQ(D3DXCreateTexture(m_Device, 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                target.Receive()),
              D3D_OK);
    ComPtr<IDirect3DSurface9> surface;
    ASSERT_EQ(target->GetSurfaceLevel(0, surface.Receive()), D3D_OK);
    ComPtr<IDirect3DSurface9> backBuffer;
    // Kept so that the back buffer can be set again after the switch to the small target.
    m_Device->GetRenderTarget(0, backBuffer.Receive());
    EXPECT_EQ(backBuffer.Get(), m_Rec->BackBuffer());

    ASSERT_EQ(m_Device->SetRenderTarget(0, surface.Get()), D3D_OK);
    D3DVIEWPORT9 vp {};
    m_Device->GetViewport(&vp);
    // Nobody set this viewport: SetRenderTarget replaced the 1024 x 768 one with the size of the
    // new target.
    EXPECT_EQ(vp.Width, 8u);
    EXPECT_EQ(vp.Height, 8u);
    const D3DVIEWPORT9 half { 0, 0, 4, 2, 0.0f, 1.0f };
    ASSERT_EQ(m_Device->SetViewport(&half), D3D_OK);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // One value per pixel, row after row, so pixel (x, y) is at y * 8 + x. The viewport covers x 0
    // to 3 and y 0 to 1, so the indices below are its first and last pixel, the one to its right
    // and the first one below it.
    const auto pixels = rec::TexturePixels(target.Get(), 0);
    EXPECT_EQ(pixels[0], 0xFF102030u);
    EXPECT_EQ(pixels[1 * 8 + 3], 0xFF102030u);
    EXPECT_EQ(pixels[1 * 8 + 4], 0xFF000000u) << "an X8 target starts opaque black";
    EXPECT_EQ(pixels[2 * 8 + 0], 0xFF000000u);
    ASSERT_EQ(m_Rec->Clears().size(), 1u);
    EXPECT_EQ(m_Rec->Clears()[0].target, surface.Get());
    EXPECT_EQ(m_Rec->Clears()[0].viewport.Width, 4u);

    // A viewport larger than the target is refused; setting the back buffer gives the whole screen back.
    const D3DVIEWPORT9 big { 0, 0, 16, 16, 0.0f, 1.0f };
    // Being refused must not disturb the device; the next call sets the viewport afresh through
    // the render target.
    EXPECT_EQ(m_Device->SetViewport(&big), D3DERR_INVALIDCALL);
    m_Device->SetRenderTarget(0, backBuffer.Get());
    m_Device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 1024u);
    EXPECT_EQ(vp.Height, 768u);
    // A texture that is no render target cannot be one.
    ComPtr<IDirect3DTexture9> plain;
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, plain.Receive(), nullptr), D3D_OK);
    ComPtr<IDirect3DSurface9> plainSurface;
    plain->GetSurfaceLevel(0, plainSurface.Receive());
    EXPECT_EQ(m_Device->SetRenderTarget(0, plainSurface.Get()), D3DERR_INVALIDCALL);
}

// The blur's copy: the A8R8G8B8 back buffer into the top of an X8R8G8B8 target, 2:1.
TEST_F(RecordingTest, StretchRectSamplesPointsAndConvertsBetween32BitFormats)
{
    ComPtr<IDirect3DTexture9> target;
    ASSERT_EQ(m_Device->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                      target.Receive(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> surface;
    target->GetSurfaceLevel(0, surface.Receive());
    // Clear with no rectangles fills the viewport, so this limits the white to columns 512 to
    // 1023.
    const D3DVIEWPORT9 right { 512, 0, 512, 768, 0.0f, 1.0f };
    m_Device->SetViewport(&right);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FFFFFF, 1.0f, 0); // the right half of the back buffer
    const RECT dest { 0, 0, 512, 384 };
    ASSERT_EQ(m_Device->StretchRect(m_Rec->BackBuffer(), nullptr, surface.Get(), &dest, D3DTEXF_NONE), D3D_OK);
    const auto pixels = rec::TexturePixels(target.Get(), 0);
    // Destination column 255 comes from source columns 510 and 511, still black, and column 256
    // from 512 and 513, which are white. Row 384 is the first below the destination rectangle and
    // keeps the colour the target started with.
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[255], 0xFF000000u);
    EXPECT_EQ(pixels[256], 0xFFFFFFFFu) << "the X8 target keeps no alpha";
    EXPECT_EQ(pixels[383 * 512 + 511], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[384 * 512 + 511], 0xFF000000u);
    // Formats of different sizes do not convert.
    ComPtr<IDirect3DTexture9> alphaOnly;
    ASSERT_EQ(m_Device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8, D3DPOOL_DEFAULT,
                                      alphaOnly.Receive(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> alphaSurface;
    alphaOnly->GetSurfaceLevel(0, alphaSurface.Receive());
    // Four bytes per pixel on one side and one on the other.
    EXPECT_EQ(m_Device->StretchRect(m_Rec->BackBuffer(), nullptr, alphaSurface.Get(), nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
}

TEST_F(RecordingTest, InjectedFailuresHitTheNextCallsOnly)
{
    // The failure is used up by a single call: the creation after it succeeds without a reset.
    rec::FailNext(rec::Failure::VertexBuffer, D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(m_Device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vb, nullptr);
    vb = MakeVB(16);
    ASSERT_NE(vb, nullptr);
    rec::FailNext(rec::Failure::Lock, D3DERR_INVALIDCALL);
    // Starts non-null to prove that a failed Lock writes null, not merely leaves the pointer
    // alone.
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    vb->Unlock();
    // Bytes 8 to 23 of a 16-byte buffer. No failure is injected here; this is the backend's own
    // range check.
    EXPECT_EQ(vb->Lock(8, 16, &data, 0), D3DERR_INVALIDCALL); // past the end
    vb->Release();
    EXPECT_EQ(m_Device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);

    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Unlike FailNext, this result stays in force over several calls, hence the two identical
    // checks.
    rec::SetPresentResult(D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // One good Present and two lost ones: failures are counted as well.
    EXPECT_EQ(m_Rec->PresentCount(), 3u);
}

TEST_F(RecordingTest, ShadersAreMadeFromContainersOfTheirOwnKind)
{
    host::ShaderContainer container;
    container.pixel = true;
    // Five words are just a SPIR-V module header with no instructions, enough for a container to
    // be accepted.
    container.spirv = { 0x07230203u, 0x00010000u, 0, 1, 0 };
    const std::vector<uint32_t> code = host::BuildShaderContainer(container);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(m_Device->CreatePixelShader(code.data(), &ps), D3D_OK);
    ASSERT_NE(rec::ShaderOf(ps), nullptr);
    EXPECT_TRUE(rec::ShaderOf(ps)->pixel);
    ps->Release();
    IDirect3DVertexShader9* vs = nullptr;
    // The same words that made a pixel shader are refused here, because the container says which
    // kind it holds.
    EXPECT_EQ(m_Device->CreateVertexShader(code.data(), &vs), D3DERR_INVALIDCALL);
    const DWORD garbage[4] = { 1, 2, 3, 0x0000FFFF };
    EXPECT_EQ(m_Device->CreatePixelShader(garbage, &ps), D3DERR_INVALIDCALL);
    // The variable still held the address of the released shader, so null shows that the failed
    // call wrote to it.
    EXPECT_EQ(ps, nullptr);
}

TEST_F(RecordingTest, StateDefaultsAndConstantRegistersAreReadBack)
{
    DWORD value = 0;
    m_Device->GetRenderState(D3DRS_ZENABLE, &value);
    // In Direct3D 9 this default depends on the present parameters: it is D3DZB_TRUE because
    // ProgramParameters asks for an automatic depth buffer.
    EXPECT_EQ(value, DWORD(D3DZB_TRUE));
    m_Device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    m_Device->GetSamplerState(1, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP));
    const float rows[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // A register is four floats, so these eight fill 254 and 255, the last two. The same count
    // from 255 would need register 256 and is refused, as are two pixel registers from 31.
    ASSERT_EQ(m_Device->SetVertexShaderConstantF(254, rows, 2), D3D_OK);
    EXPECT_EQ(m_Device->SetVertexShaderConstantF(255, rows, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->SetPixelShaderConstantF(31, rows, 2), D3DERR_INVALIDCALL);
    float back[8] = {};
    m_Device->GetVertexShaderConstantF(254, back, 2);
    EXPECT_EQ(std::memcmp(back, rows, sizeof rows), 0);
    const auto calls = m_Rec->CallsNamed("SetVertexShaderConstantF");
    // The refused call is logged too. The integers of an entry are the start register and the
    // count, the floats are the data passed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ints, (std::vector<int64_t> { 254, 2 }));
    EXPECT_EQ(calls[0].floats, std::vector<float>(rows, rows + 8));
    // The last of SetFVF and SetVertexDeclaration wins.
    const D3DVERTEXELEMENT9 elements[] = { { 0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0 }, D3DDECL_END() };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    m_Device->SetVertexDeclaration(decl);
    EXPECT_EQ(m_Rec->State().declaration, decl);
    // Setting a declaration clears the vertex format, and setting a format clears the declaration,
    // so at most one of them describes the vertices.
    EXPECT_EQ(m_Rec->State().fvf, 0u);
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    EXPECT_EQ(m_Rec->State().declaration, nullptr);
    decl->Release();
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The heap the program has with the OpenGL device, so that what the recording soak measures is its own.
TEST_F(RecordingTest, LargeBlocksStayInMappingsOfTheirOwn) { testsupport::ExpectLargeBlocksInMappings(); }
#endif

// Runs without the fixture, so it resets the shared controls itself, before and after. The list of
// CreateDevice calls is emptied separately, as the checks below index it from 0.
TEST(RecordingDirect3D, CreateDeviceResultsAndCapsAreInjected)
{
    rec::ResetControls();
    rec::ForgetCreateDeviceCalls();
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DCAPS9 caps = rec::DefaultCaps();
    caps.DevCaps = 0;
    // Set after the Direct3D object was made and still seen by it, so the caps are looked up when
    // asked for.
    rec::SetCaps(caps);
    D3DCAPS9 got {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &got), D3D_OK);
    EXPECT_EQ(got.DevCaps, 0u);
    // The results are used up one per call: the first creation fails with this one and the second,
    // with none left, succeeds.
    rec::SetCreateDeviceResults({ D3DERR_NOTAVAILABLE });
    D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters();
    // A non-null start value shows that a failed creation writes null.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &pp, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &pp, &device), D3D_OK);
    ASSERT_EQ(rec::CreateDeviceCalls().size(), 2u);
    EXPECT_EQ(rec::CreateDeviceCalls()[0].result, D3DERR_NOTAVAILABLE);
    // Failed creations are logged as well, which puts the successful one at index 1.
    EXPECT_EQ(rec::CreateDeviceCalls()[1].behaviorFlags, 0x20u);
    EXPECT_EQ(rec::LastDevice()->BehaviorFlags(), 0x20u);
    device->Release();
    d3d->Release();
    rec::ResetControls();
}

// Covers codes of Direct3D, D3DX and the system, and the fallback, which writes the whole 32-bit
// value in hexadecimal.
TEST(ResultDescriptions, KnownCodesHaveTextsAndUnknownOnesTheirValue)
{
    EXPECT_EQ(std::u16string(DXGetErrorDescription(D3DERR_INVALIDCALL)), u"Invalid call");
    EXPECT_EQ(std::u16string(DXGetErrorDescription(D3DXERR_INVALIDDATA)), u"Invalid data");
    EXPECT_EQ(std::u16string(DXGetErrorDescription(E_OUTOFMEMORY)), u"Out of memory");
    EXPECT_EQ(std::u16string(DXGetErrorDescription(MakeResult(0x88760001u))), u"Unknown error 0x88760001");
}

} // namespace
