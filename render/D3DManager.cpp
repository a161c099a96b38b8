/*
 * Creates the Direct3D 9 device for a window, gives it a viewport of the full size and a white
 * material, and wraps the clear and present calls. CreateForWindow must have succeeded before
 * Present or a Clear, as these go straight to the device. The shorter clear methods all end in the
 * four-argument one and differ only in the flags and values they pass.
 */
#include "render/D3DManager.h"

#include "foundation/Assert.h"
#include "host/graphics/D3DX9.h"
#include "render/SafeRelease.h"

using namespace host;

void CD3DManager::CreateForWindow(int32_t width, int32_t height, HWND window, bool startupFlag)
{
    IDirect3D9* d3d9 = Direct3DCreate9(D3D_SDK_VERSION);
    TARVIK_ASSERT(0 != d3d9);

    D3DCAPS9 caps {};
    d3d9->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    // Vertices are processed by the card if it reports hardware transform and lighting, otherwise
    // by the CPU, so a card without it can still be used.
    const DWORD behaviorFlags = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                                : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    m_PresentParameters = {};
    m_PresentParameters.BackBufferWidth = UINT(width);
    m_PresentParameters.BackBufferHeight = UINT(height);
    m_PresentParameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_PresentParameters.BackBufferCount = 1;
    m_PresentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_PresentParameters.MultiSampleQuality = 0;
    // With discard the back buffer is undefined after Present, so each frame must be drawn in
    // full.
    m_PresentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParameters.hDeviceWindow = window;
    m_PresentParameters.Windowed = startupFlag ? FALSE : TRUE;
    m_PresentParameters.EnableAutoDepthStencil = TRUE;
    m_PresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    m_PresentParameters.Flags = 0;
    m_PresentParameters.FullScreen_RefreshRateInHz = 0;
    m_PresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    HRESULT hr = d3d9->CreateDevice(0, D3DDEVTYPE_HAL, window, behaviorFlags, &m_PresentParameters, m_Device.Receive());
    if (FAILED(hr)) {
        m_PresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
        hr = d3d9->CreateDevice(0, D3DDEVTYPE_HAL, window, behaviorFlags, &m_PresentParameters, m_Device.Receive());
        if (FAILED(hr)) {
            d3d9->Release();
            m_Device.Reset();
            throw WideString(u"Direct3DDevice could not be created: ") + DXGetErrorDescription(hr);
        }
    }
    // The device holds its own reference to the Direct3D object, so the local one can go.
    d3d9->Release();

    m_Viewport.X = 0;
    m_Viewport.Y = 0;
    m_Viewport.Width = DWORD(width);
    m_Viewport.Height = DWORD(height);
    m_Viewport.MinZ = 0.0f;
    m_Viewport.MaxZ = 1.0f;

    D3DMATERIAL9 material {};
    material.Diffuse = material.Ambient = material.Specular = material.Emissive = { 1.0f, 1.0f, 1.0f, 1.0f };
    material.Power = 8.0f;
    m_Device->SetMaterial(&material);
    m_Device->SetViewport(&m_Viewport);
}

void CD3DManager::Present()
{
    if (m_Device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        throw WideString(u"D3DDevice lost.");
}

void CD3DManager::Clear(D3DCOLOR color, float z) { Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, z, 0); }

void CD3DManager::Clear(DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // No rectangles are given, so the clear covers the whole viewport.
    m_Device->Clear(0, nullptr, flags, color, z, stencil);
}

// Depth and stencil are only placeholders here, as the flags name just the colour target.
void CD3DManager::ClearTarget(D3DCOLOR color) { Clear(D3DCLEAR_TARGET, color, 1.0f, 0); }

void CD3DManager::ClearZ(float z) { Clear(D3DCLEAR_ZBUFFER, 0, z, 0); }

void CD3DManager::Release() { SafeRelease(&m_Device); }
