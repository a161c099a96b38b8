// The owner of the program's one Direct3D device.
#pragma once
#include <cstdint>

#include "host/core/ComPtr.h"
#include "host/graphics/D3D9.h"

class CD3DManager {
public:
    CD3DManager() = default;
    CD3DManager(const CD3DManager&) = delete;
    CD3DManager& operator=(const CD3DManager&) = delete;
    // The program gives the device back by Release, before anything else it made is released; a
    // manager destroyed without it gives its reference back then.

    // Creates the device for the window that `desc` describes (its size, window handle and start-up flag).
    // Throws on failure.
    template <class TWindowDesc>
    void Create(const TWindowDesc& desc)
    {
        const auto size = desc.GetSize();
        CreateForWindow(int32_t(size.x), int32_t(size.y), desc.GetWindowHandle(), desc.GetStartupFlag() != 0);
    }

    host::IDirect3DDevice9* GetDevice() const { return m_Device.Get(); }

    // Presents the back buffer; throws "D3DDevice lost." when the device is lost.
    void Present();

    void Clear(host::D3DCOLOR color, float z);
    void Clear(host::DWORD flags, host::D3DCOLOR color, float z, host::DWORD stencil);
    void ClearTarget(host::D3DCOLOR color);
    void ClearZ(float z);

    void Release();

    const host::D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_PresentParameters; }
    const host::D3DVIEWPORT9& GetViewport() const { return m_Viewport; }

private:
    void CreateForWindow(int32_t width, int32_t height, host::HWND window, bool startupFlag);

    host::ComPtr<host::IDirect3DDevice9> m_Device;
    host::D3DPRESENT_PARAMETERS m_PresentParameters {};
    host::D3DVIEWPORT9 m_Viewport {};
};
