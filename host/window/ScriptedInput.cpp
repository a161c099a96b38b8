// Scripted input: SDL events pushed into SDL's own queue, read back by the pump like real ones.
#include "host/window/ScriptedInput.h"

#include "host/window/HostInternal.h"

namespace host::script {
namespace {

// Builds SDL events by hand, stamps them with the current tick and pushes them into SDL's queue.
// Key and mouse events carry the id of the window holding the focus at the time of the call, or 0
// when none does, while window events name their target. The host reacts only when PeekMessageW
// next drains that queue.
uint32_t FocusWindowId()
{
    SDL_Window* sdl = detail::SdlWindowOf(GetFocus());
    return sdl ? SDL_GetWindowID(sdl) : 0;
}

void Push(SDL_Event& e)
{
    // If the event subsystem cannot be started, the event is dropped, and KeyDown and KeyUp still
    // answer true.
    if (!detail::EnsureSdl(SDL_INIT_EVENTS))
        return;
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

bool Key(uint8_t dik, bool down)
{
    const SDL_Scancode scancode = detail::ScancodeFromDik(dik);
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event e {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = FocusWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    Push(e);
    return true;
}

void WindowEvent(HWND window, Uint8 event)
{
    // A handle with no SDL window behind it pushes nothing.
    SDL_Window* sdl = detail::SdlWindowOf(window);
    if (!sdl)
        return;
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl);
    e.window.event = event;
    Push(e);
}

} // namespace

bool KeyDown(uint8_t dik) { return Key(dik, true); }
bool KeyUp(uint8_t dik) { return Key(dik, false); }

void MouseMove(int32_t dx, int32_t dy)
{
    SDL_Event e {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = FocusWindowId();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
}

void MouseButton(int button, bool down)
{
    // Indexed by the button number, so the order is part of the interface: button 1 becomes
    // SDL_BUTTON_RIGHT.
    static const Uint8 kButtons[] = { SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE };
    if (button < 0 || button > 2)
        return;
    SDL_Event e {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = FocusWindowId();
    e.button.button = kButtons[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    Push(e);
}

void MouseWheel(int32_t notches)
{
    SDL_Event e {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = FocusWindowId();
    e.wheel.y = notches;
    // Both wheel fields carry the same amount, so a reader of either one agrees.
    e.wheel.preciseY = float(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

void CloseWindow(HWND window) { WindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

void FocusWindow(HWND window, bool focused)
{
    WindowEvent(window, focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

} // namespace host::script
