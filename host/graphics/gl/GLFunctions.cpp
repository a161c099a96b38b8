/*
 * Fills the function table by expanding both entry point lists into one lookup per name; a GL
 * context must be current.
 */
#include "host/graphics/gl/GLFunctions.h"

#include <SDL.h>

namespace host::gl {

bool Functions::Load()
{
    bool complete = true;
// A missing function does not end the loading: the remaining names are still looked up.
#define TARVIK_GL_LOAD(type, name)                                                                          \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                       \
    complete = complete && name != nullptr;
    TARVIK_GL_FUNCTIONS(TARVIK_GL_LOAD)
#undef TARVIK_GL_LOAD
#define TARVIK_GL_LOAD_OPTIONAL(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    TARVIK_GL_OPTIONAL_FUNCTIONS(TARVIK_GL_LOAD_OPTIONAL)
#undef TARVIK_GL_LOAD_OPTIONAL
    return complete;
}

} // namespace host::gl
