// A frame shaped like play's, drawn through the rendering layer on whatever backend Direct3DCreate9
// gives: a shader backdrop over the whole screen, level blocks from the static mesh pool through a render
// queue, props through a second queue, textured triangles from a dynamic batch, the glow through two
// 512 x 512 render targets, the cursor and health sprites, and text. It makes its own working folder
// (textures, prop files, shader files) and works in it while it lives.
//
// Used by the composed-frame test and by the graphics benchmark; include it in one file per program.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// By path from here: the graphics benchmark has only this folder on its include path.
#include "support/PlacedCursor.h"
#include "support/Pictures.h"
#include "host/graphics/D3DX9.h"
#include "render/D3DManager.h"
#include "render/DynamicVertexBuffer.h"
#include "render/ManagedStaticMesh.h"
#include "render/PropLibrary.h"
#include "render/RenderQueue.h"
#include "render/ShaderHandle.h"
#include "render/Sprite.h"
#include "render/Texture.h"

namespace playframe {

using namespace host;

// 0xAARRGGBB pixels, rows top to bottom, as a PNG file.
inline bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb, bool alpha = true)
{
    // Rows are tightly packed at four bytes a pixel, so the stride is width * 4 whether or not
    // `alpha` is set. The temporary from RgbaBytes lives until the full expression ends, which
    // keeps its data() valid during the write. stbi_write_png returns 0 on failure, which becomes
    // false here.
    return stbi_write_png(path.c_str(), width, height, 4, testsupport::RgbaBytes(argb, alpha).data(), width * 4) != 0;
}

// A value in 0..1 for (i, seed), scattered without pattern.
inline float Scatter(int i, uint32_t seed)
{
    // The arithmetic is unsigned and wraps by design, so a given (i, seed) yields the same value
    // on every run and the scene's layout stays fixed. Different seeds give unrelated series for
    // the same i, as with the x and y of a prop.
    uint32_t h = uint32_t(i) * 2654435761u ^ (seed * 2246822519u + 0x9E3779B9u);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    h *= 3266489917u;
    h ^= h >> 16;
    // The low 24 bits are kept because a float holds every integer up to 0xFFFFFF exactly. Both
    // ends of the range can occur: 0 gives 0.0 and 0xFFFFFF gives 1.0.
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

using testsupport::Argb;
using testsupport::Noise;
using testsupport::PlacedCursor;

// The window as handed to CD3DManager::Create. The size must agree with the real window and with
// the 1024 x 768 figures in Draw: the pixel projection, the text rectangles and the half-size copy
// for the glow.
struct WindowDesc {
    HWND handle;
    CVector2 GetSize() const { return CVector2(1024, 768); }
    HWND GetWindowHandle() const { return handle; }
    int GetStartupFlag() const { return 0; }
};

// Draws the level blocks and the props. Draw uploads c0 to c8 each frame; Load sets c9 to c11
// once. The vertex shader turns the light into the surface's own axes (second, first, normal), so
// it can be compared directly with the normal map's x, y and z. Fog grows with distance from the
// camera in x and y: 40 units give 0.5, which blends a quarter of the ambient colour in.
const char* const kMainShader = R"(
float4x4 World : register(c0);
float4x4 ViewProjection : register(c4);
float4 Camera : register(c8);
float4 ToLight : register(c9);
float4 Ambient : register(c10);
float4 Diffuse : register(c11);
sampler2D Albedo : register(s0);
sampler2D Normals : register(s1);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float3 light : TEXCOORD1;
    float fog : TEXCOORD2;
};

VSOut VertexShader(float3 pos : POSITION, float3 normal : NORMAL0, float3 first : NORMAL1, float3 second : NORMAL2,
                   float2 uv : TEXCOORD0)
{
    VSOut o;
    float4 world = mul(World, float4(pos, 1));
    o.pos = mul(ViewProjection, world);
    float3 n = mul((float3x3)World, normal);
    float3 b = mul((float3x3)World, first);
    float3 t = mul((float3x3)World, second);
    float3 l = ToLight.xyz;
    o.light = float3(dot(l, t), dot(l, b), dot(l, n));
    o.uv = uv;
    o.fog = saturate(length(world.xy - Camera.xy) / 80);
    return o;
}

float4 PixelShader(float2 uv : TEXCOORD0, float3 light : TEXCOORD1, float fog : TEXCOORD2) : COLOR
{
    float3 n = normalize(tex2D(Normals, uv).xyz * 2 - 1);
    float d = saturate(dot(n, normalize(light)));
    float4 albedo = tex2D(Albedo, uv);
    float3 lit = albedo.rgb * (Ambient.rgb + Diffuse.rgb * d);
    return float4(lerp(lit, Ambient.rgb, fog * 0.5), albedo.a);
}
)";

// Blends three layers in one draw, so no device alpha blending is needed. Positions are already in
// clip space, with z and w both 1, so the quad lies at the far depth. Place moves the layers by
// 0.1, 0.3 and 0.6 of its value, so the later layers shift more as the camera moves and appear
// nearer.
const char* const kBackdropShader = R"(
float4 Place : register(c0);
float4 Drift1 : register(c1);
float4 Drift2 : register(c2);
sampler2D Layer1 : register(s0);
sampler2D Layer2 : register(s1);
sampler2D Layer3 : register(s2);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv1 : TEXCOORD0;
    float2 uv2 : TEXCOORD1;
    float2 uv3 : TEXCOORD2;
};

VSOut VertexShader(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 1, 1);
    o.uv1 = uv + Place.xy * 0.1;
    o.uv2 = uv * float2(1.5, 1) + Place.xy * 0.3 + Drift1.xy;
    o.uv3 = uv * 2 + Place.xy * 0.6 + Drift2.xy;
    return o;
}

