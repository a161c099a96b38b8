// The keys actually down on an X display, read when the window gains the focus: keys pressed while another
// window had the focus send nothing to this one, and the server's auto-repeat would show them only much later.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <linux/input-event-codes.h>

#include <cstring>

#include "host/window/DirectInput.h"
#include "host/window/HostInternal.h"

namespace host::detail {
namespace {

// X key codes are the kernel's input codes plus 8. The kernel numbers the keys of the base block as the
// DirectInput codes do; the keys of the extended block are listed.
uint8_t DikFromInputCode(unsigned code)
{
    if (code >= KEY_ESC && code <= KEY_KPDOT)
        return uint8_t(code);
    switch (code) {
    case KEY_102ND: return DIK_OEM_102;
    case KEY_F11: return DIK_F11;
    case KEY_F12: return DIK_F12;
    case KEY_KPENTER: return DIK_NUMPADENTER;
    case KEY_RIGHTCTRL: return DIK_RCONTROL;
    case KEY_KPSLASH: return DIK_DIVIDE;
    case KEY_SYSRQ: return DIK_SYSRQ;
    case KEY_RIGHTALT: return DIK_RMENU;
    case KEY_HOME: return DIK_HOME;
    case KEY_UP: return DIK_UP;
    case KEY_PAGEUP: return DIK_PRIOR;
    case KEY_LEFT: return DIK_LEFT;
    case KEY_RIGHT: return DIK_RIGHT;
    case KEY_END: return DIK_END;
    case KEY_DOWN: return DIK_DOWN;
    case KEY_PAGEDOWN: return DIK_NEXT;
    case KEY_INSERT: return DIK_INSERT;
    case KEY_DELETE: return DIK_DELETE;
    case KEY_PAUSE: return DIK_PAUSE;
    case KEY_KPEQUAL: return DIK_NUMPADEQUALS;
    case KEY_LEFTMETA: return DIK_LWIN;
    case KEY_RIGHTMETA: return DIK_RWIN;
    case KEY_COMPOSE: return DIK_APPS;
    default: return 0;
    }
}

} // namespace

bool ReadKeysDown(HWND window, uint8_t keys[256])
{
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    char map[32];
    if (!XQueryKeymap(info.info.x11.display, map))
        return false;
    std::memset(keys, 0, 256);
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (!(map[keycode / 8] & (1 << (keycode % 8))))
            continue;
        if (const uint8_t dik = DikFromInputCode(keycode - 8))
            keys[dik] = 0x80;
    }
    return true;
}

bool ReadButtonsDown(uint8_t* buttons)
{
    if (!HasWindowSystem())
        return false;
    int x = 0, y = 0;
    const Uint32 mask = SDL_GetGlobalMouseState(&x, &y);
    uint8_t out = 0;
    if (mask & SDL_BUTTON_LMASK)
        out |= 1;
    if (mask & SDL_BUTTON_RMASK)
        out |= 2;
    if (mask & SDL_BUTTON_MMASK)
        out |= 4;
    if (mask & SDL_BUTTON_X1MASK)
        out |= 8;
    *buttons = out;
    return true;
}

} // namespace host::detail
