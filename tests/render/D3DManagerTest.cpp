/*
 * Drives the device manager from creation through clears and presents to release, against a
 * recording Direct3D 9 layer that logs calls and can be told to fail. The tests set that layer up
 * through the rec:: controls, call the manager, then read back the logged calls and the number of
 * live objects. Controls and log are shared state, so the fixture resets them around each test.
 * The live count taken at the start must be reached again at the end, which ties a leaked
 * reference to the test that caused it.
 */
#include "RenderTestSupport.h"

#include "host/graphics/D3DX9.h"
#include "render/DynamicVertexBuffer.h"
#include "render/Texture.h"

using namespace host;
using namespace rendertest;

namespace {

class D3DManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::ResetControls();
        rec::ForgetCreateDeviceCalls();
        m_Live = rec::LiveObjects();
    }
    void TearDown() override
    {
        // The manager is a member and outlives this function, so its device has to be given back
        // here or the live count below would still include it.
        m_Manager.Release();
        rec::ResetControls();
        // Drops the factory that the missing-object test installs, so that it does not reach the
        // tests that follow.
        SetDirect3DFactory(nullptr);
        EXPECT_EQ(rec::LiveObjects(), m_Live);
    }

    CD3DManager m_Manager;
    int m_Live = 0;
};

TEST_F(D3DManagerTest, VertexProcessingFollowsTheCapsAndWindowedTheStartupFlag)
{
    struct Case {
        DWORD devCaps;
        bool startupFlag;
        DWORD behavior;
        BOOL windowed;
    };
    // The startup flag is inverted on its way into Windowed: false gives TRUE and true gives
    // FALSE. The transform-and-light capability selects behavior 0x40, and its absence 0x20.
    for (const Case c : { Case { D3DDEVCAPS_HWTRANSFORMANDLIGHT, false, 0x40, TRUE }, Case { 0, true, 0x20, FALSE } }) {
        D3DCAPS9 caps = rec::DefaultCaps();
        caps.DevCaps = c.devCaps;
        rec::SetCaps(caps);
        // Clears the record of the previous round, so the size check below sees one call per case
        // and index 0 is this case's call.
        rec::ForgetCreateDeviceCalls();
        FakeWindowDesc desc;
        desc.startupFlag = c.startupFlag;
        CD3DManager manager;
        manager.Create(desc);
        ASSERT_EQ(rec::CreateDeviceCalls().size(), 1u);
        const rec::CreateDeviceRecord& call = rec::CreateDeviceCalls()[0];
        EXPECT_EQ(call.adapter, 0u);
        EXPECT_EQ(call.type, D3DDEVTYPE_HAL);
        EXPECT_EQ(call.focusWindow, desc.window);
        EXPECT_EQ(call.behaviorFlags, c.behavior);
        const D3DPRESENT_PARAMETERS& pp = call.parameters;
        EXPECT_EQ(pp.Windowed, c.windowed);
        EXPECT_EQ(pp.BackBufferWidth, 1024u);
        EXPECT_EQ(pp.BackBufferHeight, 768u);
        EXPECT_EQ(pp.BackBufferFormat, D3DFMT_A8R8G8B8);
        EXPECT_EQ(pp.BackBufferCount, 1u);
        EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(pp.hDeviceWindow, desc.window);
        EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(pp.PresentationInterval, 0u);

        // The material and the full-screen viewport are set on the new device.
        rec::Device* device = rec::LastDevice();
        const D3DMATERIAL9& m = device->State().material;
        for (const D3DCOLORVALUE& v : { m.Diffuse, m.Ambient, m.Specular, m.Emissive })
            EXPECT_TRUE(v.r == 1 && v.g == 1 && v.b == 1 && v.a == 1);
        EXPECT_EQ(m.Power, 8.0f);
        EXPECT_EQ(device->CountCalls("SetMaterial"), 1u);
        ASSERT_EQ(device->CountCalls("SetViewport"), 1u);
        EXPECT_EQ(device->CallsNamed("SetViewport")[0].ints, (std::vector<int64_t> { 0, 0, 1024, 768 }));
        manager.Release();
    }
}

TEST_F(D3DManagerTest, OneFailedCreationIsRetriedWithTheSameArguments)
{
    // One queued failure is used up by the first attempt, and the second attempt then succeeds.
    rec::SetCreateDeviceResults({ D3DERR_NOTAVAILABLE });
    m_Manager.Create(FakeWindowDesc {});
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    const auto& calls = rec::CreateDeviceCalls();
    ASSERT_EQ(calls.size(), 2u);
    // A byte comparison covers each field of the structure, so a retry that altered even one
    // parameter would fail here.
    EXPECT_EQ(std::memcmp(&calls[0].parameters, &calls[1].parameters, sizeof(D3DPRESENT_PARAMETERS)), 0);
    EXPECT_EQ(calls[0].behaviorFlags, calls[1].behaviorFlags);
    // Only the device remains: the Direct3D object was released.
    EXPECT_EQ(rec::LiveObjects(), m_Live + 1);
}

