// What a program gets without choosing a backend: the OpenGL device in its own window, from
// CreateWindowExW through the device manager to Present; and a device that cannot be had says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Assert.h"
#include "foundation/MathTypes.h"
#include "host/core/Failure.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/window/HostTesting.h"
#include "host/window/Win32.h"
#include "render/D3DManager.h"
#include "TestSupport.h"

namespace {

using namespace host;

struct Desc {
    HWND handle;
    CVector2 GetSize() const { return CVector2(1024, 768); }
    HWND GetWindowHandle() const { return handle; }
    int GetStartupFlag() const { return 0; } // windowed
};

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The program's default instead of the tests' recording backend, with nothing wired by hand.
class ProgramDefault : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/test.sh starts Xvfb)";
        ResetHostForTests();
        UseRecordingBackendByDefault(false);
        SetDirect3DFactory(nullptr);
        gl::SetWindowProvider(nullptr);
        gl::SetFullScreenHandler(nullptr);
        gl::SetFramePacing(false);
    }
    void TearDown() override
    {
        m_Manager.Release();
        if (m_Window)
            DestroyWindow(m_Window);
        gl::SetWindowProvider(nullptr);
        gl::SetFullScreenHandler(nullptr);
        UseRecordingBackendByDefault(true);
    }

    CD3DManager m_Manager;
    HWND m_Window = nullptr;
};

TEST_F(ProgramDefault, WindowDeviceAndPresentOnTheOpenGLBackend)
{
    WNDCLASSW wc {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"KVX";
    ASSERT_NE(RegisterClassW(&wc), 0);
    m_Window = CreateWindowExW(0, u"KVX", u"Program default", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1024, 768,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(m_Window, nullptr) << LastFailureReason();
    ShowWindow(m_Window, SW_SHOW);

    ASSERT_NO_THROW(m_Manager.Create(Desc { m_Window }));
    IDirect3DDevice9* device = m_Manager.GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_GE(gl::ContextVersion(device), 33) << "the OpenGL backend is the default";
    EXPECT_TRUE(m_Manager.GetPresentParameters().Windowed);

    m_Manager.ClearTarget(0xFF336699);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(gl::ReadBackBuffer(device, pixels, w, h));
    ASSERT_EQ(w, 1024u);
    ASSERT_EQ(h, 768u);
    EXPECT_EQ(pixels[size_t(400) * w + 500] & 0xFFFFFF, 0x336699u);
    EXPECT_NO_THROW(m_Manager.Present());
    EXPECT_NO_THROW(m_Manager.Present());
}

TEST_F(ProgramDefault, DeviceFailureCarriesThePlatformReason)
{
    // A handle that names no window: the default window provider finds no SDL window for it.
    try {
        m_Manager.Create(Desc { reinterpret_cast<HWND>(0x7777) });
        FAIL() << "a device without a window";
    } catch (const WideString& text) {
        const std::string message = testsupport::Utf8(text);
        EXPECT_EQ(message.rfind("Direct3DDevice could not be created: Not available (", 0), 0u) << message;
        EXPECT_NE(message.find("no SDL window"), std::string::npos) << message;
    }
    // The reason belongs to that failure only.
    EXPECT_EQ(testsupport::Utf8(std::u16string(DXGetErrorDescription(D3DERR_NOTAVAILABLE))), "Not available");
}

} // namespace
