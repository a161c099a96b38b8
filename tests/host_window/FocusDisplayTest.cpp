// Focus, keys and buttons on a real X display (Xvfb in the tests). A second X client stands for another
// program: it takes the focus, and it drives the server's keyboard and mouse through the XTEST extension.
#include "TestSupport.h"
// After the test framework: the X11 headers define None and Bool as macros.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "host/window/DirectInput.h"
#include "host/window/HostTesting.h"
#include "host/window/Win32.h"

using namespace host;

namespace {

// Runs during static initialisation, before any test can start SDL. The last argument keeps an
// address that the environment already has.
const int kNoBusLaunch = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);

// Empties the message queue and returns without waiting. Focus and input changes reach the host
// through this, so a test that does not pump sees none of them.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Pumps until the condition holds or a second has passed.
bool PumpUntil(const std::function<bool()>& condition)
{
    // 100 rounds of 10 ms. The condition is checked before each sleep, so one that holds already
    // costs no delay.
    for (int i = 0; i < 100; ++i) {
        Pump();
        if (condition())
            return true;
        SDL_Delay(10);
    }
    return condition();
}

// Pumps for a while, for things that must not happen.
void PumpFor(int ms)
{
    // Whole steps of 10 ms: 50 gives five rounds, and anything below 10 gives none.
    for (int i = 0; i < ms / 10; ++i) {
        Pump();
        SDL_Delay(10);
    }
}

// Has its own connection to the X server, which therefore treats it as a separate program. Each
// action ends with XSync, so the server has processed it when the method returns; the window under
// test still has to pump to see the effect.
class OtherClient {
public:
    OtherClient()
    {
        m_Display = XOpenDisplay(nullptr);
        if (!m_Display)
            return;
        // Placed beyond the 640 by 480 window that the fixture creates at the origin, so the
        // pointer position used later hits only that one.
        m_Window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 1100, 880, 120, 100, 0, 0, 0);
        // Must come before the mapping, or the MapNotify awaited below would not be delivered.
        XSelectInput(m_Display, m_Window, StructureNotifyMask);
        XMapWindow(m_Display, m_Window);
        // X refuses the focus to a window that is not viewable, so the constructor waits until the
        // window is mapped.
        XEvent e;
        do
            XNextEvent(m_Display, &e);
        while (e.type != MapNotify);
    }
    ~OtherClient()
    {
        // The connection may never have opened; then there is nothing to destroy.
        if (m_Display) {
            XDestroyWindow(m_Display, m_Window);
            XCloseDisplay(m_Display);
        }
    }
    bool Ok() const { return m_Display != nullptr; }
    void TakeFocus()
    {
        XSetInputFocus(m_Display, m_Window, RevertToParent, CurrentTime);
        XSync(m_Display, False);
    }
    void Key(KeySym key, bool down)
    {
        // XTEST takes key codes of the current keyboard layout, so the symbol is translated first.
        XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, key), down, CurrentTime);
        XSync(m_Display, False);
    }
    void Button(unsigned button, bool down)
    {
        XTestFakeButtonEvent(m_Display, button, down, CurrentTime);
        XSync(m_Display, False);
    }
    void MovePointer(int x, int y)
    {
        // Screen -1 means the one the pointer is on, and the coordinates are absolute.
        XTestFakeMotionEvent(m_Display, -1, x, y, CurrentTime);
        XSync(m_Display, False);
    }

