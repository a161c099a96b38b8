/*
 * Checks the game window against the host's Win32 calls: its description, its size, and how its
 * end reaches the message loop. Create fills in the description's window handle, Pump works
 * through the message queue, and destroying the window queues a WM_QUIT that makes one Pump return
 * false. The tests share the host's window classes and message queue, so a leftover class or quit
 * message changes what later calls do.
 */
#include <SDL.h>

#include <string>
#include <vector>

#include "host/window/SdlWindow.h"
#include "InputFixture.h"

using namespace host;
using testsupport::IsAssertionText;
using testsupport::ThrownText;

namespace {

class Window : public HostFixture {
protected:
    Window() : m_Desc(GetModuleHandleW(nullptr)) {}
    void SetUp() override
    {
        HostFixture::SetUp();
        m_Desc.SetSize(1024, 768);
        m_Desc.SetTitle(kTitle);
    }
    CWindowDesc m_Desc;
};

TEST_F(Window, DescriptionDefaults)
{
    CWindowDesc desc(GetModuleHandleW(nullptr));
    EXPECT_EQ(desc.GetInstanceHandle(), GetModuleHandleW(nullptr));
    EXPECT_EQ(desc.GetWindowHandle(), nullptr);
    EXPECT_EQ(desc.GetSize(), CPoint2i(1024, 768));
    EXPECT_EQ(desc.GetTitle(), nullptr);
    EXPECT_FALSE(desc.GetStartupFlag());
    desc.SetSize(640, 480);
    desc.SetStartupFlag(true);
    EXPECT_EQ(desc.GetSize(), CPoint2i(640, 480));
    EXPECT_TRUE(desc.GetStartupFlag());
}

// The frame takes 16 by 39 pixels. Without the flag it comes out of the requested size, 1024 - 16
// = 1008 and 768 - 39 = 729; with it the outer size grows to 1040 by 807.
TEST_F(Window, SizeWithAndWithoutTheFrameAdjustment)
{
    struct Case {
        bool flag;
        LONG outerWidth, outerHeight, clientWidth, clientHeight;
    };
    for (const Case& c : { Case { false, 1024, 768, 1008, 729 }, Case { true, 1040, 807, 1024, 768 } }) {
        // The second round needs a fresh host, because a class still registered from the first
        // could make Create throw.
        ResetHostForTests();
        m_Desc.SetStartupFlag(c.flag);
        CWindow window;
        EXPECT_EQ(window.m_Handle, nullptr);
        window.Create(m_Desc);
        ASSERT_NE(window.m_Handle, nullptr);
        EXPECT_EQ(m_Desc.GetWindowHandle(), window.m_Handle);
        RECT outer {}, client {};
        GetWindowRect(window.m_Handle, &outer);
        GetClientRect(window.m_Handle, &client);
        EXPECT_EQ(outer.right - outer.left, c.outerWidth);
        EXPECT_EQ(outer.bottom - outer.top, c.outerHeight);
        EXPECT_EQ(client.right, c.clientWidth);
        EXPECT_EQ(client.bottom, c.clientHeight);

        SDL_Window* sdl = GetSdlWindow(window.m_Handle);
        ASSERT_NE(sdl, nullptr);
        EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Tarvik (version built @ Nov  6 2006)");
        EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
        EXPECT_EQ(GetFocus(), window.m_Handle);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        window.Destroy();
    }
}

// The first window still holds the class name, so the second Create fails at registration. After
// the reset, registration works and the forced failure hits the window itself.
TEST_F(Window, CreationFailuresThrowTheAssertionText)
{
    CWindow first;
    first.Create(m_Desc);
    CWindow second;
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { second.Create(m_Desc); }), u"RegisterClassW(&wc)", u"Window.cpp"));

    ResetHostForTests();
    ScopedCallFailure fail(HostCall::CreateWindowExW);
    CWindow third;
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { third.Create(m_Desc); }), u"m_Handle", u"Window.cpp"));
    EXPECT_EQ(third.m_Handle, nullptr);
}

// A window procedure is a plain function pointer and can't capture, so the count is global and is
// reset before use.
int g_Dispatched = 0;
LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER)
        ++g_Dispatched;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Window, PumpStopsAtTheQuitMessageAndLeavesTheRest)
{
    CWindow window;
    window.Create(m_Desc);
    EXPECT_TRUE(window.Pump()); // the empty queue
    EXPECT_TRUE(window.Pump());

    WNDCLASSW wc {};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"Counting";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND counter = CreateWindowExW(0, u"Counting", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(counter, nullptr);
    g_Dispatched = 0;
    PostMessageW(counter, WM_USER, 0, 0);
    PostMessageW(counter, WM_USER, 0, 0);
    // Posted as an ordinary message, the quit keeps its place in the queue: two messages come
    // before it, and the third waits for the next Pump.
    PostMessageW(nullptr, WM_QUIT, 0, 0);
    PostMessageW(counter, WM_USER, 0, 0);
    EXPECT_FALSE(window.Pump());
    EXPECT_EQ(g_Dispatched, 2);
    EXPECT_TRUE(window.Pump());
    EXPECT_EQ(g_Dispatched, 3);
    window.Destroy();
}

TEST_F(Window, ClosingTheWindowQueuesTheQuit)
{
    CWindow window;
    window.Create(m_Desc);
    EXPECT_TRUE(window.Pump());
    script::CloseWindow(window.m_Handle);
    EXPECT_FALSE(window.Pump());
    EXPECT_FALSE(IsWindow(window.m_Handle));
    EXPECT_TRUE(window.Pump());
    window.Destroy(); // the window is already gone
    EXPECT_EQ(window.m_Handle, nullptr);
}

TEST_F(Window, DestroyQueuesTheQuitOnceAndTwiceDoesNothing)
{
    CWindow window;
    window.Create(m_Desc);
    // Destroy clears m_Handle, so the old value is kept for the IsWindow check.
    HWND handle = window.m_Handle;
    window.Destroy();
    EXPECT_EQ(window.m_Handle, nullptr);
    EXPECT_FALSE(IsWindow(handle));
    window.Destroy();
    EXPECT_FALSE(window.Pump());
    EXPECT_TRUE(window.Pump());
}

// Other messages return 0 and queue nothing. WM_DESTROY queues a quit with exit code 0, which
// WM_QUIT carries in wParam.
TEST_F(Window, WindowProcTurnsTheDestructionIntoAQuit)
{
    EXPECT_EQ(WindowProc(nullptr, WM_USER, 1, 2), 0);
    EXPECT_TRUE(CWindow().Pump());
    EXPECT_EQ(WindowProc(nullptr, WM_DESTROY, 0, 0), 0);
    MSG msg {};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
}

} // namespace
