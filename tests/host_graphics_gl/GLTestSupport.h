// A device of the OpenGL backend in a hidden SDL window, with helpers to build resources and read
// pixels back. Tests run once with clip control and once on the path for contexts without it.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/graphics/D3D9.h"
#include "host/graphics/gl/GLDevice.h"
#include "host_graphics/DeviceParameters.h"

namespace gltest {

using namespace host;

struct TexturedVertex {
    float x, y, z, u, v;
};

struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
};

inline D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Pixels of a 1024 x 768 target, y down, as the program's screen-space camera gives them.
inline D3DMATRIX OrthoPixels(float width = 1024.0f, float height = 768.0f)
{
    D3DMATRIX m {};
    const float l = 0, r = width, b = height, t = 0, zn = 0, zf = 1000;
    m.m[0][0] = 2 / (r - l);
    m.m[1][1] = 2 / (t - b);
    m.m[2][2] = 1 / (zf - zn);
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    m.m[3][2] = zn / (zn - zf);
    m.m[3][3] = 1;
    return m;
}

inline D3DMATRIX PerspectiveFov(float fovY, float aspect, float zn, float zf)
{
    D3DMATRIX m {};
    const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
    m.m[0][0] = xs;
    m.m[1][1] = ys;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

inline const char* PathName(const testing::TestParamInfo<bool>& info) { return info.param ? "WithoutClipControl" : "WithClipControl"; }

class DeviceTest : public testing::TestWithParam<bool> {
public:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        if (!s_Window)
            s_Window = SDL_CreateWindow("gl tests", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(s_Window, nullptr) << SDL_GetError();
        gl::SetWindowProvider([](HWND) { return s_Window; });
        gl::SetFramePacing(false);
    }
    // The window stays to the end of the process: destroying the last GL window unloads the GL driver,
    // and what the driver keeps for the process would then show as leaks.
    static void TearDownTestSuite()
    {
        gl::SetWindowProvider(nullptr);
        gl::SetLegacyContextForTesting(false);
    }

protected:
    void SetUp() override
    {
        gl::SetLegacyContextForTesting(GetParam());
        m_D3D = gl::CreateDirect3D9(D3D_SDK_VERSION);
        ASSERT_NE(m_D3D, nullptr);
        D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters(D3DFMT_A8R8G8B8, reinterpret_cast<HWND>(1));
        ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                      &m_Device),
                  D3D_OK);
        ASSERT_GE(gl::ContextVersion(m_Device), 33);
        // What the device manager sets after creation.
        D3DMATERIAL9 material {};
        material.Diffuse = material.Ambient = material.Specular = material.Emissive = { 1, 1, 1, 1 };
        material.Power = 8;
        m_Device->SetMaterial(&material);
        D3DVIEWPORT9 viewport { 0, 0, 1024, 768, 0, 1 };
        m_Device->SetViewport(&viewport);
    }
    void TearDown() override
    {
        if (m_Device)
            m_Device->Release();
        if (m_D3D)
            m_D3D->Release();
    }

    // The back buffer as 0xAARRGGBB, rows top to bottom.
    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(gl::ReadBackBuffer(m_Device, pixels, w, h));
        EXPECT_EQ(w, 1024u);
        EXPECT_EQ(h, 768u);
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * 1024 + size_t(x)]; }
    static uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

    IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<uint32_t>& pixels, D3DFORMAT format = D3DFMT_A8R8G8B8,
                                   UINT levels = 1)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked {};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), &pixels[size_t(y) * w],
                        size_t(w) * 4);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    template <class V>
    IDirect3DVertexBuffer9* MakeVertices(const std::vector<V>& vertices, DWORD usage = D3DUSAGE_WRITEONLY)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(m_Device->CreateVertexBuffer(UINT(vertices.size() * sizeof(V)), usage, 0, D3DPOOL_MANAGED, &vb, nullptr),
                  D3D_OK);
        void* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(V));
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        return vb;
    }

    // A quad in pixel coordinates drawn as a fan, with texture coordinates 0..1.
    static std::vector<TexturedVertex> PixelQuad(float l, float t, float r, float b, float z = 0.5f)
    {
        return { { l, t, z, 0, 0 }, { r, t, z, 1, 0 }, { r, b, z, 1, 1 }, { l, b, z, 0, 1 } };
    }

    // Screen-space fixed-function drawing: pixels, no lighting effect, no z, no culling.
    void ScreenSpace()
    {
        const D3DMATRIX identity = IdentityMatrix(), ortho = OrthoPixels();
        m_Device->SetTransform(D3DTS_WORLD, &identity);
        m_Device->SetTransform(D3DTS_VIEW, &identity);
        m_Device->SetTransform(D3DTS_PROJECTION, &ortho);
        m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    void DrawQuad(IDirect3DVertexBuffer9* vb)
    {
        m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        m_Device->SetStreamSource(0, vb, 0, sizeof(TexturedVertex));
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    }

    static inline SDL_Window* s_Window = nullptr;
    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
};

// Channels of two colours differ by at most `tolerance`.
inline testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X is not near 0x%08X", actual, expected);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

} // namespace gltest
