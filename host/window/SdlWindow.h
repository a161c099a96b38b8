// The SDL window behind a window handle, for the graphics backend. The window is created with
// SDL_WINDOW_OPENGL wherever the video driver offers OpenGL (not with the dummy driver).
#pragma once
#include "host/window/Win32.h"

struct SDL_Window;

namespace host {

SDL_Window* GetSdlWindow(HWND window); // null for a handle that is not a live window

// Full screen on the desktop's mode (the picture is scaled to it), or back to the window's own size.
BOOL SetWindowFullScreen(HWND window, BOOL fullScreen);

} // namespace host