private:
    Display* m_Display = nullptr;
    Window m_Window = 0;
};

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a window that is not yet shown, plus a keyboard and a mouse bound to it as
// exclusive foreground devices. Neither is acquired here: that depends on the focus, which the
// tests bring about themselves.
class FocusOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kNoBusLaunch;
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/test.sh starts Xvfb)";
        // Host state is shared by the whole process, so it is reset on both sides of a test; the
        // window class is registered anew each time.
        ResetHostForTests();
        WNDCLASSW wc {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"Focus";
        ASSERT_NE(RegisterClassW(&wc), 0);
        m_Window = CreateWindowExW(0, u"Focus", u"Focus", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_Window, nullptr);
        ASSERT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
                                     reinterpret_cast<void**>(&m_Input), nullptr),
                  DI_OK);
        ASSERT_EQ(m_Input->CreateDevice(GUID_SysKeyboard, &m_Keyboard, nullptr), DI_OK);
        ASSERT_EQ(m_Input->CreateDevice(GUID_SysMouse, &m_Mouse, nullptr), DI_OK);
        ASSERT_EQ(m_Keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(m_Mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        ASSERT_EQ(m_Keyboard->SetCooperativeLevel(m_Window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(m_Mouse->SetCooperativeLevel(m_Window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // DirectInput keeps no event records unless a buffer size is set, and it must be set
        // before the device is acquired. Read asks for the same 32 records.
        DIPROPDWORD p { { sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE }, 32 };
        ASSERT_EQ(m_Mouse->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when some of these are still null.
        // The devices go before the interface that made them.
        if (m_Mouse)
            m_Mouse->Release();
        if (m_Keyboard)
            m_Keyboard->Release();
        if (m_Input)
            m_Input->Release();
        ResetHostForTests();
    }

    // As the game's window does it: ask for the focus, then show the window.
    void ShowFocused()
    {
        SetFocus(m_Window);
        SetForegroundWindow(m_Window);
        ShowWindow(m_Window, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == m_Window; }));
    }

    // Takes the waiting mouse records out of the buffer, so each is returned once and a caller has
    // to keep what it needs. The count goes in as the capacity and comes back as the number of
    // records; a failed read yields an empty list.
    std::vector<DIDEVICEOBJECTDATA> Read()
    {
        std::vector<DIDEVICEOBJECTDATA> out(32);
        DWORD n = DWORD(out.size());
        if (FAILED(m_Mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out.data(), &n, 0)))
            n = 0;
        out.resize(n);
        return out;
    }

    HWND m_Window = nullptr;
    IDirectInput8W* m_Input = nullptr;
    IDirectInputDevice8W* m_Keyboard = nullptr;
    IDirectInputDevice8W* m_Mouse = nullptr;
};

TEST_F(FocusOnDisplay, TheFocusIsWhatTheWindowSystemGives)
{
    OtherClient other;
    ASSERT_TRUE(other.Ok());
    // Asked for while the window cannot take it (not shown yet): not given, and the devices cannot acquire.
    SetFocus(m_Window);
    SetForegroundWindow(m_Window);
    // Time for a focus to arrive if one were wrongly given; checking at once would prove little.
    PumpFor(100);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(m_Mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(m_Keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());

    // Shown, the window system gives it.
    ShowWindow(m_Window, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == m_Window; }));
    EXPECT_EQ(m_Mouse->Acquire(), DI_OK);
    EXPECT_EQ(m_Keyboard->Acquire(), DI_OK);

    // Another program takes it: the devices are lost.
    other.TakeFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == nullptr; }));
    DWORD n = 1;
    DIDEVICEOBJECTDATA record;
    // The first read after the loss reports it. Acquiring again then fails for a different reason:
    // another program has the focus.
    EXPECT_EQ(m_Mouse->GetDeviceData(sizeof(record), &record, &n, 0), DIERR_INPUTLOST);
    EXPECT_EQ(m_Mouse->Acquire(), DIERR_OTHERAPPHASPRIO);

    // Asking again brings it back.
    SetForegroundWindow(m_Window);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == m_Window; }));
    EXPECT_EQ(m_Mouse->Acquire(), DI_OK);
}

TEST_F(FocusOnDisplay, AKeyHeldAsTheFocusComesBackIsDownAtOnce)
{
    OtherClient other;
    ASSERT_TRUE(other.Ok());
    ShowFocused();
    other.TakeFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == nullptr; }));
    other.Key(XK_d, true); // pressed while another program has the focus
    SetForegroundWindow(m_Window);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == m_Window; }));
    ASSERT_EQ(m_Keyboard->Acquire(), DI_OK);
    // No pumping between Acquire and this read: the key must be known from the state at that
    // moment, since its press went to the other window.
    uint8_t keys[256];
    ASSERT_EQ(m_Keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[DIK_D], 0x80);
    EXPECT_EQ(keys[DIK_A], 0);
    // The server would otherwise go on holding the key down for the tests that follow.
    other.Key(XK_d, false);
    ASSERT_TRUE(PumpUntil([&] {
        uint8_t now[256];
        return m_Keyboard->GetDeviceState(sizeof(now), now) == DI_OK && now[DIK_D] == 0;
    }));
}

TEST_F(FocusOnDisplay, AButtonReleasedInAnotherWindowIsReportedReleased)
{
    OtherClient other;
    ASSERT_TRUE(other.Ok());
    ShowFocused();
    other.MovePointer(300, 200); // over the game's window
    PumpFor(50);
    ASSERT_EQ(m_Mouse->Acquire(), DI_OK);
    PumpFor(50); // the pointer grab of the exclusive mouse settles
    other.Button(1, true);
    // Lives outside the condition, because each Read empties the buffer and the press may arrive
    // in any round.
    DWORD pressed = 0;
    ASSERT_TRUE(PumpUntil([&] {
        for (const DIDEVICEOBJECTDATA& r : Read())
            if (r.dwOfs == DIMOFS_BUTTON0)
                pressed = r.dwData;
        return pressed == 0x80u;
    }));

    other.TakeFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == nullptr; }));
    other.Button(1, false); // let go while away
    PumpFor(50);
    SetForegroundWindow(m_Window);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == m_Window; }));
    ASSERT_EQ(m_Mouse->Acquire(), DI_OK);
    // A single read right after Acquire must contain the release. The last record for the button
    // decides, and with no record at all the value stays false and the test fails.
    bool released = false;
    for (const DIDEVICEOBJECTDATA& r : Read())
        if (r.dwOfs == DIMOFS_BUTTON0)
            released = r.dwData == 0;
    EXPECT_TRUE(released);
}

} // namespace
