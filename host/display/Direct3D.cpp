// Direct3DCreate9 and the choice of backend behind it: the one place where a program's pieces meet. By
// default a program draws with the OpenGL backend in the windows of host/window (full screen through
// the window's own switch); the test harness asks for the recording backend instead, before main.
#include <utility>

#include "host/graphics/D3D9.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/graphics/recording/Recording.h"
#include "host/window/SdlWindow.h"

namespace host {
namespace {

std::function<IDirect3D9*(UINT)>& Selected()
{
    static std::function<IDirect3D9*(UINT)> factory;
    return factory;
}

bool& RecordingByDefault()
{
    static bool recording = false;
    return recording;
}

// The OpenGL backend, its window provider and full-screen handler wired to host/window unless the
// program has given its own.
IDirect3D9* CreateDisplayDirect3D(UINT sdkVersion)
{
    if (!gl::HasWindowProvider())
        gl::SetWindowProvider([](HWND window) { return GetSdlWindow(window); });
    if (!gl::HasFullScreenHandler())
        gl::SetFullScreenHandler([](HWND window, bool fullScreen) { SetWindowFullScreen(window, fullScreen ? TRUE : FALSE); });
    return gl::CreateDirect3D9(sdkVersion);
}

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (const auto& factory = Selected())
        return factory(sdkVersion);
    if (RecordingByDefault())
        return recording::CreateDirect3D(sdkVersion);
    return CreateDisplayDirect3D(sdkVersion);
}

void SetDirect3DFactory(std::function<IDirect3D9*(UINT sdkVersion)> factory) { Selected() = std::move(factory); }

void UseRecordingBackendByDefault(bool on) { RecordingByDefault() = on; }

} // namespace host
