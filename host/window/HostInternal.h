// Shared state of the window layer, for its own sources only (this header includes SDL).
#pragma once
#include <SDL.h>

#include <string>

#include "host/core/Handles.h"
#include "host/window/HostTesting.h"
#include "host/window/Win32.h"

namespace host::detail {

// Starts the SDL subsystems (SDL_INIT_EVENTS, SDL_INIT_VIDEO) that are not running yet.
bool EnsureSdl(uint32_t subsystems);

// Whether a window system stands behind SDL (not the dummy or offscreen driver): it then decides the focus.
bool HasWindowSystem();

// Window handles and their SDL windows.
HWND WindowFromSdlId(uint32_t windowId);
SDL_Window* SdlWindowOf(HWND window);

// The system cursor is hidden while SetCursor(NULL) is in force or while an exclusive mouse is acquired,
// and relative mouse mode is on in the latter case.
void SetExclusiveMouse(bool exclusive);

// Events are kernel handles (host/core/Handles.h); their signalled state lives here.
void SignalEvent(HANDLE event);

// Failures on demand.
bool CallFails(HostCall call, HRESULT* result);

// Input, fed by the pump.
void InputOnSdlEvent(const SDL_Event& event);
void InputOnFocusChange(HWND focus);       // devices bound to the foreground lose their acquisition;
                                           // on a gain the key state becomes the keys actually down
void InputOnWindowDestroyed(HWND window);  // devices bound to the window lose their acquisition
void InputResetForTests();

// The keys actually down (DIK-indexed, 0x80 for down) where the window system can tell; false elsewhere.
bool ReadKeysDown(HWND window, uint8_t keys[256]);
// The mouse buttons actually down (bit n for DIMOFS_BUTTONn) where the window system can tell.
bool ReadButtonsDown(uint8_t* buttons);

// DIK codes and SDL scancodes (0 / SDL_SCANCODE_UNKNOWN: none).
uint8_t DikFromScancode(SDL_Scancode scancode);
SDL_Scancode ScancodeFromDik(uint8_t dik);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD); a null text gives "".

} // namespace host::detail
