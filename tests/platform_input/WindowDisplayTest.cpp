// The game window on a real X display: created, pumped, closed through the window manager's protocol
// (as the close box does), and the quit message arrives.
#include "TestSupport.h"
// After the test framework: the X11 headers define None and Bool as macros.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>
#include "host/window/HostTesting.h"
#include "host/window/SdlWindow.h"
#include "platform/Window.h"

using namespace host;

namespace {

// Without a session bus, D-Bus would start one through the X display for SDL, and leak doing so.
const int kNoBusLaunch = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);

void SendDeleteWindow(SDL_Window* sdl)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* display = info.info.x11.display;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, info.info.x11.window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(WindowOnDisplay, OpensPumpsClosesAndQuits)
{
    (void)kNoBusLaunch;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/test.sh starts Xvfb)";
    CWindowDesc desc(GetModuleHandleW(nullptr));
    desc.SetStartupFlag(true);
    desc.SetSize(1024, 768);
    desc.SetTitle(u"Tarvik (version built @ Nov  6 2006)");
    CWindow window;
    window.Create(desc);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* sdl = GetSdlWindow(window.m_Handle);
    ASSERT_NE(sdl, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);

    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(window.Pump());
        SDL_Delay(10);
    }
    SendDeleteWindow(sdl);
    bool quit = false;
    for (int i = 0; i < 500 && !quit; ++i) {
        quit = !window.Pump();
        if (!quit)
            SDL_Delay(10);
    }
    EXPECT_TRUE(quit);
    EXPECT_FALSE(IsWindow(window.m_Handle));
    window.Destroy();
}

} // namespace