float4 PixelShader(float2 uv1 : TEXCOORD0, float2 uv2 : TEXCOORD1, float2 uv3 : TEXCOORD2) : COLOR
{
    float4 a = tex2D(Layer1, uv1);
    float4 b = tex2D(Layer2, uv2);
    float4 c = tex2D(Layer3, uv3);
    float3 colour = lerp(a.rgb, b.rgb, b.a);
    colour = lerp(colour, c.rgb, c.a);
    return float4(colour, 1);
}
)";

// Two pairs of entry points. The first keeps what exceeds 0.55 in each channel and scales it by
// Glow: with Glow's red at 2, a red of 0.8 becomes 0.5. The second samples at a shifted position
// and halves the result, so two additive draws with opposite offsets make an average. Offset is a
// vertex constant and Glow a pixel constant.
const char* const kBlurShader = R"(
float4 Offset : register(c0);
float4 Glow : register(c4);
sampler2D Source : register(s0);

struct VSOut
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

VSOut VertexShader1(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0, 1);
    o.uv = uv;
    return o;
}

float4 PixelShader1(float2 uv : TEXCOORD0) : COLOR
{
    float3 c = tex2D(Source, uv).rgb;
    float3 bright = max(c - 0.55, 0) * Glow.xyz;
    return float4(bright, 1);
}

VSOut VertexShader2(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = float4(pos.xy, 0, 1);
    o.uv = uv + Offset.xy;
    return o;
}

float4 PixelShader2(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Source, uv) * 0.5;
}
)";

// Construct it, call Load once with the window, then Draw as often as wanted. The constructor
// changes the working directory of the whole process and the destructor puts it back, so relative
// paths used elsewhere in the program resolve against this folder in between. The vectors of
// textures and shaders are addressed by fixed index in Draw, so their loading order is part of the
// contract.
class PlayFrame {
public:
    static constexpr int kProps = 200;
    static constexpr int kFlies = 500;
    // Counts each draw call: five texts, each drawn once as a shadow and once in colour. The table
    // in Draw is sized from half of this, so the number must stay even.
    static constexpr int kTextLines = 10;
    static constexpr float kCursorX = 600, kCursorY = 420;

