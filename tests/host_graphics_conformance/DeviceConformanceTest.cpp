// What the rendering layer relies on of a device, asked of both backends alike: the recording backend
// and the OpenGL backend (in a hidden window of the X display). Defaults, limits, Set/Get round trips,
// failures on bad arguments, the references bound objects hold, and draws both refuse or accept.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/D3D9.h"
#include "host/graphics/DeviceState.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/graphics/recording/Recording.h"

namespace {

using namespace host;
namespace dev = host::device;

enum class Backend { Recording, OpenGL };

std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Recording ? "Recording" : "OpenGL";
}

SDL_Window* GlWindow()
{
    // Kept to the end of the process, so that the GL driver stays loaded.
    static SDL_Window* window = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return static_cast<SDL_Window*>(nullptr);
        return SDL_CreateWindow("conformance", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }();
    return window;
}

class Conformance : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::OpenGL) {
            ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/test.sh starts Xvfb)";
            ASSERT_NE(GlWindow(), nullptr) << SDL_GetError();
            gl::SetWindowProvider([](HWND) { return GlWindow(); });
            gl::SetFramePacing(false);
            m_D3D = gl::CreateDirect3D9(D3D_SDK_VERSION);
        } else {
            m_D3D = recording::CreateDirect3D(D3D_SDK_VERSION);
        }
        ASSERT_NE(m_D3D, nullptr);
        D3DPRESENT_PARAMETERS pp {};
        pp.BackBufferWidth = 1024;
        pp.BackBufferHeight = 768;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = reinterpret_cast<HWND>(0x10);
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_Device),
                  D3D_OK);
    }
    void TearDown() override
    {
        if (m_Device)
            m_Device->Release();
        if (m_D3D)
            m_D3D->Release();
        gl::SetWindowProvider(nullptr);
    }

    IDirect3DVertexBuffer9* VertexBuffer(UINT bytes)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(m_Device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        return vb;
    }

    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
};

TEST_P(Conformance, NewDeviceHasThePlatformDefaults)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Case renderStates[] = {
        { D3DRS_ZENABLE, D3DZB_TRUE },         { D3DRS_FILLMODE, D3DFILL_SOLID },
        { D3DRS_SHADEMODE, D3DSHADE_GOURAUD }, { D3DRS_ZWRITEENABLE, TRUE },
        { D3DRS_ALPHATESTENABLE, FALSE },      { D3DRS_SRCBLEND, D3DBLEND_ONE },
        { D3DRS_DESTBLEND, D3DBLEND_ZERO },    { D3DRS_CULLMODE, D3DCULL_CCW },
        { D3DRS_ZFUNC, D3DCMP_LESSEQUAL },     { D3DRS_ALPHAFUNC, D3DCMP_ALWAYS },
        { D3DRS_ALPHABLENDENABLE, FALSE },     { D3DRS_CLIPPING, TRUE },
        { D3DRS_LIGHTING, TRUE },              { D3DRS_AMBIENT, 0 },
        { D3DRS_COLORVERTEX, TRUE },           { D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1 },
        { D3DRS_COLORWRITEENABLE, 0xF },       { D3DRS_BLENDOP, D3DBLENDOP_ADD },
    };
    for (const Case& c : renderStates) {
        DWORD value = 0xDEAD;
        ASSERT_EQ(m_Device->GetRenderState(c.state, &value), D3D_OK) << c.state;
        EXPECT_EQ(value, c.value) << "render state " << c.state;
    }
    for (DWORD s = 0; s < dev::kSamplers; ++s) {
        const std::pair<D3DSAMPLERSTATETYPE, DWORD> samplerStates[] = {
            { D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP }, { D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP },
            { D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP }, { D3DSAMP_BORDERCOLOR, 0 },
            { D3DSAMP_MAGFILTER, D3DTEXF_POINT },   { D3DSAMP_MINFILTER, D3DTEXF_POINT },
            { D3DSAMP_MIPFILTER, D3DTEXF_NONE },    { D3DSAMP_MAXANISOTROPY, 1 },
        };
        for (const auto& [type, expected] : samplerStates) {
            DWORD value = 0xDEAD;
            ASSERT_EQ(m_Device->GetSamplerState(s, type, &value), D3D_OK);
            EXPECT_EQ(value, expected) << "sampler " << s << " state " << type;
        }
    }
    const D3DMATRIX identity = dev::IdentityMatrix();
    for (D3DTRANSFORMSTATETYPE t : { D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION }) {
        D3DMATRIX m {};
        ASSERT_EQ(m_Device->GetTransform(t, &m), D3D_OK);
        EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0) << "transform " << t;
    }
    D3DVIEWPORT9 vp {};
    ASSERT_EQ(m_Device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, 1024u);
    EXPECT_EQ(vp.Height, 768u);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    DWORD fvf = 1;
    ASSERT_EQ(m_Device->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    float constants[4] = { 1, 1, 1, 1 };
    ASSERT_EQ(m_Device->GetVertexShaderConstantF(dev::kVertexConstants - 1, constants, 1), D3D_OK);
    EXPECT_EQ(constants[0], 0.0f);
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    ASSERT_EQ(m_Device->GetTexture(0, &texture), D3D_OK);
    EXPECT_EQ(texture, nullptr);
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 1, stride = 1;
    ASSERT_EQ(m_Device->GetStreamSource(0, &vb, &offset, &stride), D3D_OK);
    EXPECT_EQ(vb, nullptr);
    IDirect3DIndexBuffer9* ib = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    ASSERT_EQ(m_Device->GetIndices(&ib), D3D_OK);
    EXPECT_EQ(ib, nullptr);
}

TEST_P(Conformance, StateReadsBackWhatWasSet)
{
    ASSERT_EQ(m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    DWORD value = 0;
    m_Device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_NONE));
    m_Device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_SRCALPHA));

    const DWORD last = dev::kSamplers - 1;
    ASSERT_EQ(m_Device->SetSamplerState(last, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER), D3D_OK);
    m_Device->GetSamplerState(last, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_BORDER));
    m_Device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP)) << "samplers are per stage";

    D3DMATRIX m {};
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = float(i) * 0.5f - 3.0f;
    ASSERT_EQ(m_Device->SetTransform(D3DTS_VIEW, &m), D3D_OK);
    D3DMATRIX back {};
    m_Device->GetTransform(D3DTS_VIEW, &back);
    EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);

    const D3DMATERIAL9 material { { 1, 0.5f, 0.25f, 1 }, { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, { 0.1f, 0.2f, 0.3f, 1 }, 8 };
    ASSERT_EQ(m_Device->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 materialBack {};
    m_Device->GetMaterial(&materialBack);
    EXPECT_EQ(std::memcmp(&material, &materialBack, sizeof material), 0);

    const D3DVIEWPORT9 viewport { 10, 20, 512, 384, 0.25f, 0.75f };
    ASSERT_EQ(m_Device->SetViewport(&viewport), D3D_OK);
    D3DVIEWPORT9 viewportBack {};
    m_Device->GetViewport(&viewportBack);
    EXPECT_EQ(std::memcmp(&viewport, &viewportBack, sizeof viewport), 0);

    // The register files: the last register of each, and several at once.
    float values[8] = { 1, 2, 3, 4, 5, 6, 7, 8 }, read[8] = {};
    ASSERT_EQ(m_Device->SetVertexShaderConstantF(dev::kVertexConstants - 2, values, 2), D3D_OK);
    m_Device->GetVertexShaderConstantF(dev::kVertexConstants - 2, read, 2);
    EXPECT_EQ(std::memcmp(values, read, sizeof values), 0);
    ASSERT_EQ(m_Device->SetPixelShaderConstantF(dev::kPixelConstants - 1, values, 1), D3D_OK);
    m_Device->GetPixelShaderConstantF(dev::kPixelConstants - 1, read, 1);
    EXPECT_EQ(std::memcmp(values, read, 16), 0);

    ASSERT_EQ(m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
    DWORD fvf = 0;
    m_Device->GetFVF(&fvf);
    EXPECT_EQ(fvf, D3DFVF_XYZ | D3DFVF_TEX1);
}

TEST_P(Conformance, BadArgumentsFailAndChangeNothing)
{
    float data[8] = {};
    DWORD value = 0;
    D3DMATRIX m = dev::IdentityMatrix();
    IDirect3DVertexBuffer9* vb = nullptr;
    UINT offset = 0, stride = 0;
    IDirect3DSurface9* surface = nullptr;
    const D3DVIEWPORT9 outside { 1000, 0, 100, 100, 0, 1 };
    const D3DVIEWPORT9 empty { 0, 0, 0, 100, 0, 1 };
    const D3DVIEWPORT9 depth { 0, 0, 100, 100, 0.5f, 0.25f };
    struct Case {
        const char* what;
        HRESULT result;
    };
    const Case cases[] = {
        { "render state past the table", m_Device->SetRenderState(D3DRS_MAX, 0) },
        { "render state read into null", m_Device->GetRenderState(D3DRS_ZENABLE, nullptr) },
        { "sampler past the last", m_Device->SetSamplerState(dev::kSamplers, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP) },
        { "sampler state past the table", m_Device->SetSamplerState(0, D3DSAMP_MAX, 0) },
        { "sampler state read into null", m_Device->GetSamplerState(0, D3DSAMP_ADDRESSU, nullptr) },
        { "transform the device does not keep", m_Device->SetTransform(D3DTRANSFORMSTATETYPE(7), &m) },
        { "transform from null", m_Device->SetTransform(D3DTS_WORLD, nullptr) },
        { "material from null", m_Device->SetMaterial(nullptr) },
        { "viewport outside the target", m_Device->SetViewport(&outside) },
        { "viewport without pixels", m_Device->SetViewport(&empty) },
        { "viewport with MinZ above MaxZ", m_Device->SetViewport(&depth) },
        { "viewport from null", m_Device->SetViewport(nullptr) },
        { "vertex constants past the file", m_Device->SetVertexShaderConstantF(dev::kVertexConstants - 1, data, 2) },
        { "pixel constants past the file", m_Device->SetPixelShaderConstantF(dev::kPixelConstants, data, 1) },
        { "constants from null", m_Device->SetVertexShaderConstantF(0, nullptr, 1) },
        { "constants read past the file", m_Device->GetPixelShaderConstantF(dev::kPixelConstants - 1, data, 2) },
        { "texture stage past the last", m_Device->SetTexture(dev::kSamplers, nullptr) },
        { "stream past the last", m_Device->SetStreamSource(dev::kStreams, nullptr, 0, 0) },
        { "stream read into null", m_Device->GetStreamSource(0, nullptr, &offset, &stride) },
        { "stream read past the last", m_Device->GetStreamSource(dev::kStreams, &vb, &offset, &stride) },
        { "render target other than 0", m_Device->GetRenderTarget(1, &surface) },
        { "null render target", m_Device->SetRenderTarget(0, nullptr) },
        { "empty vertex buffer", m_Device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb, nullptr) },
        { "index format that is none", m_Device->CreateIndexBuffer(16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr) },
        { "texture without pixels", m_Device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(vb, nullptr);
    m_Device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_TRUE));
    D3DVIEWPORT9 vp {};
    m_Device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 1024u) << "a refused viewport leaves the last one";
    // The last of each range is accepted.
    EXPECT_EQ(m_Device->SetStreamSource(dev::kStreams - 1, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(m_Device->SetTexture(dev::kSamplers - 1, nullptr), D3D_OK);
    const std::vector<float> all(size_t(dev::kVertexConstants) * 4, 0.0f);
    EXPECT_EQ(m_Device->SetVertexShaderConstantF(0, all.data(), dev::kVertexConstants), D3D_OK);
}

TEST_P(Conformance, BoundObjectsAreHeldUntilUnbound)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = VertexBuffer(64);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_Device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->SetTexture(1, texture), D3D_OK);
    ASSERT_EQ(m_Device->SetStreamSource(0, vb, 20, 20), D3D_OK);
    ASSERT_EQ(m_Device->SetIndices(ib), D3D_OK);
    // Each object: the program's reference and the device's.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(vb->Release(), 1u) << "the device still holds the stream's buffer";
    EXPECT_EQ(ib->Release(), 1u);

    // Get* hand out a reference of their own.
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(m_Device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, vb);
    EXPECT_EQ(offset, 20u);
    EXPECT_EQ(stride, 20u);
    EXPECT_EQ(bound->Release(), 1u);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(m_Device->GetIndices(&indices), D3D_OK);
    EXPECT_EQ(indices, ib);
    EXPECT_EQ(indices->Release(), 1u);
    IDirect3DBaseTexture9* stageTexture = nullptr;
    ASSERT_EQ(m_Device->GetTexture(1, &stageTexture), D3D_OK);
    EXPECT_EQ(stageTexture, texture);
    EXPECT_EQ(stageTexture->Release(), 2u);

    // Binding the same object again neither adds nor loses a reference.
    ASSERT_EQ(m_Device->SetTexture(1, texture), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 3u);
    texture->Release();
    // Unbinding lets go; the program's last Release destroys.
    ASSERT_EQ(m_Device->SetTexture(1, nullptr), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    ASSERT_EQ(m_Device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    ASSERT_EQ(m_Device->SetIndices(nullptr), D3D_OK);

    // The render target: the back buffer's surface is handed out with a reference.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_NE(backBuffer, nullptr);
    const ULONG held = backBuffer->AddRef();
    EXPECT_GE(held, 2u);
    EXPECT_EQ(backBuffer->Release(), held - 1);
    backBuffer->Release();
}

TEST_P(Conformance, ResourcesOutliveTheDevice)
{
    IDirect3DVertexBuffer9* vb = VertexBuffer(64);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
    // The program lets go of the device first, as the game does; its resources stay usable.
    m_Device->Release();
    m_Device = nullptr;
    void* bytes = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_P(Conformance, BufferBytesReadBackThroughLock)
{
    IDirect3DVertexBuffer9* vb = VertexBuffer(64);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->Lock(16, 16, reinterpret_cast<void**>(&p), 0), D3D_OK);
    for (int i = 0; i < 16; ++i)
        p[i] = uint8_t(0xA0 + i);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(p[16], 0xA0);
    EXPECT_EQ(p[31], 0xAF);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Lock(60, 8, reinterpret_cast<void**>(&p), 0), D3DERR_INVALIDCALL) << "past the end";
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL) << "nothing locked";
    vb->Release();
}

// The same draws are accepted or refused by both: a draw in range, none at all, one past the
// buffer's end, one without a buffer.
TEST_P(Conformance, DrawsInRangeAreTakenAndOthersRefused)
{
    IDirect3DVertexBuffer9* vb = VertexBuffer(4 * 20);
    ASSERT_EQ(m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "no stream";
    ASSERT_EQ(m_Device->SetStreamSource(0, vb, 0, 20), D3D_OK);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK) << "no primitives draw nothing";
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 2), D3DERR_INVALIDCALL) << "past the buffer's end";
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1), D3DERR_INVALIDCALL) << "no such primitive";
    ASSERT_EQ(m_Device->EndScene(), D3D_OK);
    EXPECT_EQ(m_Device->EndScene(), D3DERR_INVALIDCALL) << "no scene to end";
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

INSTANTIATE_TEST_SUITE_P(Backends, Conformance, ::testing::Values(Backend::Recording, Backend::OpenGL), BackendName);

} // namespace