TEST_F(D3DManagerTest, TwoFailuresThrowOneTextAndLeaveNothingBehind)
{
    // The two errors differ on purpose: the text expected below ends in "Invalid call", which
    // shows that it describes the second failure and not the first.
    rec::SetCreateDeviceResults({ D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL });
    const std::u16string text = testsupport::ThrownText([&] { m_Manager.Create(FakeWindowDesc {}); });
    EXPECT_EQ(text, u"Direct3DDevice could not be created: Invalid call");
    EXPECT_EQ(rec::CreateDeviceCalls().size(), 2u);
    EXPECT_EQ(m_Manager.GetDevice(), nullptr);
    // With no device made, the Direct3D object must be gone as well, so the count is back at its
    // start and not one above it.
    EXPECT_EQ(rec::LiveObjects(), m_Live);
    m_Manager.Release(); // nothing to release
    CD3DManager never;
    never.Release();
    EXPECT_EQ(never.GetDevice(), nullptr);
}

// The manager holds the device's one application reference: its Release lets go of the device while
// textures and batches still exist (as at the end of the program, before the game's resources go), and
// those are given back afterwards. A manager that is destroyed without Release gives its reference back.
TEST_F(D3DManagerTest, ReleaseLetsGoOfTheDeviceBeforeTheResourcesThatRemain)
{
    m_Manager.Create(FakeWindowDesc {});
    rec::Device* device = rec::LastDevice();
    {
        // Texture and batch live in an inner block, so their destructors run after the manager's
        // Release and before the count is read again.
        CTexture texture;
        texture.Create(m_Manager.GetDevice(), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        CDynamicVertexBuffer<TexturedVertex> batch(D3DPT_TRIANGLELIST, 64, 4);
        batch.Init(m_Manager.GetDevice());
        m_Manager.Release();
        EXPECT_EQ(m_Manager.GetDevice(), nullptr);
        // Direct3D 9 resources hold references to their device, so the object survives the
        // manager's Release until the texture and the batch are destroyed.
        ASSERT_EQ(rec::LastDevice(), device) << "kept alive by its resources";
        EXPECT_TRUE(device->IsReleased());
    }
    EXPECT_EQ(rec::LiveObjects(), m_Live);

    {
        CD3DManager unreleased;
        unreleased.Create(FakeWindowDesc {});
        EXPECT_EQ(rec::LiveObjects(), m_Live + 1);
    }
    EXPECT_EQ(rec::LiveObjects(), m_Live);
}

TEST_F(D3DManagerTest, NoDirect3DObjectFailsTheAssertion)
{
    // A factory that yields null makes creation stop at the assertion on d3d9, before a device
    // could be asked for.
    SetDirect3DFactory([](UINT) -> IDirect3D9* { return nullptr; });
    const std::u16string text = testsupport::ThrownText([&] { m_Manager.Create(FakeWindowDesc {}); });
    EXPECT_TRUE(testsupport::IsAssertionText(text, u"0 != d3d9", u"D3DManager.cpp"));
}

TEST_F(D3DManagerTest, PresentReportsOnlyALostDevice)
{
    m_Manager.Create(FakeWindowDesc {});
    m_Manager.Present();
    // A failure other than a lost device is swallowed: this Present must return normally, since an
    // exception here would end the test.
    rec::SetPresentResult(E_FAIL);
    m_Manager.Present();
    rec::SetPresentResult(D3DERR_DEVICELOST);
    EXPECT_EQ(testsupport::ThrownText([&] { m_Manager.Present(); }), u"D3DDevice lost.");
    const auto presents = rec::LastDevice()->CallsNamed("Present");
    // All three calls reached the device, including the two that failed, so the result is judged
    // after the call is made.
    ASSERT_EQ(presents.size(), 3u);
    // The four pointer arguments of Present are null, which means the whole back buffer, the whole
    // client area and the device's own window.
    EXPECT_EQ(presents[0].objects, (std::vector<const void*>(4, nullptr)));
}

TEST_F(D3DManagerTest, ClearsGoToTheWholeTarget)
{
    m_Manager.Create(FakeWindowDesc {});
    m_Manager.Clear(0, 1.0f);
    m_Manager.ClearTarget(0x002D3612);
    m_Manager.ClearZ(0.5f);
    // The long form takes flags, color, depth and stencil as given. The stencil value 7 is passed
    // on even though the flags name just the target.
    m_Manager.Clear(D3DCLEAR_TARGET, 0x28282828, 1.0f, 7);
    const auto& clears = rec::LastDevice()->Clears();
    ASSERT_EQ(clears.size(), 4u);
    struct Expected {
        DWORD flags;
        D3DCOLOR color;
        float z;
        DWORD stencil;
    };
    // Flags 3 is target (1) plus depth (2), so the two-argument Clear wipes both. ClearTarget
    // leaves depth at 1.0 and ClearZ leaves color at 0, values the device ignores because their
    // flag is not set.
    const Expected expected[] = { { 3, 0, 1.0f, 0 }, { 1, 0x002D3612, 1.0f, 0 }, { 2, 0, 0.5f, 0 },
                                  { 1, 0x28282828, 1.0f, 7 } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(clears[i].rects.empty());
        EXPECT_EQ(clears[i].flags, expected[i].flags);
        EXPECT_EQ(clears[i].color, expected[i].color);
        EXPECT_EQ(clears[i].z, expected[i].z);
        EXPECT_EQ(clears[i].stencil, expected[i].stencil);
    }
}

} // namespace