    // m_Previous is read before anything changes the directory, since the destructor returns to
    // it. The folder is made along with its data subfolder.
    explicit PlayFrame(const std::filesystem::path& folder) : m_Folder(folder), m_Previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(m_Folder / "data");
        // This must come before the change of directory: the paths are built from m_Folder, and a
        // relative one would otherwise resolve inside itself.
        WriteData();
        std::filesystem::current_path(m_Folder);
    }

    // Users go before what they use: the queues' entries refer to meshes, pool handles and
    // textures, so they are cleared first, and the manager that owns the device is released after
    // the resources made on it. The files in the folder stay on disk.
    ~PlayFrame()
    {
        // Still null when Load was not reached.
        if (m_Font)
            m_Font->Release();
        m_ShapeQueue.Clear();
        m_PropQueue.Clear();
        m_Props.reset();
        m_Pool.reset();
        m_Batch.reset();
        m_Cursor.reset();
        m_Health.reset();
        m_Textures.clear();
        m_Shaders.clear();
        m_BlurA.Release();
        m_BlurB.Release();
        m_Manager.Release();
        std::filesystem::current_path(m_Previous);
    }

    // Creates the device for the window and every resource of the frame.
    void Load(HWND window)
    {
        m_Manager.Create(WindowDesc { window });
        m_Manager.Clear(0, 1.0f);
        IDirect3DDevice9* device = m_Manager.GetDevice();
        // The order fixes the indices Draw uses: 0 and 1 for the level, 2 to 4 for the backdrop, 5
        // for the flies, 6 for the cursor and 7 for the health icons. The paths are relative, so
        // the working directory must still be the one the constructor set.
        for (const char16_t* name : { u"data/StoneAlbedo.png", u"data/StonesNormal.png", u"data/Back1.png",
                                      u"data/Back2.png", u"data/Back3.png", u"data/Fly.png", u"data/cursor.png",
                                      u"data/health.png" }) {
            m_Textures.push_back(std::make_unique<CTexture>());
            // Comparing with a std::u16string makes this a comparison of text; two bare pointers
            // would compare addresses.
            m_Textures.back()->Load(device, name, name == std::u16string(u"data/Back1.png") ? 1 : 0);
        }
        // The glow uses the two targets in turn, because a texture cannot be read while it is
        // being drawn to. The picture fills 512 x 384 of each, keeping the window's 4:3 shape.
        m_BlurA.Create(device, 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
        m_BlurB.Create(device, 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);

        struct Entry {
            const char16_t* file;
            const char* entry;
            bool pixel;
        };
        // Vertex shaders land at even indices and the matching pixel shaders at the odd index
        // after them: main 0 and 1, backdrop 2 and 3, bright pass 4 and 5, blur 6 and 7. A new
        // entry belongs at the end, or Draw's indices shift.
        for (const Entry& e : { Entry { u"MainShader.txt", "VertexShader", false }, Entry { u"MainShader.txt", "PixelShader", true },
                                Entry { u"BackdropShader.txt", "VertexShader", false },
                                Entry { u"BackdropShader.txt", "PixelShader", true },
                                Entry { u"BlurShader.txt", "VertexShader1", false }, Entry { u"BlurShader.txt", "PixelShader1", true },
                                Entry { u"BlurShader.txt", "VertexShader2", false },
                                Entry { u"BlurShader.txt", "PixelShader2", true } }) {
            m_Shaders.push_back(std::make_unique<CShaderHandle>());
            CShaderHandle::CreateShaderFromFile(e.pixel, *m_Shaders.back(), device, e.file, e.entry, e.pixel ? "ps_2_0" : "vs_2_0",
                                                0);
        }

        m_Props = std::make_unique<CPropLibrary>();
        CPropMesh* rock = m_Props->GetMesh(&m_Manager, u"Rock.tarvikprop");
        CPropMesh* crystal = m_Props->GetMesh(&m_Manager, u"Crystal.tarvikprop");
        m_Props->CreateResources(&m_Manager);
        // Positions spread over -46..46 by -33..33, roughly what the level camera sees. Every
        // third prop is a crystal, which makes 67 crystals and 133 rocks.
        for (int i = 0; i < kProps; ++i) {
            const float x = -46.0f + 92.0f * Scatter(i, 11);
            const float y = -33.0f + 66.0f * Scatter(i, 12);
            m_PropQueue.Add(new CPropInstance(i % 3 == 0 ? crystal : rock, CVector3(x, y, -1.0f), float(i) * 0.7f));
        }
        m_PropQueue.SetManager(&m_Manager);
        // Sorting once is enough, since the set of props does not change after Load.
        m_PropQueue.Sort();

        // It needs the device for building the pool and textures 0 and 1 for the chunks, so it
        // comes after both.
        BuildLevelMeshes();
        m_ShapeQueue.SetManager(&m_Manager);

        m_Batch = std::make_unique<CDynamicVertexBuffer<TexturedVertex>>(D3DPT_TRIANGLELIST, 64, 4);
        m_Batch->Init(device);

        // As the game makes it: one 32 x 32 cell centred on the position, clamped to the screen.
        m_Cursor = std::make_unique<PlacedCursor>();
        // The cursor is given the address of m_Mouse, a member declared before m_Cursor and so
        // destroyed after it.
        m_Cursor->InitAsGame(&m_Manager, &m_Mouse);
        m_Cursor->Place(kCursorX, kCursorY);
        m_Health = std::make_unique<CSprite>();
        m_Health->Init(&m_Manager, CVector2(1, 1), CVector2(48, 48), CVector2(0, 0), CPoint2i(1, 1));

        D3DXCreateFontW(device, 30, 0, FW_BOLD, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, u"Font.ttf", &m_Font);

        // The season scheme's pixel constants and light.
        const float light[4] = { -0.4364f, 0.4364f, -0.7878f, 0 }; // towards the light: up left, in front
        // Set once, because Draw's own constant uploads stay clear of vertex register 9 and pixel
        // registers 10 and 11. Anything new that writes those registers during a frame would
        // change the level's lighting from then on.
        const float ambient[4] = { 0.35f, 0.38f, 0.45f, 0 };
        const float diffuse[4] = { 0.95f, 0.85f, 0.7f, 0 };
        device->SetVertexShaderConstantF(9, light, 1);
        device->SetPixelShaderConstantF(10, ambient, 1);
        device->SetPixelShaderConstantF(11, diffuse, 1);
    }

    CD3DManager& Manager() { return m_Manager; }

    // One frame, up to (not including) Present.
    void Draw(float time)
    {
        IDirect3DDevice9* device = m_Manager.GetDevice();
        // Everything that moves is computed from `time` alone, so the same time asks for the same
        // picture. The camera sways by at most 4 units in x and 2 in y; at time 0 it stands at (0,
        // 2).
        const CVector2 camera(4.0f * std::sin(time * 0.5f), 2.0f * std::cos(time * 0.3f));
        D3DXMATRIX identity, view, projection;
        D3DXMatrixIdentity(&identity);

        // 1. Scene start.
        device->BeginScene();
        // Only the depth is cleared, as the backdrop then covers the whole screen with opaque
        // colour.
        m_Manager.ClearZ(1.0f);
        // With culling off, both sides of the wall strips and lumps are drawn, whatever their
        // winding.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The backdrop leaves the cleared depth untouched, so the level drawn after it is tested
        // against 1.0.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        for (DWORD s = 0; s < 2; ++s) {
            device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
            device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
            device->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_ANISOTROPIC);
            device->SetSamplerState(s, D3DSAMP_MAXANISOTROPY, 4);
        }
        device->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_GAUSSIANQUAD);
        device->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_GAUSSIANQUAD);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);

        // 2. Backdrop.
        LookAt(view, D3DXVECTOR3 { 0, 0, -1 }, D3DXVECTOR3 { 0, 0, 0 }, D3DXVECTOR3 { 0, 1, 0 });
        // The backdrop's vertex shader places its quad without reading these transforms, so they
        // have no influence on where it lands.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1, 0, 1000);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // Maps the camera onto the level's extent of -50..50 and 40..-40 as 0..1, with y turned to
        // run downwards like texture coordinates. A camera at (0, 2) gives (0.5, 0.475).
        const float place[4] = { (camera.x + 50) / 100, (camera.y - 40) / -80, 0, 0 };
        // The drifts run from 0 to -1 and start over. The jump back is exactly one texture width
        // or height, so it does not show with wrap addressing. At time 3 the x drift is -0.75.
        const float drift1[4] = { std::fmod(time, 4.0f) / -4.0f, std::fmod(time, 6.0f) / -6.0f, 0, 0 };
        const float drift2[4] = { std::fmod(time, 34.0f) / -34.0f, 0, 0, 0 };
        device->SetVertexShaderConstantF(0, place, 1);
        device->SetVertexShaderConstantF(1, drift1, 1);
        device->SetVertexShaderConstantF(2, drift2, 1);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        // Textures 2, 3 and 4 go to samplers 0, 1 and 2, matching Layer1 to Layer3 in the shader.
        for (DWORD s = 0; s < 3; ++s)
            device->SetTexture(s, m_Textures[2 + s]->GetTexture());
        device->SetVertexShader(m_Shaders[2]->GetVertexShader());
        device->SetPixelShader(m_Shaders[3]->GetPixelShader());
        m_BackdropQuad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        // These factors serve the flies in step 5. They have to be set in each frame because the
        // glow leaves both at ONE.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

        // 3. Level camera.
        LookAt(view, D3DXVECTOR3 { camera.x, camera.y, -60 }, D3DXVECTOR3 { camera.x, camera.y, 0 },
               D3DXVECTOR3 { 0, 10, 0 });
        // At 60 units from the eye, where the block faces lie, half the visible height is 60 *
        // tan(31.5 degrees), about 36.8, and half the width about 49. That is nearly the whole
        // level.
        D3DXMatrixPerspectiveFovLH(&projection, 0.35f * 3.14159265f, 4.0f / 3.0f, 1, 200);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        const D3DXMATRIX viewProjection = view * projection;
        // The matrices go up row by row, untransposed. The shader's default packing reads each
        // register as a column, so its mul(matrix, vector) equals Direct3D's row vector times
        // matrix, and view * projection is the right order. This overwrites the backdrop's
        // constants in c0 to c2, so it has to follow that draw.
        device->SetVertexShaderConstantF(0, &identity.m[0][0], 4);
        device->SetVertexShaderConstantF(4, &viewProjection.m[0][0], 4);
        // The main shader reads just x and y of this, for the fog, so the z value has no effect.
        const float eye[4] = { camera.x, camera.y, -40, 0 };
        device->SetVertexShaderConstantF(8, eye, 1);

        // 4. Level pass: the shape meshes, then the props.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        // Depth writing lets blocks and props hide one another, whatever order the queues draw
        // them in.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetTexture(0, m_Textures[0]->GetTexture());
        device->SetTexture(1, m_Textures[1]->GetTexture());
        device->SetVertexShader(m_Shaders[0]->GetVertexShader());
        device->SetPixelShader(m_Shaders[1]->GetPixelShader());
        // One declaration serves both queues because blocks and props share the 56-byte vertex:
        // position, three directions and a texture coordinate, 14 floats in all.
        device->SetVertexDeclaration(m_Props->VertexDeclaration().GetVertexDeclaration());
        m_ShapeQueue.Draw();
        m_PropQueue.Draw();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        // The flies use a vertex format code (SetFVF) and the fixed pipeline, so the shaders and
        // the declaration are taken off first.
        device->SetVertexDeclaration(nullptr);
        device->SetTexture(0, nullptr);

        // 5. Flies: textured triangles through the level's batch.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetTexture(0, m_Textures[5]->GetTexture());
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // A fly's texture coordinates reach from -0.5 to 1.5. Border addressing gives the border
        // colour outside the picture, where wrapping would show parts of further flies.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
        // All the state the flies need is set before the loop, so it holds for whichever call on
        // the batch issues a draw.
        device->SetStreamSource(0, m_Batch->GetBuffer(), 0, sizeof(TexturedVertex));
        for (int i = 0; i < kFlies; ++i) {
            // Each fly circles its own spot with radius 0.6. The rate depends on i % 7 and the
            // start on i, so they do not move in step: fly 8 has the phase 1.1 * time + 8.
            const float phase = time * (1.0f + float(i % 7) * 0.1f) + float(i);
            const float x = -48.0f + 96.0f * Scatter(i, 21) + 0.6f * std::sin(phase);
            const float y = -34.0f + 68.0f * Scatter(i, 22) + 0.6f * std::cos(phase);
            TexturedVertex* v = m_Batch->Reserve(3);
            v[0] = TexturedVertex(x - 0.7f, y + 0.7f, -1.5f, -0.5f, -0.5f);
            v[1] = TexturedVertex(x + 1.3f, y + 0.7f, -1.5f, 1.5f, -0.5f);
            v[2] = TexturedVertex(x - 0.7f, y - 1.3f, -1.5f, -0.5f, 1.5f);
        }
        // Whatever is still waiting in the batch must be drawn before blending is switched off
        // below.
        m_Batch->Flush();
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);

        // 6. Glow through the two targets.
        DrawGlow(view, projection, identity);

        // 7. Cursor and health icons in screen pixels.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // This also prepares the next frame: its backdrop and stone tiles need wrapping, and Draw
        // sets no address mode ahead of step 5.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        LookAt(view, D3DXVECTOR3 { 0, 0, -192 }, D3DXVECTOR3 { 0, 0, 0 }, D3DXVECTOR3 { 0, 1, 0 });
        // One unit is one pixel, with the origin at the top left and y downwards, because bottom
        // (768) is passed before top (0). The eye sits on the axis, so x and y pass through the
        // view unchanged, and a sprite at z 0 gets the depth 192 / 1000.
        D3DXMatrixOrthoOffCenterLH(&projection, 0, 1024, 768, 0, 0, 1000);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetTexture(0, m_Textures[6]->GetTexture());
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_Cursor->Draw(&m_Manager);
        D3DXMATRIX world;
        device->SetTexture(0, m_Textures[7]->GetTexture());
        for (int i = 0; i < 4; ++i) {
            // The icons stand at x 0, 50, 100 and 150. The last translation stays in the device
            // until the next frame sets the world matrix back to identity.
            D3DXMatrixTranslation(&world, 50.0f * float(i), 0, 0);
            device->SetTransform(D3DTS_WORLD, &world);
            m_Health->DrawCell(&m_Manager, 0, 0);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

        // 8. Texts, each with its shadow.
        struct Line {
            const char16_t* text;
            DWORD format;
            RECT shadow, rect;
        };
        // The shadow rectangles start lower and further right. For a centred line the left edge
        // differs by 2 but the right edge is shared, so its centre moves by 1 pixel (512.5 against
        // 511.5) while the top moves by 2.
        const Line lines[kTextLines / 2] = {
            { u"37", 0, { 11, 51, 1014, 101 }, { 10, 50, 1014, 101 } },
            { u"Hold the left button to fire a wire", DT_CENTER, { 11, 301, 1014, 501 }, { 9, 299, 1014, 501 } },
            { u"Press space to pull yourself up", DT_CENTER, { 11, 351, 1014, 501 }, { 9, 349, 1014, 501 } },
            { u"Quicksave!", DT_CENTER, { 11, 601, 1014, 681 }, { 9, 599, 1014, 681 } },
            { u"\u00AB Exit \u00BB", DT_CENTER, { 11, 651, 1014, 731 }, { 9, 649, 1014, 731 } },
        };
        for (const Line& line : lines) {
            // Copies, because DrawTextW takes a pointer to a writable rectangle and the table is
            // const. The shadow goes first so the coloured text covers it.
            RECT shadow = line.shadow, rect = line.rect;
            m_Font->DrawTextW(nullptr, line.text, -1, &shadow, line.format, 0xFF000000);
            m_Font->DrawTextW(nullptr, line.text, -1, &rect, line.format, 0xFFCFCF40);
        }
        device->EndScene();
    }

private:
    // The vectors come by value so callers can pass temporaries, whose addresses
    // D3DXMatrixLookAtLH then needs.
    static void LookAt(D3DXMATRIX& view, D3DXVECTOR3 eye, D3DXVECTOR3 at, D3DXVECTOR3 up)
    {
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    }

    // Adds a blurred copy of the bright areas to the picture: back buffer to A at half size,
    // bright parts of A to B, horizontal blur of B to A, vertical blur of A to B, then B over the
    // back buffer. It is called with Draw's scene open and returns with a new one open, which Draw
    // ends. It overwrites `view` and `projection`.
    void DrawGlow(D3DXMATRIX& view, D3DXMATRIX& projection, const D3DXMATRIX& identity)
    {
        IDirect3DDevice9* device = m_Manager.GetDevice();
        const float o = 0.005f;
        const float glow[4] = { 2, 1, 1, 0 };
        device->SetPixelShaderConstantF(4, glow, 1);
        // Blur samples that fall off the sides should bring in the border colour, not the opposite
        // edge of the picture.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* a = nullptr;
        IDirect3DSurface9* b = nullptr;
        // This call and each GetSurfaceLevel add a reference, which is why all three surfaces are
        // released at the end.
        device->GetRenderTarget(0, &backBuffer);
        m_BlurA.GetTexture()->GetSurfaceLevel(0, &a);
        m_BlurB.GetTexture()->GetSurfaceLevel(0, &b);
        device->SetRenderTarget(0, a);
        // The viewport is still the full target here, so the rows below 384 become black too.
        // Samples just beneath the picture then add no light.
        m_Manager.ClearTarget(0);
        const RECT half { 0, 0, 512, 384 };
        // 1024 x 768 to 512 x 384 is exactly half in both directions.
        device->StretchRect(backBuffer, nullptr, a, &half, D3DTEXF_NONE);
        LookAt(view, D3DXVECTOR3 { 0, 0, -1 }, D3DXVECTOR3 { 0, 0, 0 }, D3DXVECTOR3 { 0, 1, 0 });
        // With the near distance at 0, depth comes out as 1 for the whole quad. The 90 degree
        // angle seen from distance 1 spans -1..1, so the quad fills the target. This matters for
        // the last draw, which has no shader; the blur shaders place their quads themselves.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1, 0, 1000);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetTexture(0, m_BlurA.GetTexture());
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        // The depth buffer still holds the level, which would block parts of the quads. Draw turns
        // the test on again for the sprites.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetVertexShader(m_Shaders[4]->GetVertexShader());
        device->SetPixelShader(m_Shaders[5]->GetPixelShader());
        device->EndScene();

        // SetRenderTarget resets the viewport to the whole target, so this one has to be set again
        // after each change of target.
        const D3DVIEWPORT9 viewport { 0, 0, 512, 384, 0, 1 };
        device->SetRenderTarget(0, b);
        device->BeginScene();
        device->SetViewport(&viewport);
        m_BlurQuad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
        device->EndScene();

        // One blur direction: two draws of `source`, shifted by plus and minus (dx, dy) and halved
        // by the shader. The first replaces and the second adds, so values of 0.4 and 0.2 at the
        // two samples give 0.3. `source` must not be the texture behind `target`.
        auto pass = [&](IDirect3DSurface9* target, CTexture& source, float dx, float dy) {
            device->SetRenderTarget(0, target);
            device->BeginScene();
            device->SetVertexShader(m_Shaders[6]->GetVertexShader());
            device->SetPixelShader(m_Shaders[7]->GetPixelShader());
            device->SetViewport(&viewport);
            device->SetTexture(0, source.GetTexture());
            m_Manager.ClearTarget(0);
            const float minus[4] = { -dx, -dy, 0, 0 }, plus[4] = { dx, dy, 0, 0 };
            device->SetVertexShaderConstantF(0, minus, 1);
            m_BlurQuad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
            // These factors are left in place on purpose: the final draw onto the back buffer
            // relies on them to add the glow.
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            device->SetVertexShaderConstantF(0, plus, 1);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            m_BlurQuad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            device->EndScene();
        };
        // Horizontal first, into A, then vertical, into B, which is the texture used below. An
        // offset of 0.005 is 2.56 texels of 512.
        pass(a, m_BlurB, o, 0);
        pass(b, m_BlurA, 0, o);

        // Going back to the back buffer also restores the full 1024 x 768 viewport, so the 512 x
        // 384 picture is stretched over the screen.
        device->SetRenderTarget(0, backBuffer);
        device->BeginScene();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetTexture(0, m_BlurB.GetTexture());
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_BlurQuad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        b->Release();
        a->Release();
        backBuffer->Release();
    }

    // Blocks of the level: a front face (indexed) and a wall strip around it, 56-byte vertices, with
    // the backdrop and blur quads (20-byte vertices) in the same pool.
    void BuildLevelMeshes()
    {
        // Pieces are added and filled first, then Build is called once, and the chunks that draw
        // them are made last. Vertices and indices therefore have to be written before Build.
        m_Pool = std::make_unique<CManagedStaticMesh>(1024, 0);
        // Needs x0 < x1 and y0 < y1, with y upwards: the wall code divides by the length of each
        // side, so a block without width or height would divide by zero.
        struct Block {
            float x0, y0, x1, y1;
        };
        const Block blocks[] = { { -50, -40, 50, -26 }, { -40, -8, -12, -3 }, { 6, 4, 30, 9 },   { -30, 14, -4, 18 },
                                 { 14, 22, 44, 27 },    { -48, 26, -36, 40 }, { 36, -20, 50, 0 }, { -8, -22, 8, -16 } };
        // One texture repeat per 10 units. The minus sign makes v fall as y rises, so the picture
        // stands upright; x = -50 gives u = 5.
        const float s = -0.1f;
        struct Pending {
            StaticMeshHandle* face;
            StaticMeshHandle* walls;
        };
        std::vector<Pending> pending;
        for (const Block& b : blocks) {
            StaticMeshHandle* face = m_Pool->Add(56, 4, 6);
            auto* v = reinterpret_cast<NormalMappedVertex*>(face->VertexPointer());
            // Clockwise from the top left as the camera sees it. The face's normal is -z, towards
            // the camera.
            const float corners[4][2] = { { b.x0, b.y1 }, { b.x1, b.y1 }, { b.x1, b.y0 }, { b.x0, b.y0 } };
            for (int i = 0; i < 4; ++i)
                v[i] = NormalMappedVertex(corners[i][0], corners[i][1], 0, 0, 0, -1, 0, 1, 0, 1, 0, 0, corners[i][0] * s,
                                          corners[i][1] * s);
            // Indices are 32-bit and count from this piece's own first vertex, 0.
            const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
            std::memcpy(face->IndexPointer(), indices, sizeof indices);
            // The walls: around the outline, from the face (z 0) into the level (z 5).
            StaticMeshHandle* walls = m_Pool->Add(56, 10, 0);
            auto* w = reinterpret_cast<NormalMappedVertex*>(walls->VertexPointer());
            // The first corner is repeated at the end so the strip closes. It needs its own
            // vertices there because its texture coordinate differs from the one at the start.
            const float outline[5][2] = { { b.x0, b.y1 }, { b.x1, b.y1 }, { b.x1, b.y0 }, { b.x0, b.y0 }, { b.x0, b.y1 } };
            float along = 0;
            for (int i = 0; i < 5; ++i) {
                // The fifth point has no side after it and reuses the direction of the fourth
                // side; without that its length would be zero.
                const int j = i < 4 ? i : 3;
                const float dx = outline[j + 1 < 5 ? j + 1 : j][0] - outline[j][0];
                const float dy = outline[j + 1 < 5 ? j + 1 : j][1] - outline[j][1];
                const float length = std::sqrt(dx * dx + dy * dy);
                const float nx = dy / length, ny = -dx / length;
                // u follows the distance walked round the outline, so the stone runs on across the
                // corners. For the block from (6, 4) to (30, 9), `along` is 0, 24, 29, 53 and 58.
                w[2 * i] = NormalMappedVertex(outline[i][0], outline[i][1], 0, nx, ny, 0, 0, 0, 1, dx / length, dy / length, 0,
                                              along * s, s);
                w[2 * i + 1] = NormalMappedVertex(outline[i][0], outline[i][1], 5, nx, ny, 0, 0, 0, 1, dx / length,
                                                  dy / length, 0, along * s, 5 * s);
                if (i < 4)
                    along += length;
            }
            pending.push_back({ face, walls });
        }
        m_BackdropQuad = m_Pool->Add(20, 4, 0);
        // Four corners in fan order, already in clip space, with the whole texture across them.
        const TexturedVertex backdrop[4] = { { -1, 1, 0, 0, 0 }, { 1, 1, 0, 1, 0 }, { 1, -1, 0, 1, 1 }, { -1, -1, 0, 0, 1 } };
        std::memcpy(m_BackdropQuad->VertexPointer(), backdrop, sizeof backdrop);
        m_BlurQuad = m_Pool->Add(20, 4, 0);
        // v stops at 0.75 because the picture fills just 384 of the target's 512 rows.
        const TexturedVertex blur[4] = { { -1, 1, 0, 0, 0 }, { 1, 1, 0, 1, 0 }, { 1, -1, 0, 1, 0.75f }, { -1, -1, 0, 0, 0.75f } };
        std::memcpy(m_BlurQuad->VertexPointer(), blur, sizeof blur);
        m_Pool->Build(&m_Manager);
        CTexture* albedo = m_Textures[0].get();
        CTexture* normals = m_Textures[1].get();
        for (const Pending& p : pending) {
            // The numbers are triangles, then vertices: two triangles on the face's four corners,
            // and eight from the strip's ten vertices. The chunks hold plain texture pointers, so
            // m_Textures must not be emptied or reloaded while the queue has entries.
            m_ShapeQueue.Add(new CMeshChunk(p.face, true, D3DPT_TRIANGLELIST, 2, 4, albedo, normals));
            m_ShapeQueue.Add(new CMeshChunk(p.walls, false, D3DPT_TRIANGLESTRIP, 8, 10, albedo, normals));
        }
    }

    // Textures, prop files and shader files of the working folder.
    void WriteData()
    {
        const std::string data = (m_Folder / "data").string() + "/";
        std::vector<uint32_t> p(256 * 256);
        // Resizes and refills the shared pixel buffer, calling `colour` row by row from the top.
        // Each picture must therefore be written out before the next fill.
        auto fill = [&](int size, auto&& colour) {
            p.assign(size_t(size) * size_t(size), 0);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    p[size_t(y) * size_t(size) + size_t(x)] = colour(x, y);
        };
        fill(256, [](int x, int y) {
            const float n = Noise(x, y, 256, 1), m = Noise(x, y, 256, 2);
            // Cracks follow the narrow band where the third noise lies within 0.02 of 0.5; texels
            // there are darkened to 55 percent.
            const float crack = std::fabs(Noise(x, y, 256, 3) - 0.5f) < 0.02f ? 0.55f : 1.0f;
            return Argb((0.45f + 0.35f * n) * crack, (0.42f + 0.3f * n) * crack, (0.36f + 0.25f * m) * crack);
        });
        WritePng(data + "StoneAlbedo.png", 256, 256, p, false);
        // Uses the same noise and seed as the first colour noise above, so relief and shading line
        // up. The slope comes from the right and lower neighbours, with % 256 taking the opposite
        // edge at the border so the tile repeats without a seam.
        fill(256, [](int x, int y) {
            const float h = Noise(x, y, 256, 1);
            const float hx = Noise((x + 1) % 256, y, 256, 1) - h, hy = Noise(x, (y + 1) % 256, 256, 1) - h;
            float nx = -hx * 12, ny = -hy * 12, nz = 1;
            const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Packs -1..1 into 0..1, which the main shader undoes with * 2 - 1. A flat texel
            // becomes (0.5, 0.5, 1).
            return Argb(nx / l * 0.5f + 0.5f, ny / l * 0.5f + 0.5f, nz / l * 0.5f + 0.5f);
        });
        WritePng(data + "StonesNormal.png", 256, 256, p, false);
        fill(128, [](int x, int y) {
            const float n = Noise(x, y, 128, 7);
            return Argb(0.55f + 0.3f * n, 0.35f + 0.2f * n, 0.25f + 0.1f * n);
        });
        WritePng(data + "RockAlbedo.png", 128, 128, p, false);
        fill(128, [](int x, int y) {
            const float n = Noise(x, y, 128, 8);
            return Argb(0.3f + 0.4f * n, 0.7f + 0.3f * n, 0.9f);
        });
        WritePng(data + "CrystalAlbedo.png", 128, 128, p, false);
        fill(256, [](int x, int y) {
            const float t = float(y) / 255.0f, n = Noise(x, y, 256, 31);
            return Argb(0.25f + 0.3f * t + 0.05f * n, 0.35f + 0.25f * t, 0.6f - 0.2f * t);
        });
        WritePng(data + "Back1.png", 256, 256, p, false);
        fill(256, [](int x, int y) {
            // The sine makes two whole waves over 256 texels, so the ridge meets itself where the
            // layer repeats. Rows beneath it are opaque and the rest is transparent, letting the
            // first layer show.
            const float hill = 150 + 40 * std::sin(float(x) * 6.2831853f / 256.0f * 2) + 20 * Noise(x, 0, 256, 32);
            const float a = float(y) > hill ? 1.0f : 0.0f;
            return Argb(0.2f, 0.35f + 0.1f * Noise(x, y, 256, 33), 0.3f, a);
        });
        WritePng(data + "Back2.png", 256, 256, p);
        fill(256, [](int x, int y) {
            const float n = Noise(x, y, 256, 34);
            // Alpha starts at zero at the threshold and grows from there, which gives soft edges:
            // a noise of 0.82 gives 0.3.
            return Argb(1, 1, 1, n > 0.62f ? (n - 0.62f) * 1.5f : 0.0f);
        });
        WritePng(data + "Back3.png", 256, 256, p);
        fill(32, [](int x, int y) {
            // The centre lies between the middle texels at 15.5. Alpha falls with the square of
            // the distance, 0.3 at half the radius, and is 0 from the radius outwards.
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, r = std::sqrt(dx * dx + dy * dy) / 16.0f;
            return Argb(1.0f, 0.95f, 0.5f, r < 1 ? (1 - r) * (1 - r) * 1.2f : 0.0f);
        });
        WritePng(data + "Fly.png", 32, 32, p);
        // An arrow with a black edge; its top-left texel is opaque white.
        fill(32, [](int x, int y) {
            const bool inside = x <= y && x + y / 2 < 24 && y < 28;
            const bool edge = inside && (x == 0 || x == y || x + y / 2 >= 22 || y >= 26);
            // This has to be tested first, since the corner also meets the edge condition and
            // would come out black.
            if (x == 0 && y == 0)
                return 0xFFFFFFFFu;
            // Outside the arrow the texels are transparent but white, so filtering at the outline
            // does not mix in black.
            return inside ? (edge ? 0xFF000000u : 0xFFFFFFFFu) : 0x00FFFFFFu;
        });
        WritePng(data + "cursor.png", 32, 32, p);
        fill(64, [](int x, int y) {
            const float fx = (float(x) - 31.5f) / 28.0f, fy = (31.5f - float(y)) / 28.0f;
            // The curve (x^2 + y^2 - 0.6)^3 - x^2 * y^3 is negative inside the heart. fy is
            // flipped because rows run downwards and the lobes belong at the top.
            const float q = fx * fx + fy * fy - 0.6f;
            const bool heart = q * q * q - fx * fx * fy * fy * fy < 0;
            return heart ? Argb(0.9f, 0.1f + 0.2f * (1 - fy), 0.15f) : 0u;
        });
        WritePng(data + "health.png", 64, 64, p);

        // Each side gives two triangles with their own vertices: the rock has 14 triangles and 42
        // vertices, the crystal 10 and 30.
        WriteProp(data + "Rock.tarvikprop", "A rock", "RockAlbedo.png", Lump(1.4f, 0.9f, 7));
        WriteProp(data + "Crystal.tarvikprop", "A crystal", "CrystalAlbedo.png", Lump(0.8f, 2.2f, 5));

        // Each stream is a temporary that flushes and closes at the end of its statement, so the
        // shader files are complete before Load reads them.
        std::ofstream(m_Folder / "MainShader.txt") << kMainShader;
        std::ofstream(m_Folder / "BackdropShader.txt") << kBackdropShader;
        std::ofstream(m_Folder / "BlurShader.txt") << kBlurShader;
    }

    // A flat-shaded lump: a ring of `sides` points between two tips, every triangle with its own vertices.
    static std::vector<NormalMappedVertex> Lump(float radius, float height, int sides)
    {
        // Needs at least three sides, and a radius and height above zero, as a triangle without
        // area would divide by zero below.
        std::vector<NormalMappedVertex> v;
        auto add = [&](const CVector3& a, const CVector3& b, const CVector3& c) {
            // The normal is the cross product of the two edges, so the order a, b, c decides which
            // way the triangle faces.
            const CVector3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
            CVector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            n = CVector3(n.x / l, n.y / l, n.z / l);
            const float el = std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
            // The tangent runs along the first edge and bt is the cross product of normal and
            // tangent. They are stored as normal, bt, t, the order in which the main shader reads
            // NORMAL0 to NORMAL2.
            const CVector3 t(e1.x / el, e1.y / el, e1.z / el);
            const CVector3 bt(n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x);
            // Texture coordinates are a flat projection along z, so neighbouring triangles
            // continue the same picture although they share no vertices.
            for (const CVector3* p : { &a, &b, &c })
                v.emplace_back(p->x, p->y, p->z, n.x, n.y, n.z, bt.x, bt.y, bt.z, t.x, t.y, t.z, p->x * 0.4f + 0.5f,
                               p->y * 0.4f + 0.5f);
        };
        const CVector3 top(0, height * 0.5f, -0.8f), bottom(0, -height * 0.5f, -0.3f);
        for (int i = 0; i < sides; ++i) {
            // At the last side, i + 1 equals `sides` and the angle is a full turn, which brings
            // the ring back to its first point.
            const float a0 = 6.2831853f * float(i) / float(sides), a1 = 6.2831853f * float(i + 1) / float(sides);
            const CVector3 p0(radius * std::cos(a0), 0.2f * std::sin(a0 * 3), radius * std::sin(a0) - 0.5f);
            const CVector3 p1(radius * std::cos(a1), 0.2f * std::sin(a1 * 3), radius * std::sin(a1) - 0.5f);
            // The two ring points swap places between the upper and lower triangle, so both
            // normals point away from the lump.
            add(top, p1, p0);
            add(bottom, p0, p1);
        }
        return v;
    }

    static void WriteProp(const std::string& path, const char* text, const char* albedo,
                          const std::vector<NormalMappedVertex>& vertices)
    {
        // Binary mode keeps the written \r\n and the raw numbers unchanged. The layout is three
        // text lines, a zero byte, the vertex and triangle counts, the vertices, then 32-bit
        // indices, with numbers in the machine's own byte order.
        std::ofstream out(path, std::ios::binary);
        out << text << "\r\n" << albedo << "\r\n" << "StonesNormal.png" << "\r\n";
        out.put('\0');
        // The vertex count must be a multiple of three. No vertex is shared, so the indices simply
        // count 0, 1, 2 and on; the rock stores 42, 14, 2352 bytes of vertices and 42 indices.
        const int32_t v = int32_t(vertices.size()), t = v / 3;
        out.write(reinterpret_cast<const char*>(&v), 4);
        out.write(reinterpret_cast<const char*>(&t), 4);
        out.write(reinterpret_cast<const char*>(vertices.data()), std::streamsize(vertices.size() * 56));
        for (int32_t i = 0; i < 3 * t; ++i)
            out.write(reinterpret_cast<const char*>(&i), 4);
    }

    std::filesystem::path m_Folder;
    std::filesystem::path m_Previous;
    // Declared before the resources made on its device, so it is also destroyed after them.
    CD3DManager m_Manager;
    std::vector<std::unique_ptr<CTexture>> m_Textures; // stone, normals, backdrop x3, fly, cursor, health
    std::vector<std::unique_ptr<CShaderHandle>> m_Shaders; // main, backdrop, blur 1, blur 2: VS then PS
    CTexture m_BlurA, m_BlurB;
    std::unique_ptr<CPropLibrary> m_Props;
    std::unique_ptr<CManagedStaticMesh> m_Pool;
    // Both quads come from m_Pool and are null until Load has built it; Draw uses them unchecked,
    // so Load must come first.
    StaticMeshHandle* m_BackdropQuad = nullptr;
    StaticMeshHandle* m_BlurQuad = nullptr;
    CRenderQueue m_ShapeQueue, m_PropQueue;
    std::unique_ptr<CDynamicVertexBuffer<TexturedVertex>> m_Batch;
    MouseState m_Mouse {};
    std::unique_ptr<PlacedCursor> m_Cursor;
    std::unique_ptr<CSprite> m_Health;
    ID3DXFont* m_Font = nullptr;
};

} // namespace playframe
