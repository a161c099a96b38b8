// What one full-screen pass costs per pixel on the OpenGL backend: kQuads quads over the whole 1024 x 768
// back buffer per frame, each kind of pass on its own, from a plain colour to the play frame's three-layer
// backdrop shader. The counter ns_per_pixel is the CPU time of all threads (the renderer's included) per
// pixel of one pass, with the frame's fixed part (the PresentOnly case, run first) taken off. Run it with a display (Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer), next to graphics_bench, to see what the play
// frame's passes cost beyond a trivial one.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "host/graphics/D3D9.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/gl/GLDevice.h"
#include "host_graphics/DeviceParameters.h"
#include "host_graphics_gl/GLWindow.h"
#include "support/FrameTiming.h"

namespace {

using namespace host;
using benchsupport::ProcessCpuMs;

constexpr int kQuads = 8;
constexpr double kPixels = 1024.0 * 768.0;
double g_PresentOnlyMs = 0; // the frame without quads, from the first case

SDL_Window* Window()
{
    static SDL_Window* window = devicesupport::OpenGLWindow("fill bench", SDL_WINDOW_SHOWN);
    return window;
}

struct Vertex {
    float x, y, z, u, v;
};

const char* const kBackdropShader = R"(
sampler2D Layer1 : register(s0);
sampler2D Layer2 : register(s1);
sampler2D Layer3 : register(s2);

float4 PixelShader(float2 uv1 : TEXCOORD0) : COLOR
{
    float4 a = tex2D(Layer1, uv1);
    float4 b = tex2D(Layer2, uv1 * float2(1.5, 1));
    float4 c = tex2D(Layer3, uv1 * 2);
    float3 colour = lerp(a.rgb, b.rgb, b.a);
    colour = lerp(colour, c.rgb, c.a);
    return float4(colour, 1);
}
)";

enum Pass {
    kPresentOnly,      // no quad: what Present's copy to the window costs
    kColour,           // vertex colour, no texture
    kPoint,            // one texture, point filter
    kLinear,           // one texture of one level, linear filter (and a linear mipmap filter, as the game sets)
    kLinearMipmapped,  // kLinear over a mipmapped texture
    kLinearBorder,     // kLinear with border addressing
    kLinearBlended,    // kLinear with alpha blending
    kLinearDepthTest,  // kLinear with the depth test on (and passing)
    kBackdrop,         // the play frame's backdrop pixel shader: three textures, two of them mipmapped
};

const char* const kPassNames[] = { "PresentOnly",   "Colour",          "Point",           "Linear",  "LinearMipmapped",
                                   "LinearBorder", "LinearBlended", "LinearDepthTest", "Backdrop" };

IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, UINT levels)
{
    IDirect3DTexture9* texture = nullptr;
    if (device->CreateTexture(256, 256, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
        return nullptr;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked {};
        D3DSURFACE_DESC desc {};
        texture->GetLevelDesc(level, &desc);
        texture->LockRect(level, &locked, nullptr, 0);
        for (UINT y = 0; y < desc.Height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch));
            for (UINT x = 0; x < desc.Width; ++x)
                row[x] = 0x80000000u | ((x * 7 + y * 3) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | ((x * y) & 0xFF);
        }
        texture->UnlockRect(level);
    }
    return texture;
}

void Fill(benchmark::State& state)
{
    const Pass pass = Pass(state.range(0));
    state.SetLabel(kPassNames[pass]);
    if (!Window()) {
        state.SkipWithError("no display");
        return;
    }
    gl::SetWindowProvider([](HWND) { return Window(); });
    gl::SetFramePacing(false);
    IDirect3D9* d3d = gl::CreateDirect3D9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = devicesupport::ProgramParameters(D3DFMT_X8R8G8B8, reinterpret_cast<HWND>(1));
    IDirect3DDevice9* device = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)
            != D3D_OK) {
        if (d3d)
            d3d->Release();
        state.SkipWithError("no OpenGL device");
        return;
    }

    // A quad over the whole target in clip space, the texture stretched four times over it.
    const Vertex quad[4] = { { -1, 1, 0.5f, 0, 0 }, { 1, 1, 0.5f, 1, 0 }, { 1, -1, 0.5f, 1, 1 }, { -1, -1, 0.5f, 0, 1 } };
    IDirect3DVertexBuffer9* vertices = nullptr;
    device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr);
    void* p = nullptr;
    vertices->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    vertices->Unlock();
    IDirect3DTexture9* single = MakeTexture(device, 1);
    IDirect3DTexture9* mipmapped = MakeTexture(device, 0);
    IDirect3DPixelShader9* backdrop = nullptr;
    if (pass == kBackdrop) {
        ID3DXBuffer* code = nullptr;
        if (D3DXCompileShader(kBackdropShader, UINT(std::strlen(kBackdropShader)), nullptr, nullptr, "PixelShader", "ps_2_0", 0,
                              &code, nullptr, nullptr)
            == D3D_OK) {
            device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &backdrop);
            code->Release();
        }
    }

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, pass == kLinearDepthTest ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, pass == kLinearBlended ? TRUE : FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const DWORD filter = pass == kPoint ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    for (DWORD s = 0; s < 3; ++s) {
        device->SetSamplerState(s, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(s, D3DSAMP_MIPFILTER, pass == kPoint ? D3DTEXF_NONE : D3DTEXF_LINEAR);
        const DWORD address = pass == kLinearBorder ? D3DTADDRESS_BORDER : D3DTADDRESS_WRAP;
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, address);
    }
    if (pass == kBackdrop) {
        device->SetTexture(0, single);
        device->SetTexture(1, mipmapped);
        device->SetTexture(2, mipmapped);
        device->SetPixelShader(backdrop);
    } else if (pass != kColour) {
        device->SetTexture(0, pass == kLinearMipmapped ? mipmapped : single);
    }
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetStreamSource(0, vertices, 0, sizeof(Vertex));

    auto frame = [&] {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (int i = 0; pass != kPresentOnly && i < kQuads; ++i)
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    for (int i = 0; i < 5; ++i)
        frame();
    const double cpuStart = ProcessCpuMs();
    int frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double cpuPerFrame = (ProcessCpuMs() - cpuStart) / double(std::max(frames, 1));
    state.counters["cpu_ms"] = cpuPerFrame;
    if (pass == kPresentOnly) {
        g_PresentOnlyMs = cpuPerFrame;
        state.counters["ns_per_pixel"] = cpuPerFrame * 1e6 / kPixels;
    } else {
        state.counters["ns_per_pixel"] = (cpuPerFrame - g_PresentOnlyMs) * 1e6 / (kQuads * kPixels);
    }

    if (backdrop)
        backdrop->Release();
    mipmapped->Release();
    single->Release();
    vertices->Release();
    device->Release();
    d3d->Release();
    gl::SetWindowProvider(nullptr);
}

BENCHMARK(Fill)->DenseRange(kPresentOnly, kBackdrop)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace
