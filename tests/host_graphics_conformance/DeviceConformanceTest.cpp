// What the rendering layer relies on of a device, asked of both backends alike: the recording backend
// and the OpenGL backend (in a hidden window of the X display). Defaults, limits, Set/Get round trips,
// failures on bad arguments, the references bound objects hold, draws both refuse or accept, and the
// pixels both read back after the operations that need no rasteriser (clears, copies, locks).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/ComPtr.h"
#include "host/graphics/D3D9.h"
#include "host/graphics/DeviceState.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/graphics/recording/Recording.h"
#include "host_graphics/DeviceParameters.h"
#include "host_graphics_gl/GLWindow.h"

namespace {

using namespace host;
namespace dev = host::device;

// Chooses which implementation CreateDevice builds and how ReadPixels reads a surface back.
enum class Backend { Recording, OpenGL };

// Gives the suffix of the test names, so a failure says which backend it belongs to. gtest allows
// only letters, digits and underscores here.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Recording ? "Recording" : "OpenGL";
}

// One window serves the OpenGL devices of the whole run. It is made on the first call only, so if
// that fails, the null is kept and later OpenGL tests fail on it as well.
SDL_Window* GlWindow()
{
    // Kept to the end of the process, so that the GL driver stays loaded.
    static SDL_Window* window = devicesupport::OpenGLWindow("conformance", SDL_WINDOW_HIDDEN);
    return window;
}

// The program's device (1024 x 768, A8R8G8B8, 16-bit depth) on a backend.
void CreateDevice(Backend backend, IDirect3D9** d3d, IDirect3DDevice9** device)
{
    // The ASSERTs leave only this function, not its caller. The failure is still recorded as
    // fatal, so gtest skips the test body if it happens during SetUp, and TearDown has to cope
    // with null pointers.
    if (backend == Backend::OpenGL) {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/test.sh starts Xvfb)";
        ASSERT_NE(GlWindow(), nullptr) << SDL_GetError();
        // The provider is shared by the whole process and ignores the handle it is given. The
        // fixtures set it back to null in TearDown.
        gl::SetWindowProvider([](HWND) { return GlWindow(); });
        gl::SetFramePacing(false);
        *d3d = gl::CreateDirect3D9(D3D_SDK_VERSION);
    } else {
        *d3d = recording::CreateDirect3D(D3D_SDK_VERSION);
    }
    ASSERT_NE(*d3d, nullptr);
    // An arbitrary non-null value, not a real window: on the OpenGL path the provider above
    // returns the hidden window whatever the handle is.
    D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters(D3DFMT_A8R8G8B8, reinterpret_cast<HWND>(0x10));
    ASSERT_EQ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device),
              D3D_OK);
}

// Runs the same test body once per backend on a fresh device. The bodies use only the Direct3D
// interfaces, so one set of expectations holds for both.
class Conformance : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { CreateDevice(GetParam(), &m_D3D, &m_Device); }
    void TearDown() override
    {
        // Null if SetUp failed, or if a test released the device itself and cleared the pointer.
        if (m_Device)
            m_Device->Release();
        if (m_D3D)
            m_D3D->Release();
        // Done for both backends, as the recording one never needs a provider, and only after the
        // device has been released.
        gl::SetWindowProvider(nullptr);
    }

    // The caller owns the returned reference. A failure is recorded but does not stop the test, so
    // callers that need the buffer check it.
    IDirect3DVertexBuffer9* VertexBuffer(UINT bytes)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(m_Device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        return vb;
    }

    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
};

// Reads the state of an untouched device. Nothing may be set before these checks, or a default
// could no longer be told from a leftover.
TEST_P(Conformance, NewDeviceHasThePlatformDefaults)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // The first entry holds because the device was created with an automatic depth buffer;
    // Direct3D 9 would otherwise start with the depth test off.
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
        // None of the expected values equals this one, so a getter that succeeds without writing
        // is caught.
        DWORD value = 0xDEAD;
        ASSERT_EQ(m_Device->GetRenderState(c.state, &value), D3D_OK) << c.state;
        EXPECT_EQ(value, c.value) << "render state " << c.state;
    }
    // Goes over all samplers, since a table that is initialised only for the first one would pass
    // a check of sampler 0.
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
    for (DWORD stage = 0; stage < dev::kTextureStages; ++stage) {
        // Stage 0 starts out modulating colour and taking alpha from its first argument. The later
        // stages start disabled. The coordinate index also differs, as stage n uses coordinate set
        // n.
        const bool first = stage == 0;
        const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> stageStates[] = {
            { D3DTSS_COLOROP, first ? D3DTOP_MODULATE : D3DTOP_DISABLE },
            { D3DTSS_COLORARG1, D3DTA_TEXTURE },
            { D3DTSS_COLORARG2, D3DTA_CURRENT },
            { D3DTSS_ALPHAOP, first ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE },
            { D3DTSS_ALPHAARG1, D3DTA_TEXTURE },
            { D3DTSS_ALPHAARG2, D3DTA_CURRENT },
            { D3DTSS_TEXCOORDINDEX, stage },
            { D3DTSS_BUMPENVMAT00, 0 },
            { D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE },
            { D3DTSS_COLORARG0, D3DTA_CURRENT },
            { D3DTSS_RESULTARG, D3DTA_CURRENT },
            { D3DTSS_CONSTANT, 0 },
        };
        for (const auto& [type, expected] : stageStates) {
            DWORD value = 0xDEAD;
            ASSERT_EQ(m_Device->GetTextureStageState(stage, type, &value), D3D_OK);
            EXPECT_EQ(value, expected) << "stage " << stage << " state " << type;
        }
    }
    const D3DMATRIX identity = dev::IdentityMatrix();
    for (D3DTRANSFORMSTATETYPE t : { D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION }) {
        D3DMATRIX m {};
        ASSERT_EQ(m_Device->GetTransform(t, &m), D3D_OK);
        // Compares bytes, so a -0.0 in place of a 0.0 would fail too.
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
    // This and the variables below start with values other than the expected ones, so the checks
    // prove that the getters wrote something.
    DWORD fvf = 1;
    ASSERT_EQ(m_Device->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    float constants[4] = { 1, 1, 1, 1 };
    // The last valid register; one further would be refused.
    ASSERT_EQ(m_Device->GetVertexShaderConstantF(dev::kVertexConstants - 1, constants, 1), D3D_OK);
    EXPECT_EQ(constants[0], 0.0f);
    // An address that is never followed. It must come back as null, since callers take a non-null
    // result for a reference they own.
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

// Writes values that differ from the defaults and reads them back. Where state is kept per sampler
// or per stage, it also checks that a neighbour did not change.
TEST_P(Conformance, StateReadsBackWhatWasSet)
{
    ASSERT_EQ(m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    // Both states are set before either is read, so a device that remembered only the latest call
    // would fail.
    ASSERT_EQ(m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    DWORD value = 0;
    m_Device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_NONE));
    m_Device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_SRCALPHA));

    // The last sampler tests the end of the table, and sampler 0 then shows that the write stayed
    // in its own slot.
    const DWORD last = dev::kSamplers - 1;
    ASSERT_EQ(m_Device->SetSamplerState(last, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER), D3D_OK);
    m_Device->GetSamplerState(last, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_BORDER));
    m_Device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP)) << "samplers are per stage";

    const DWORD lastStage = dev::kTextureStages - 1;
    ASSERT_EQ(m_Device->SetTextureStageState(lastStage, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    // Stage 0 gets a different state from the last stage, so its colour operation must still be
    // the default below.
    ASSERT_EQ(m_Device->SetTextureStageState(0, D3DTSS_CONSTANT, 0x80FF4020), D3D_OK);
    m_Device->GetTextureStageState(lastStage, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG2));
    m_Device->GetTextureStageState(0, D3DTSS_CONSTANT, &value);
    EXPECT_EQ(value, 0x80FF4020u);
    m_Device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE)) << "stage states are per stage";

    D3DMATRIX m {};
    // Sixteen different values, from -3.0 to 4.5 in steps of a half, all exact as floats. A
    // transposed or partly copied matrix cannot compare equal.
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

    // Has to lie inside the 1024 x 768 target to be accepted: it ends at 10 + 512 = 522 across and
    // 20 + 384 = 404 down.
    const D3DVIEWPORT9 viewport { 10, 20, 512, 384, 0.25f, 0.75f };
    ASSERT_EQ(m_Device->SetViewport(&viewport), D3D_OK);
    D3DVIEWPORT9 viewportBack {};
    m_Device->GetViewport(&viewportBack);
    EXPECT_EQ(std::memcmp(&viewport, &viewportBack, sizeof viewport), 0);

    // The register files: the last register of each, and several at once.
    float values[8] = { 1, 2, 3, 4, 5, 6, 7, 8 }, read[8] = {};
    // Starts two before the end, so the eight floats fill exactly the last two registers.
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

// Collects the results of calls that must all be refused, then checks that outputs and earlier
// state are as they were, and finally that the last valid index of several ranges is still taken.
TEST_P(Conformance, BadArgumentsFailAndChangeNothing)
{
    float data[8] = {};
    DWORD value = 0;
    D3DMATRIX m = dev::IdentityMatrix();
    IDirect3DVertexBuffer9* vb = nullptr;
    UINT offset = 0, stride = 0;
    IDirect3DSurface9* surface = nullptr;
    // Three ways for a viewport to be wrong: this one ends at column 1100 of 1024, the next has no
    // width, and the third has its depth range upside down.
    const D3DVIEWPORT9 outside { 1000, 0, 100, 100, 0, 1 };
    const D3DVIEWPORT9 empty { 0, 0, 0, 100, 0, 1 };
    const D3DVIEWPORT9 depth { 0, 0, 100, 100, 0.5f, 0.25f };
    struct Case {
        const char* what;
        HRESULT result;
    };
    // The calls run while this array is being filled, from top to bottom, so all have happened
    // before the first result is checked. The stencil entry relies on the 16-bit depth format the
    // device was created with, which has no stencil bits.
    const Case cases[] = {
        { "render state past the table", m_Device->SetRenderState(D3DRS_MAX, 0) },
        { "render state read into null", m_Device->GetRenderState(D3DRS_ZENABLE, nullptr) },
        { "sampler past the last", m_Device->SetSamplerState(dev::kSamplers, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP) },
        { "sampler state past the table", m_Device->SetSamplerState(0, D3DSAMP_MAX, 0) },
        { "sampler state read into null", m_Device->GetSamplerState(0, D3DSAMP_ADDRESSU, nullptr) },
        { "texture stage past the last",
          m_Device->SetTextureStageState(dev::kTextureStages, D3DTSS_COLOROP, D3DTOP_DISABLE) },
        { "texture stage state 0", m_Device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(0), 1) },
        { "texture stage state past the table", m_Device->SetTextureStageState(0, D3DTSS_MAX, 1) },
        { "texture stage state read past the table", m_Device->GetTextureStageState(0, D3DTSS_MAX, &value) },
        { "texture stage state read into null", m_Device->GetTextureStageState(0, D3DTSS_COLOROP, nullptr) },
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
        { "stencil clear of a depth buffer without stencil", m_Device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0) },
        { "clear with rects from null", m_Device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0) },
        { "texture without pixels", m_Device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.what;
    // The refused calls that take these two variables must not have handed out an object.
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(vb, nullptr);
    m_Device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_TRUE));
    m_Device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    // Several refused calls above aimed at stage 0, so its default shows that none of them got
    // through.
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    D3DVIEWPORT9 vp {};
    m_Device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 1024u) << "a refused viewport leaves the last one";
    // The last of each range is accepted.
    EXPECT_EQ(m_Device->SetStreamSource(dev::kStreams - 1, nullptr, 0, 0), D3D_OK);
    // Binding null is a valid call even when nothing is bound.
    EXPECT_EQ(m_Device->SetTexture(dev::kSamplers - 1, nullptr), D3D_OK);
    EXPECT_EQ(m_Device->SetTextureStageState(0, D3DTSS_CONSTANT, 0), D3D_OK);
    // Four floats per register for the whole file, so a single call that covers it exactly is
    // accepted.
    const std::vector<float> all(size_t(dev::kVertexConstants) * 4, 0.0f);
    EXPECT_EQ(m_Device->SetVertexShaderConstantF(0, all.data(), dev::kVertexConstants), D3D_OK);
}

// Follows the reference counts that AddRef and Release return. The exact numbers matter here, so
// an added or removed reference in the body shifts the expectations after it.
TEST_P(Conformance, BoundObjectsAreHeldUntilUnbound)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = VertexBuffer(64);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_Device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    // Stage 1, not 0, so the readback further down also checks that the stage number is honoured.
    ASSERT_EQ(m_Device->SetTexture(1, texture), D3D_OK);
    ASSERT_EQ(m_Device->SetStreamSource(0, vb, 20, 20), D3D_OK);
    ASSERT_EQ(m_Device->SetIndices(ib), D3D_OK);
    // Each object: the program's reference and the device's.
    EXPECT_EQ(texture->AddRef(), 3u);
    // Takes back the probing reference, leaving the test's own and the binding's.
    EXPECT_EQ(texture->Release(), 2u);
    // The test gives up its own references to both buffers here. Its pointers stay usable only
    // because the buffers are bound.
    EXPECT_EQ(vb->Release(), 1u) << "the device still holds the stream's buffer";
    EXPECT_EQ(ib->Release(), 1u);

    // Get* hand out a reference of their own.
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(m_Device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, vb);
    EXPECT_EQ(offset, 20u);
    EXPECT_EQ(stride, 20u);
    // Back to the binding's reference alone, so the getter had added exactly one.
    EXPECT_EQ(bound->Release(), 1u);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(m_Device->GetIndices(&indices), D3D_OK);
    EXPECT_EQ(indices, ib);
    EXPECT_EQ(indices->Release(), 1u);
    IDirect3DBaseTexture9* stageTexture = nullptr;
    ASSERT_EQ(m_Device->GetTexture(1, &stageTexture), D3D_OK);
    EXPECT_EQ(stageTexture, texture);
    // One more than for the buffers, because the test still holds its own reference to the
    // texture.
    EXPECT_EQ(stageTexture->Release(), 2u);

    // Binding the same object again neither adds nor loses a reference.
    ASSERT_EQ(m_Device->SetTexture(1, texture), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 3u);
    texture->Release();
    // Unbinding lets go; the program's last Release destroys.
    ASSERT_EQ(m_Device->SetTexture(1, nullptr), D3D_OK);
    // With the binding gone, only the test's reference was left. A count above zero would mean the
    // device still held the texture.
    EXPECT_EQ(texture->Release(), 0u);
    // The bindings were the last owners of both buffers, so these two calls destroy them and the
    // pointers must not be used afterwards.
    ASSERT_EQ(m_Device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    ASSERT_EQ(m_Device->SetIndices(nullptr), D3D_OK);

    // The render target: the back buffer's surface is handed out with a reference.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_NE(backBuffer, nullptr);
    // How many references the device keeps on its own back buffer is left open, so the test asks
    // only for at least two and for a step of one.
    const ULONG held = backBuffer->AddRef();
    EXPECT_GE(held, 2u);
    EXPECT_EQ(backBuffer->Release(), held - 1);
    // Returns the reference GetRenderTarget handed out.
    backBuffer->Release();
}

// Releases in the order device, texture, buffer, and expects the two resources to work and to be
// counted correctly without the application's device reference.
TEST_P(Conformance, ResourcesOutliveTheDevice)
{
    IDirect3DVertexBuffer9* vb = VertexBuffer(64);
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full mip chain: 16, 8, 4, 2 and 1 make the five levels
    // expected below.
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
    // The program lets go of the device first, as the game does; its resources stay usable.
    m_Device->Release();
    // Tells TearDown that there is nothing left to release.
    m_Device = nullptr;
    void* bytes = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    // The texture was bound to stage 0. Zero here means its binding went with the program's last
    // device reference, even though resources of that device still exist.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_P(Conformance, BufferBytesReadBackThroughLock)
{
    // The reference VertexBuffer hands out goes to the ComPtr, so the body needs no Release of its
    // own.
    const auto vb = ComPtr<IDirect3DVertexBuffer9>::Adopt(VertexBuffer(64));
    ASSERT_TRUE(vb);
    uint8_t* p = nullptr;
    // The pointer is to the start of the locked range: p[0] is byte 16 of the buffer.
    ASSERT_EQ(vb->Lock(16, 16, reinterpret_cast<void**>(&p), 0), D3D_OK);
    for (int i = 0; i < 16; ++i)
        p[i] = uint8_t(0xA0 + i);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Now the whole buffer is locked, so the indices count from its start. The sixteen bytes
    // written run from 16 to 31 and end with 0xA0 + 15 = 0xAF.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(p[16], 0xA0);
    EXPECT_EQ(p[31], 0xAF);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Would end at byte 68 of 64. The refused Lock must not count as a lock either, which the
    // Unlock after it checks.
    EXPECT_EQ(vb->Lock(60, 8, reinterpret_cast<void**>(&p), 0), D3DERR_INVALIDCALL) << "past the end";
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL) << "nothing locked";
}

