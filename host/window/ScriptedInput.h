// A scripted input source: key presses, mouse movement, buttons, wheel notches and window events that
// enter the same SDL event queue as the real ones, so the message pump turns them into messages, the
// keyboard state and buffered mouse events exactly as it does for a person at the keyboard.
#pragma once
#include <cstdint>

#include "host/window/Win32.h"

namespace host::script {

// A key by its DirectInput code; false when the code names no key of a standard keyboard.
bool KeyDown(uint8_t dik);
bool KeyUp(uint8_t dik);

// Relative movement in mouse counts (y positive downwards).
void MouseMove(int32_t dx, int32_t dy);
// A physical button: 0 left, 1 right, 2 middle.
void MouseButton(int button, bool down);
// Wheel notches, positive away from the user (each one is WHEEL_DELTA in the mouse's Z axis).
void MouseWheel(int32_t notches);

// The window's close box.
void CloseWindow(HWND window);
// The window gains or loses the keyboard focus.
void FocusWindow(HWND window, bool focused);

} // namespace host::script
