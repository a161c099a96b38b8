// The 1024 x 768 SDL window the OpenGL backend's tests and benchmarks draw in. Plain: no test framework.
#pragma once
#include <SDL.h>

namespace devicesupport {

// A new window for an OpenGL context, `shown` being SDL_WINDOW_SHOWN or SDL_WINDOW_HIDDEN; null when there is
// no video (SDL_GetError says why). Callers keep it to the end of the process: destroying the last GL window
// unloads the GL driver.
inline SDL_Window* OpenGLWindow(const char* title, Uint32 shown)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    return SDL_CreateWindow(title, 0, 0, 1024, 768, SDL_WINDOW_OPENGL | shown);
}

} // namespace devicesupport