// The same draws are accepted or refused by both: a draw in range, none at all, one past the
// buffer's end, one without a buffer.
TEST_P(Conformance, DrawsInRangeAreTakenAndOthersRefused)
{
    // Four vertices of 20 bytes: three floats of position and two of texture coordinates, as the
    // vertex format below says.
    const auto vb = ComPtr<IDirect3DVertexBuffer9>::Adopt(VertexBuffer(4 * 20));
    ASSERT_EQ(m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
    // Must stay ahead of SetStreamSource, as it needs the stream to be empty.
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "no stream";
    ASSERT_EQ(m_Device->SetStreamSource(0, vb.Get(), 0, 20), D3D_OK);
    // A fan of n triangles takes n + 2 vertices, so two use all four. Starting at vertex 1 the
    // same fan would end at byte 100 of 80 and is refused.
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK) << "no primitives draw nothing";
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 2), D3DERR_INVALIDCALL) << "past the buffer's end";
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1), D3DERR_INVALIDCALL) << "no such primitive";
    ASSERT_EQ(m_Device->EndScene(), D3D_OK);
    EXPECT_EQ(m_Device->EndScene(), D3DERR_INVALIDCALL) << "no scene to end";
    // Drops the device's reference, so the buffer goes with the ComPtr at the end of the test.
    m_Device->SetStreamSource(0, nullptr, 0, 0);
}

// What a lock writes reads back through the next lock: the part written, the rest of the level as it
// was, and the unused byte of an X8 texture as 0xFF. A render target cannot be locked.
TEST_P(Conformance, LockedTexturePixelsReadBack)
{
    struct Case {
        D3DFORMAT format;
        // Bits that must read back as ones whatever was written to them; zero for a format that
        // keeps all its bits.
        uint32_t unused;
    };
    for (const Case c : { Case { D3DFMT_A8R8G8B8, 0 }, Case { D3DFMT_X8R8G8B8, 0xFF000000u } }) {
        SCOPED_TRACE(c.format);
        ComPtr<IDirect3DTexture9> texture;
        ASSERT_EQ(m_Device->CreateTexture(16, 8, 1, 0, c.format, D3DPOOL_MANAGED, texture.Receive(), nullptr), D3D_OK);
        D3DLOCKED_RECT locked {};
        // Captures the locked rectangle by reference, so it follows whichever lock is current.
        // Rows are found by the pitch in bytes, which may be larger than 16 * 4.
        auto row = [&](LONG y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch); };
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The top byte of this colour is already 0xFF, so it reads back the same from both
        // formats.
        for (LONG y = 0; y < 8; ++y)
            std::fill(row(y), row(y) + 16, 0xFF102030u);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        // Right and bottom are exclusive: 8 pixels wide and 3 high. After this lock row(0)[0] is
        // pixel (4, 2) of the texture.
        const RECT part { 4, 2, 12, 5 };
        ASSERT_EQ(texture->LockRect(0, &locked, &part, 0), D3D_OK);
        // Numbers the pixels 0 to 23 in the low byte, so a shifted or skewed write shows up. The
        // top byte 0x12 is one an X8 texture must not give back.
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 8; ++x)
                row(y)[x] = 0x12345600u + uint32_t(y * 8 + x);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 16; ++x) {
                const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
                // Turns the texture position back into the number written. Pixel (11, 4) gives 2 *
                // 8 + 7 = 23, so 0x12345617, or 0xFF345617 in the X8 format.
                const uint32_t expected = inside ? (0x12345600u + uint32_t((y - part.top) * 8 + x - part.left)) | c.unused
                                                 : 0xFF102030u;
                // Stops at the first wrong pixel, since one bad row would otherwise print many
                // messages.
                ASSERT_EQ(row(y)[x], expected) << "at " << x << ", " << y;
            }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    }
    ComPtr<IDirect3DTexture9> target;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                      target.Receive(), nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked {};
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
}

