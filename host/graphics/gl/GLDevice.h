// The OpenGL backend of the device interface: Direct3D 9 as the program uses it, drawn by OpenGL (4.5 core
// where present, 3.3 at least) into the SDL2 window of the device's window handle.
//
//   host::SetDirect3DFactory([](UINT v) { return host::gl::CreateDirect3D9(v); });
//
// It is also what Direct3DCreate9 gives a program by default (host/display).
//
// The window comes from whoever owns it, through the window provider; it must have been created with
// SDL_WINDOW_OPENGL. The device renders into an offscreen back buffer of the size asked for (the
// program's 1024 x 768, with a 16-bit depth buffer) that Present shows scaled to the window's client area.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/graphics/D3D9.h"

struct SDL_Window;

namespace host::gl {

// The Direct3D object of this backend (null for a wrong SDK version).
IDirect3D9* CreateDirect3D9(UINT sdkVersion = D3D_SDK_VERSION);

// Maps the window handle given to CreateDevice to its SDL window. Without a provider, or when it answers
// null, CreateDevice fails with D3DERR_NOTAVAILABLE.
void SetWindowProvider(std::function<SDL_Window*(HWND)> provider);

// Takes the window into full screen (the device's Windowed 0) and back out of it when the program lets go
// of the device. Without a handler the SDL window goes to full screen on the desktop's mode.
void SetFullScreenHandler(std::function<void(HWND, bool fullScreen)> handler);

// Whether a window provider / full-screen handler has been given.
bool HasWindowProvider();
bool HasFullScreenHandler();

// Present waits for vertical sync (swap interval 1); where the driver gives none, it paces frames at about
// 60 Hz. Off: Present returns as soon as the frame is handed over (benchmarks, tests). On by default.
void SetFramePacing(bool on);

// Context choice for tests: with `legacy` set, devices made afterwards run on an OpenGL 3.3 core context
// without clip control (the depth range and orientation are then converted in the shaders).
void SetLegacyContextForTesting(bool legacy);

// Makes Present on `device` report D3DERR_DEVICELOST (and show nothing) while `lost` is set.
void SetDeviceLostForTesting(IDirect3DDevice9* device, bool lost);

// Pixels of the device's back buffer, or of a render-target surface, as 0xAARRGGBB values, rows top to
// bottom (as the program sees them). False when the object is not of this backend.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width, UINT& height);
bool ReadSurface(IDirect3DSurface9* surface, std::vector<uint32_t>& pixels, UINT& width, UINT& height);

// The OpenGL version of the device's context as major * 10 + minor (45, 33, ...); 0 when not of this backend.
int ContextVersion(IDirect3DDevice9* device);

} // namespace host::gl
