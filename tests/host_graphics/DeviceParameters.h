// Present parameters of the devices the graphics tests and benchmarks create. Plain: no test framework, so
// that the benchmarks can take it too.
#pragma once
#include "host/graphics/D3D9.h"

namespace devicesupport {

using namespace host;

// A 1024 x 768 back buffer and nothing more: no depth buffer, no swap chain settings.
inline D3DPRESENT_PARAMETERS BackBufferOnly(D3DFORMAT format = D3DFMT_A8R8G8B8)
{
    D3DPRESENT_PARAMETERS pp {};
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    pp.BackBufferFormat = format;
    return pp;
}

// The program's device: 1024 x 768, one back buffer, windowed, a 16-bit depth buffer.
inline D3DPRESENT_PARAMETERS ProgramParameters(D3DFORMAT format = D3DFMT_A8R8G8B8,
                                                     HWND window = nullptr)
{
    D3DPRESENT_PARAMETERS pp = BackBufferOnly(format);
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    return pp;
}

} // namespace devicesupport