// StretchRect takes two surfaces and rectangles inside them; anything else is refused.
TEST_P(Conformance, CopiesOutsideTheirSurfacesAreRefused)
{
    ComPtr<IDirect3DTexture9> target;
    ASSERT_EQ(m_Device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      target.Receive(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> surface, backBuffer;
    ASSERT_EQ(target->GetSurfaceLevel(0, surface.Receive()), D3D_OK);
    ASSERT_EQ(m_Device->GetRenderTarget(0, backBuffer.Receive()), D3D_OK);
    // The second rectangle is a single column too wide for the 64-pixel target, and the third has
    // equal left and right edges.
    const RECT inside { 0, 0, 64, 64 }, pastTheEdge { 0, 0, 65, 64 }, empty { 10, 10, 10, 20 };
    struct Case {
        const char* what;
        HRESULT result;
    };
    // The copies run as the array is filled. Apart from the one fault named, the arguments of an
    // entry are meant to be valid, so that the refusal has a single cause.
    const Case cases[] = {
        { "onto itself", m_Device->StretchRect(surface.Get(), nullptr, surface.Get(), nullptr, D3DTEXF_NONE) },
        { "from past the edge", m_Device->StretchRect(surface.Get(), &pastTheEdge, backBuffer.Get(), &inside, D3DTEXF_NONE) },
        { "to past the edge", m_Device->StretchRect(backBuffer.Get(), nullptr, surface.Get(), &pastTheEdge, D3DTEXF_NONE) },
        { "an empty rectangle", m_Device->StretchRect(backBuffer.Get(), &empty, surface.Get(), nullptr, D3DTEXF_NONE) },
        { "without a source", m_Device->StretchRect(nullptr, nullptr, surface.Get(), nullptr, D3DTEXF_NONE) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.what;
    // Ends at 64, the full width and height, which is still inside because the edges are
    // exclusive. It also shows that the surfaces used above can be copied between.
    EXPECT_EQ(m_Device->StretchRect(backBuffer.Get(), nullptr, surface.Get(), &inside, D3DTEXF_NONE), D3D_OK);
}

// Adding a backend to this list runs all Conformance tests on it; BackendName and CreateDevice
// must then know it too.
INSTANTIATE_TEST_SUITE_P(Backends, Conformance, ::testing::Values(Backend::Recording, Backend::OpenGL), BackendName);

// ---------------------------------------------------------------------------------------------------------
// The same operations on both backends at once: the pixels read back must be the same bytes. These are
// the operations the recording backend can answer exactly, with no rasteriser: clears (of the viewport,
// of rectangles), StretchRect with point sampling, the viewport a new render target gets.

const Backend kBackends[2] = { Backend::Recording, Backend::OpenGL };

// A surface to read, with the texture it belongs to (none for the back buffer).
struct Target {
    // Kept beside the surface so that a case can return its target and have both stay alive until
    // the pixels are read.
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> surface;
};

// Returns an empty Target when the texture cannot be created. The main loop checks for a surface
// before it reads one.
Target RenderTarget(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format)
{
    Target t;
    if (SUCCEEDED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                        t.texture.Receive(), nullptr)))
        t.texture->GetSurfaceLevel(0, t.surface.Receive());
    return t;
}

// The result holds a reference to the surface, which keeps it alive after another render target is
// set.
Target CurrentTarget(IDirect3DDevice9* device)
{
    Target t;
    device->GetRenderTarget(0, t.surface.Receive());
    return t;
}

// Right and bottom are exclusive, and the rectangle is cut to the current viewport. Only colour is
// cleared.
void ClearRect(IDirect3DDevice9* device, LONG x1, LONG y1, LONG x2, LONG y2, D3DCOLOR color)
{
    const D3DRECT rect { x1, y1, x2, y2 };
    device->Clear(1, &rect, D3DCLEAR_TARGET, color, 1.0f, 0);
}

// Rows top to bottom, 0xAARRGGBB; empty when the surface cannot be read.
std::vector<uint32_t> ReadPixels(Backend backend, IDirect3DSurface9* surface)
{
    if (backend == Backend::Recording)
        return recording::SurfacePixels(surface);
    std::vector<uint32_t> pixels;
    UINT width = 0, height = 0;
    // A failed read must not leave part of a picture behind: the caller recognises failure by the
    // number of pixels.
    if (!gl::ReadSurface(surface, pixels, width, height))
        pixels.clear();
    return pixels;
}

// Summarises a mismatch in one line. Only the common length is compared, so the caller has to
// check the sizes first.
std::string Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, UINT width)
{
    size_t count = 0, first = 0;
    // The count goes up with each mismatch, but the position is stored only while the count is
    // still zero, so it stays at the first.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i] && count++ == 0)
            first = i;
    if (count == 0)
        return "same pixels";
    char text[160];
    // Turns the index back into a position: with a width of 512, index 1541 is column 5 of row 3.
    std::snprintf(text, sizeof text, "%zu pixels differ; the first at %zu, %zu: recording %08X, OpenGL %08X", count,
                  first % width, first / width, a[first], b[first]);
    return text;
}

// Keeps a device of each backend alive side by side. Index 0 is the recording one and 1 the OpenGL
// one, in the order of kBackends, in all three arrays.
class Readback : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int b = 0; b < 2; ++b) {
            CreateDevice(kBackends[b], &m_D3D[b], &m_Devices[b]);
            // A fatal failure inside CreateDevice returns only from that function. This check ends
            // SetUp before the null device is used on the next line.
            ASSERT_NE(m_Devices[b], nullptr);
            // Held for the whole test, because the cases switch to other targets and the loop has
            // to come back to this one.
            m_BackBuffers[b] = CurrentTarget(m_Devices[b]);
        }
    }
    void TearDown() override
    {
        for (int b = 0; b < 2; ++b) {
            // Given up before the device, so that no reference to its surface is still held when
            // the device is released.
            m_BackBuffers[b] = {};
            if (m_Devices[b])
                m_Devices[b]->Release();
            if (m_D3D[b])
                m_D3D[b]->Release();
        }
        gl::SetWindowProvider(nullptr);
    }

    IDirect3D9* m_D3D[2] = {};
    IDirect3DDevice9* m_Devices[2] = {};
    Target m_BackBuffers[2];
};

// A position and the exact 0xAARRGGBB value both backends must have there.
struct Probe {
    LONG x, y;
    uint32_t pixel;
};

// One operation with its expected result. The function is run once per backend, so it must depend
// on nothing but the device passed in.
struct ReadbackCase {
    const char* what;
    // Runs on a device whose back buffer is the target, whole and black; gives the surface to read.
    std::function<Target(IDirect3DDevice9*)> run;
    std::vector<Probe> probes; // what both must read there
};

// Checks in two steps: the probes pin down what is right at chosen pixels, and the full comparison
// then finds differences anywhere else. Agreement alone would not notice both backends being wrong
// in the same way.
TEST_F(Readback, TheSameOperationsReadBackTheSameBytesOnBothBackends)
{
    constexpr uint32_t black = 0xFF000000u, red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu,
                       white = 0xFFFFFFFFu;
    const ReadbackCase cases[] = {
        { "a clear of the whole back buffer, alpha kept",
          [](IDirect3DDevice9* d) {
              d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010, 1.0f, 0);
              return CurrentTarget(d);
          },
          { { 0, 0, 0x80402010u }, { 1023, 767, 0x80402010u } } },
        { "a clear of the viewport only",
          [](IDirect3DDevice9* d) {
              // Covers columns 100 to 299 and rows 50 to 149; the probes sit on both sides of its
              // left, right and lower edges.
              const D3DVIEWPORT9 vp { 100, 50, 200, 100, 0.0f, 1.0f };
              d->SetViewport(&vp);
              d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, green, 1.0f, 0);
              return CurrentTarget(d);
          },
          { { 99, 50, black }, { 100, 50, green }, { 299, 149, green }, { 300, 149, black }, { 100, 150, black } } },
        { "clear rectangles, cut to the viewport",
          [](IDirect3DDevice9* d) {
              const D3DVIEWPORT9 vp { 0, 0, 512, 384, 0.0f, 1.0f };
              d->SetViewport(&vp);
              // The second rectangle crosses the corner of the viewport, so only columns 500 to
              // 511 and rows 380 to 383 of it turn red.
              const D3DRECT rects[2] = { { 10, 10, 20, 30 }, { 500, 380, 600, 400 } };
              d->Clear(2, rects, D3DCLEAR_TARGET, red, 1.0f, 0);
              return CurrentTarget(d);
          },
          { { 10, 10, red }, { 19, 29, red }, { 20, 29, black }, { 511, 383, red }, { 512, 383, black },
            { 511, 384, black } } },
        { "an X8 target reads its unused byte as 0xFF",
          [](IDirect3DDevice9* d) {
              Target t = RenderTarget(d, 64, 32, D3DFMT_X8R8G8B8);
              d->SetRenderTarget(0, t.surface.Get());
              // The alpha passed is 0, so the 0xFF expected below cannot come from the clear
              // colour.
              d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0);
              return t;
          },
          { { 0, 0, 0xFF123456u }, { 63, 31, 0xFF123456u } } },
        { "a new render target is cleared whole, whatever the viewport was",
          [](IDirect3DDevice9* d) {
              const D3DVIEWPORT9 vp { 0, 0, 16, 16, 0.0f, 1.0f };
              // Set before the switch on purpose: if SetRenderTarget kept the small viewport,
              // pixel (127, 63) would not be cleared.
              d->SetViewport(&vp);
              Target t = RenderTarget(d, 128, 64, D3DFMT_A8R8G8B8);
              d->SetRenderTarget(0, t.surface.Get());
              d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x11223344, 1.0f, 0);
              return t;
          },
          { { 0, 0, 0x11223344u }, { 127, 63, 0x11223344u } } },
        // At 2:1 each destination pixel's centre falls on the edge between two source pixels, so which
        // of the two a point sample takes is the rasteriser's rounding: the picture is made of pairs.
        { "the blur's 2:1 copy of the back buffer into an X8 target",
          [](IDirect3DDevice9* d) {
              // The temporary Target releases its reference at the end of this statement. The
              // plain pointer stays valid because the fixture holds the back buffer in
              // m_BackBuffers.
              IDirect3DSurface9* backBuffer = CurrentTarget(d).surface.Get();
              ClearRect(d, 0, 0, 2, 768, green);
              ClearRect(d, 2, 0, 4, 768, red);
              // Drawn after green and red, so it covers them in rows 6 and 7. Those become row 3
              // of the copy, where column 1 is therefore blue and not red.
              ClearRect(d, 0, 6, 1024, 8, blue);
              // The lower right quarter of the back buffer, which lands at column 256 and row 192
              // of the copy.
              ClearRect(d, 512, 384, 1024, 768, white);
              Target t = RenderTarget(d, 512, 512, D3DFMT_X8R8G8B8);
              d->SetRenderTarget(0, t.surface.Get());
              d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
              // Three quarters of the target's height: row 384 is the first the copy leaves alone
              // and still shows the clear.
              const RECT into { 0, 0, 512, 384 };
              d->StretchRect(backBuffer, nullptr, t.surface.Get(), &into, D3DTEXF_NONE);
              d->SetRenderTarget(0, backBuffer);
              return t;
          },
          { { 0, 0, green }, { 1, 0, red }, { 2, 0, black }, { 1, 3, blue }, { 5, 3, blue }, { 5, 2, black },
            { 255, 191, black }, { 256, 192, white }, { 511, 383, white }, { 0, 384, black } } },
        { "a copy between targets at the same size, to another place",
          [](IDirect3DDevice9* d) {
              // Released when the function returns; by then the copy has been issued and another
              // target is set.
              const Target source = RenderTarget(d, 64, 64, D3DFMT_A8R8G8B8);
              d->SetRenderTarget(0, source.surface.Get());
              d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40000000, 1.0f, 0);
              // Two colours with different alpha values, side by side on a third, so the probes
              // can tell a shift from a change of alpha.
              ClearRect(d, 8, 8, 24, 16, 0x80FF0000);
              ClearRect(d, 24, 8, 40, 24, 0xC000FF00);
              Target t = RenderTarget(d, 64, 64, D3DFMT_A8R8G8B8);
              d->SetRenderTarget(0, t.surface.Get());
              d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
              // Both are 32 x 16, so pixels move by 8 across and 24 down without scaling. The
              // green corner (24, 8) arrives at (32, 32), and the background at (8, 16) arrives at
              // (16, 40).
              const RECT from { 8, 8, 40, 24 }, to { 16, 32, 48, 48 };
              d->StretchRect(source.surface.Get(), &from, t.surface.Get(), &to, D3DTEXF_POINT);
              return t;
          },
          { { 16, 32, 0x80FF0000u }, { 31, 39, 0x80FF0000u }, { 32, 32, 0xC000FF00u }, { 16, 40, 0x40000000u },
            { 15, 32, 0u }, { 48, 47, 0u } } },
    };
    for (const ReadbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> pixels[2];
        UINT width = 0;
        for (int b = 0; b < 2; ++b) {
            IDirect3DDevice9* device = m_Devices[b];
            // Undoes what the case before left behind. Setting the target also resets the
            // viewport, even if the back buffer was still set, so the clear below reaches all of
            // it.
            ASSERT_EQ(device->SetRenderTarget(0, m_BackBuffers[b].surface.Get()), D3D_OK);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, black, 1.0f, 0);
            // Has to live until the pixels are read, as it may hold the only reference to the
            // surface outside the device.
            const Target target = c.run(device);
            ASSERT_TRUE(target.surface);
            D3DSURFACE_DESC desc {};
            target.surface->GetDesc(&desc);
            // Kept for the message after the loop; the case asks both backends for the same size.
            width = desc.Width;
            pixels[b] = ReadPixels(kBackends[b], target.surface.Get());
            // Also catches a surface that could not be read, which gives no pixels. It has to stop
            // the test here, because the probes index the array without a check.
            ASSERT_EQ(pixels[b].size(), size_t(desc.Width) * desc.Height);
            for (const Probe& p : c.probes)
                EXPECT_EQ(pixels[b][size_t(p.y) * width + size_t(p.x)], p.pixel)
                    << (b == 0 ? "recording" : "OpenGL") << " at " << p.x << ", " << p.y;
        }
        // Uses EXPECT_TRUE so that a mismatch prints the one-line summary, not the contents of two
        // arrays of up to 1024 * 768 pixels.
        EXPECT_TRUE(pixels[0] == pixels[1]) << Differences(pixels[0], pixels[1], width);
    }
}

} // namespace
