// HLSL shaders compiled to the container and run by the OpenGL backend.
#include "GLTestSupport.h"

#include "host/graphics/D3DX9.h"
#include "host/graphics/gl/GLInternal.h"
#include "host/graphics/ShaderContainer.h"

using namespace gltest;

namespace {

// Compiles one entry point and returns the container as 32-bit words, the form the device's Create
// calls and ParseShaderContainer take. Errors are reported with EXPECT rather than ASSERT, because
// a function that returns a value can't use ASSERT. A failed compile therefore marks the test
// failed and returns an empty vector, and the caller goes on.
std::vector<uint32_t> Compile(const char* source, const char* entry, const char* profile)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, entry, profile, 0, &code,
                                         &errors, nullptr);
    // The text is copied into a string before the buffer is released, because the pointer belongs
    // to the buffer. No buffer counts as no messages.
    std::string messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors)
        errors->Release();
    EXPECT_EQ(hr, S_OK) << messages;
    // Any message fails the test, so a source that compiles with a warning is not accepted either.
    EXPECT_EQ(messages, "");
    std::vector<uint32_t> words;
    if (code) {
        // The size comes in bytes and is divided by 4 to give words. The copy is needed because
        // the code buffer is released two lines further on.
        words.resize(code->GetBufferSize() / 4);
        std::memcpy(words.data(), code->GetBufferPointer(), words.size() * 4);
        code->Release();
    }
    return words;
}

// The matrix registers hold the rows of a row-vector matrix; the offset and tint are single registers.
// The vertex stage writes a float4 texture coordinate that the pixel stage reads as a float2.
const char* const kVertexSource = R"(
float4x4 World : register(c0);
float4 Offset : register(c4);
struct VSOut { float4 pos : POSITION; float4 uv : TEXCOORD0; };
VSOut VertexShader(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(World, float4(pos, 1)) + Offset;
    o.uv = float4(uv, 0, 1);
    return o;
}
)";

// The registers are c2 and s1 rather than the first ones, so a backend that ignored the explicit
// numbers would sample the wrong stage or tint with the wrong constant.
const char* const kPixelSource = R"(
float4 Tint : register(c2);
sampler2D Albedo : register(s1);
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Albedo, uv) * Tint;
}
)";

// A pixel stage behind fixed-function vertex processing, as the opening's: texture coordinates and the
// lit colour (white) come from the fixed-function stage.
const char* const kIntroPixelSource = R"(
float4 Colour : register(c0);
float4 Fade : register(c1);
sampler2D Target : register(s0);
float4 PixelShader(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR
{
    return float4(tex2D(Target, uv).rgb * Colour.rgb * col.rgb * Fade.y, 1);
}
)";

// Registers left to the compiler: unread globals take none, the two constants c0 and c1, the two
// samplers s0 and s1.
const char* const kUnnumberedPixelSource = R"(
float4 Unused;
float4x4 UnusedMatrix;
float4 Weight;
sampler2D First;
sampler2D NeverRead;
float4 Half;
sampler2D Second;
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(First, uv) * Weight + tex2D(Second, uv) * Half;
}
)";

// A colour beyond 0..1 out of the vertex stage reaches the pixel stage clamped.
const char* const kBrightVertexSource = R"(
float4x4 ViewProjection : register(c4);
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; };
VSOut VertexShader(float3 pos : POSITION)
{
    VSOut o;
    o.pos = mul(ViewProjection, float4(pos, 1));
    o.col = float4(2, -1, 0.5, 1);
    return o;
}
)";

const char* const kHalfColourPixelSource = R"(
float4 PixelShader(float4 col : COLOR0) : COLOR
{
    return float4(col.rgb * 0.5 + 0.25, 1);
}
)";

// The pixel's own column and row.
const char* const kPixelPositionSource = R"(
float4 PixelShader(float2 pixel : VPOS) : COLOR
{
    return float4((pixel - 100) / 255, 0, 1);
}
)";

// Inputs by semantic from a 56-byte vertex: the second direction (NORMAL1) becomes the colour.
const char* const kDeclarationVertexSource = R"(
float4x4 ViewProjection : register(c4);
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; };
VSOut VertexShader(float3 pos : POSITION, float3 normal : NORMAL0, float3 first : NORMAL1, float3 second : NORMAL2,
                   float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(ViewProjection, float4(pos, 1));
    o.col = float4(first, 1);
    return o;
}
)";

// Passes the interpolated colour through unchanged, so a pixel in the frame shows directly which
// vertex input the vertex stage picked.
const char* const kColourPixelSource = R"(
float4 PixelShader(float4 col : COLOR0) : COLOR
{
    return col;
}
)";

// Adds shader creation from source to the device fixture. The two helpers fix the entry names, so
// a vertex source must define VertexShader and a pixel source PixelShader.
class Shaders : public DeviceTest {
protected:
    // The caller owns the returned reference and must release it. On failure the pointer stays
    // null after the EXPECT, which is why the tests assert on it before drawing.
    IDirect3DVertexShader9* VertexShaderFrom(const char* source)
    {
        const auto code = Compile(source, "VertexShader", "vs_2_0");
        IDirect3DVertexShader9* shader = nullptr;
        // The code vector dies when this helper returns, so the shader may not depend on that
        // memory after creation.
        EXPECT_EQ(m_Device->CreateVertexShader(code.data(), &shader), D3D_OK);
        return shader;
    }
    IDirect3DPixelShader9* PixelShaderFrom(const char* source)
    {
        const auto code = Compile(source, "PixelShader", "ps_2_0");
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(m_Device->CreatePixelShader(code.data(), &shader), D3D_OK);
        return shader;
    }
};

// Draws one quad through a vertex and pixel shader pair, then draws fixed-function, then draws the
// pair again without setting the constants a second time. The same pixel checks must hold both
// times.
TEST_P(Shaders, PairWithVertexAndPixelConstants)
{
    IDirect3DVertexShader9* vs = VertexShaderFrom(kVertexSource);
    IDirect3DPixelShader9* ps = PixelShaderFrom(kPixelSource);
    ASSERT_TRUE(vs && ps);
    // Two texels of different colour, so the left and right halves of the quad can be told apart.
    // The tint halves red only: FF becomes about 7F on the left and 20 becomes 10 on the right.
    IDirect3DTexture9* texture = MakeTexture(2, 1, { 0xFFFF8040, 0xFF20C0FF });
    IDirect3DVertexBuffer9* quad = MakeVertices(std::vector<TexturedVertex> {
        { -1, 1, 0, 0, 0 }, { 1, 1, 0, 1, 0 }, { 1, -1, 0, 1, 1 }, { -1, -1, 0, 0, 1 } });
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);

    // Half size, moved right by a quarter of the screen in the matrix's last row and up by the offset.
    float world[16] = { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1 };
    // The matrix alone gives y from -0.5 to 0.5, and adding 0.25 moves that to -0.25..0.75. The w
    // component must stay 0, or the perspective divide would change the size as well.
    const float offset[4] = { 0, 0.25f, 0, 0 };
    const float tint[4] = { 0.5f, 1, 1, 1 };
    // Goes to pixel register c4, the number the vertex shader uses for Offset. If the two stages
    // shared one register file, these nines would replace the offset and the quad would miss its
    // expected place.
    const float other[4] = { 9, 9, 9, 9 };
    m_Device->SetVertexShaderConstantF(0, world, 4);
    m_Device->SetVertexShaderConstantF(4, offset, 1);
    m_Device->SetPixelShaderConstantF(2, tint, 1);
    m_Device->SetPixelShaderConstantF(4, other, 1); // the pixel file's c4 is not the vertex file's
    // Stage 1, because the pixel shader declares its sampler at s1.
    m_Device->SetTexture(1, texture);
    m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    m_Device->SetStreamSource(0, quad, 0, sizeof(TexturedVertex));
    m_Device->BeginScene();
    m_Device->SetVertexShader(vs);
    m_Device->SetPixelShader(ps);
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);

    // Clip x -0.25..0.75, y -0.25..0.75: pixels x 384..895, y 96..479.
    auto check = [&](const std::vector<uint32_t>& frame) {
        // Column 400 lies 16 pixels into the 512-pixel-wide quad, so u is about 0.03 and the left
        // texel is read. Near is used because half of 255 is 127.5, which may round either way.
        EXPECT_TRUE(Near(At(frame, 400, 200), 0xFF7F8040));
        EXPECT_TRUE(Near(At(frame, 880, 470), 0xFF10C0FF));
        // The four black probes lie a few pixels outside each edge: 380 is left of 384, 900 right
        // of 895, 90 above 96 and 485 below 479. A wrong scale or shift in either direction trips
        // at least one of them.
        EXPECT_EQ(At(frame, 380, 200), 0xFF000000u);
        EXPECT_EQ(At(frame, 900, 200), 0xFF000000u);
        EXPECT_EQ(At(frame, 400, 90), 0xFF000000u);
        EXPECT_EQ(At(frame, 400, 485), 0xFF000000u);
    };
    check(Frame());

    // The register files outlive shader switches and fixed-function draws.
    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    // The fixed-function draw reads its texture from stage 0, while the pixel shader reads stage
    // 1, so the texture is bound to both.
    m_Device->SetTexture(0, texture);
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK); // the whole screen
    EXPECT_TRUE(Near(At(Frame(), 10, 10), 0xFFFF8040));
    // The fixed-function draw covered the whole screen, so without this clear the black probes
    // outside the quad would see its colours in the second check.
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_Device->SetVertexShader(vs);
    m_Device->SetPixelShader(ps);
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    check(Frame());
    m_Device->EndScene();
    float back[4] = {};
    // Reads c4 back after the shader switches. Element 1 is the y offset. A value of 9 here would
    // mean that the pixel constants had landed in the vertex registers.
    m_Device->GetVertexShaderConstantF(4, back, 1);
    EXPECT_EQ(back[1], 0.25f);

    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
    quad->Release();
    texture->Release();
}

// Covers a pixel shader without a vertex shader: only the pixel stage is set, and its texture
// coordinate and colour inputs have to come from the fixed-function side.
TEST_P(Shaders, FixedFunctionVertexStageFeedsAPixelShader)
{
    IDirect3DPixelShader9* ps = PixelShaderFrom(kIntroPixelSource);
    ASSERT_TRUE(ps);
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = MakeTexture(1, 1, { 0xFFFFFFFF });
    IDirect3DVertexBuffer9* quad = MakeVertices(PixelQuad(100, 100, 300, 200));
    const float colour[4] = { 0.30078125f, 0.4609375f, 0.1328125f, 0 };
    // Only the y component is read by the shader. The 0.1 in x would darken the quad to a tenth if
    // the wrong component were used.
    const float fade[4] = { 0.1f, 1, 0, 0 };
    m_Device->SetPixelShaderConstantF(0, colour, 1);
    m_Device->SetPixelShaderConstantF(1, fade, 1);
    m_Device->SetTexture(0, texture);
    m_Device->BeginScene();
    m_Device->SetPixelShader(ps);
    DrawQuad(quad);
    m_Device->EndScene();
    const auto frame = Frame();
    // Each channel is the constant times 255 over a white texture: 0.30078125 gives 76.7 (4D),
    // 0.4609375 gives 117.5 (76) and 0.1328125 gives 33.9 (22).
    EXPECT_TRUE(Near(At(frame, 200, 150), 0xFF4D7622));
    EXPECT_EQ(At(frame, 99, 150), 0xFF000000u);
    m_Device->SetPixelShader(nullptr);
    ps->Release();
    quad->Release();
    texture->Release();
}

// Checks that globals the shader does not read take up no register. Every register and stage that
// should stay unused holds green, so a shifted allocation shows up as green in the result.
TEST_P(Shaders, UnnumberedConstantsAndSamplersTakeTheFirstRegisters)
{
    IDirect3DPixelShader9* ps = PixelShaderFrom(kUnnumberedPixelSource);
    ASSERT_TRUE(ps);
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* red = MakeTexture(1, 1, { 0xFFFF0000 });
    IDirect3DTexture9* blue = MakeTexture(1, 1, { 0xFF0000FF });
    IDirect3DTexture9* green = MakeTexture(1, 1, { 0xFF00FF00 });
    IDirect3DVertexBuffer9* quad = MakeVertices(PixelQuad(100, 100, 300, 200));
    const float weight[4] = { 1, 1, 1, 1 };
    // Alpha is 0 so that the two products add up to an alpha of exactly 1, coming from the first
    // one.
    const float half[4] = { 0.5f, 0.5f, 0.5f, 0 };
    const float wrong[4] = { 0, 1, 0, 0 };
    m_Device->SetPixelShaderConstantF(0, weight, 1);
    m_Device->SetPixelShaderConstantF(1, half, 1);
    // If the unread globals were counted in declaration order, Unused would take c0 and the matrix
    // c1 to c4, so Weight would land in c5 and read this green value.
    for (UINT r = 2; r < 16; ++r)
        m_Device->SetPixelShaderConstantF(r, wrong, 1);
    m_Device->SetTexture(0, red);
    m_Device->SetTexture(1, blue);
    // Stage 2 is where Second would end up if NeverRead took s1.
    m_Device->SetTexture(2, green);
    m_Device->BeginScene();
    m_Device->SetPixelShader(ps);
    DrawQuad(quad);
    m_Device->EndScene();
    // Red times 1 plus blue times 0.5 gives (1, 0, 0.5), which is FF0080.
    EXPECT_TRUE(Near(At(Frame(), 200, 150), 0xFFFF0080)) << std::hex << At(Frame(), 200, 150);
    m_Device->SetPixelShader(nullptr);
    for (DWORD stage = 0; stage < 3; ++stage)
        m_Device->SetTexture(stage, nullptr);
    ps->Release();
    quad->Release();
    red->Release();
    blue->Release();
    green->Release();
}

TEST_P(Shaders, VertexColoursAreClampedBeforeThePixelStage)
{
    IDirect3DVertexShader9* vs = VertexShaderFrom(kBrightVertexSource);
    IDirect3DPixelShader9* ps = PixelShaderFrom(kHalfColourPixelSource);
    ASSERT_TRUE(vs && ps);
    const D3DMATRIX identity = IdentityMatrix();
    // ViewProjection starts at c4 and takes four registers, c4 to c7. The identity leaves the
    // vertices where they are, so they are already clip coordinates and the quad fills the screen;
    // this is why no clear is needed before the probe.
    m_Device->SetVertexShaderConstantF(4, &identity.m[0][0], 4);
    IDirect3DVertexBuffer9* quad = MakeVertices(std::vector<TexturedVertex> {
        { -1, 1, 0, 0, 0 }, { 1, 1, 0, 1, 0 }, { 1, -1, 0, 1, 1 }, { -1, -1, 0, 0, 1 } });
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_Device->BeginScene();
    m_Device->SetVertexShader(vs);
    m_Device->SetPixelShader(ps);
    DrawQuad(quad);
    m_Device->EndScene();
    // (1, 0, 0.5) * 0.5 + 0.25, not (2, -1, 0.5) * 0.5 + 0.25.
    EXPECT_TRUE(Near(At(Frame(), 500, 400), 0xFFBF3F7F)) << std::hex << At(Frame(), 500, 400);
    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
    quad->Release();
}

// The shader turns its pixel position into a colour, so each probe reads back its own coordinates
// minus 100. Column 110 and row 120 give 10 and 20, or 0A and 14 in hex. With rows counted from
// the bottom of a 768-row target, row 120 would read as 647 and green would saturate.
TEST_P(Shaders, PixelPositionInputReadsThePixel)
{
    IDirect3DPixelShader9* ps = PixelShaderFrom(kPixelPositionSource);
    ASSERT_TRUE(ps);
    ScreenSpace();
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DVertexBuffer9* quad = MakeVertices(PixelQuad(100, 100, 300, 300));
    m_Device->BeginScene();
    m_Device->SetPixelShader(ps);
    DrawQuad(quad);
    m_Device->EndScene();
    const auto frame = Frame();
    EXPECT_TRUE(Near(At(frame, 100, 100), 0xFF000000)) << std::hex << At(frame, 100, 100);
    EXPECT_TRUE(Near(At(frame, 110, 120), 0xFF0A1400)) << std::hex << At(frame, 110, 120);
    // The last column inside the quad is 299, as the right edge at 300 is exclusive: 299 - 100 is
    // 199 (C7), and 200 - 100 is 100 (64).
    EXPECT_TRUE(Near(At(frame, 300 - 1, 200), 0xFFC76400)) << std::hex << At(frame, 299, 200);
    m_Device->SetPixelShader(nullptr);
    ps->Release();
    quad->Release();
}

// A 56-byte vertex through a declaration, drawn indexed (32-bit) with a base vertex and a stream offset,
// as the static mesh pool draws one mesh of a group.
TEST_P(Shaders, DeclarationFeedsInputsBySemantic)
{
    IDirect3DVertexShader9* vs = VertexShaderFrom(kDeclarationVertexSource);
    IDirect3DPixelShader9* ps = PixelShaderFrom(kColourPixelSource);
    ASSERT_TRUE(vs && ps);
    // The offsets must match the NormalMapped struct below: four groups of three floats at 0, 12,
    // 24 and 36, then two floats at 48, 56 bytes in all. The three directions share one usage and
    // differ only by usage index, which is what the shader's NORMAL0 to NORMAL2 select.
    const D3DVERTEXELEMENT9 elements[] = {
        { 0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0 },
        { 0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0 },
        { 0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1 },
        { 0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 2 },
        { 0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0 },
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &decl), D3D_OK);

    struct NormalMapped {
        float pos[3], normal[3], first[3], second[3], uv[2];
    };
    // 20 bytes of another group first, then two meshes; the second is drawn.
    std::vector<uint8_t> bytes(20, 0xCD);
    // Appends four vertices as raw bytes, since the buffer starts with 20 bytes that are not a
    // whole vertex. The wanted colour goes into the second direction only. The 9s and 7s in the
    // other two would clamp to white if the wrong one were bound.
    auto add = [&](float x0, float y0, float x1, float y1, float r, float g, float b) {
        const float corners[4][2] = { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } };
        for (const auto& c : corners) {
            NormalMapped v { { c[0], c[1], 0.5f }, { 9, 9, 9 }, { r, g, b }, { 7, 7, 7 }, { 0, 0 } };
            const auto* p = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), p, p + sizeof v);
        }
    };
    add(-1, 1, 0, 0, 1, 0, 0);  // mesh 0: top left, red
    add(0, 0, 1, -1, 0, 0.5f, 1); // mesh 1: bottom right
    IDirect3DVertexBuffer9* vb = MakeVertices(bytes);
    IDirect3DIndexBuffer9* ib = nullptr;
    // Room for 16 indices of 4 bytes. The two meshes use the first 12.
    ASSERT_EQ(m_Device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    uint32_t* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&indices), 0), D3D_OK);
    const uint32_t quadIndices[6] = { 0, 1, 2, 0, 2, 3 };
    // Both meshes store the same indices, counted from their own first vertex. The base vertex of
    // the draw call tells them apart.
    std::memcpy(indices, quadIndices, sizeof quadIndices);      // mesh 0's
    std::memcpy(indices + 6, quadIndices, sizeof quadIndices);  // mesh 1's
    ASSERT_EQ(ib->Unlock(), D3D_OK);

    const D3DMATRIX identity = IdentityMatrix();
    m_Device->SetVertexShaderConstantF(4, &identity.m[0][0], 4);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Device->BeginScene();
    m_Device->SetVertexShader(vs);
    m_Device->SetPixelShader(ps);
    m_Device->SetVertexDeclaration(decl);
    // The offset skips the 20 leading bytes, so vertex 0 of the stream is the first vertex of mesh
    // 0.
    m_Device->SetStreamSource(0, vb, 20, sizeof(NormalMapped));
    m_Device->SetIndices(ib);
    // Base vertex 4 and start index 6 select mesh 1. Its first vertex is read at byte 20 + 4 * 56
    // = 244, and its first index at byte 24 of the index buffer. Dropping any one of the three
    // offsets would draw something else or misread the vertices.
    ASSERT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 6, 2), D3D_OK);
    m_Device->EndScene();
    // Starts at a nonzero value so that the check proves the call wrote 0, the answer while a
    // declaration is set instead of an FVF.
    DWORD fvf = 1;
    m_Device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);

    const auto frame = Frame();
    EXPECT_TRUE(Near(At(frame, 700, 600), 0xFF0080FF));
    // The middle of the top left quarter, where mesh 0 would be red, stays black, so only mesh 1
    // was drawn.
    EXPECT_EQ(At(frame, 300, 200), 0xFF000000u);

    // Indices reaching past the vertices are refused rather than read.
    ASSERT_EQ(ib->Lock(24, 4, reinterpret_cast<void**>(&indices), 0), D3D_OK);
    // The lock starts at byte 24, so this is index 6, the first one the draw reads. With the base
    // vertex it asks for vertex 1004, while the buffer holds 8.
    indices[0] = 1000;
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 6, 2), D3DERR_INVALIDCALL);

    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    m_Device->SetVertexDeclaration(nullptr);
    m_Device->SetIndices(nullptr);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    decl->Release();
    vb->Release();
    ib->Release();
    vs->Release();
    ps->Release();
}

// The first part gives valid code to the creation call of the other stage; the second gives
// well-formed container data with a broken module inside. Both must end in a result code and,
// where it is checked, a null shader.
TEST_P(Shaders, CodeOfTheWrongKindOrDamagedIsRefused)
{
    const auto vsCode = Compile(kVertexSource, "VertexShader", "vs_2_0");
    const auto psCode = Compile(kPixelSource, "PixelShader", "ps_2_0");
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    EXPECT_EQ(m_Device->CreatePixelShader(vsCode.data(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
    EXPECT_EQ(m_Device->CreateVertexShader(psCode.data(), &vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateVertexShader(nullptr, &vs), D3DERR_INVALIDCALL);

    // A container whose SPIR-V is not SPIR-V.
    ShaderContainer junk;
    // Matches the creation call below, so the refusal has to come from the module's content and
    // not from a stage mismatch.
    junk.pixel = true;
    junk.spirv = { 0x07230203, 0x00010000, 0, 5, 0, 0xDEADBEEF, 0x12345678 };
    const auto junkCode = BuildShaderContainer(junk);
    EXPECT_EQ(m_Device->CreatePixelShader(junkCode.data(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
}

// Every word of a valid module changed, one at a time: the code is either translated or refused with a
// result code, and nothing reaches SPIRV-Cross that the validator would not pass.
TEST_P(Shaders, DamagedSpirvIsRefusedBeforeTranslation)
{
    const auto code = Compile(kColourPixelSource, "PixelShader", "ps_2_0");
    const auto container = ParseShaderContainer(code.data(), code.size());
    // Must hold before the loop, which dereferences the parsed container on each pass.
    ASSERT_TRUE(container);
    int refused = 0;
    for (size_t i = 0; i < container->spirv.size(); ++i)
        for (uint32_t change : { 0xFFFFFFFFu, 0x00000001u, 0x00010000u }) {
            // A fresh copy for each change, so exactly one word differs from the valid module and
            // damage never adds up.
            ShaderContainer damaged = *container;
            // The all-ones value replaces the word, while the other two flip a single bit, bit 0
            // or bit 16, and so give values close to the valid ones.
            damaged.spirv[i] = change == 0xFFFFFFFFu ? change : damaged.spirv[i] ^ change;
            const gl::TranslatedShader t = gl::TranslateShader(damaged);
            // Either outcome is allowed for a single change, since some altered words still make a
            // valid module. The loop itself proves that translation returns each time, and the
            // count proves that refusals do happen.
            refused += t.ok ? 0 : 1;
        }
    EXPECT_GT(refused, 0);

    // One of them through the device.
    ShaderContainer badBound = *container;
    // Word 3 of a SPIR-V header is the id bound, here raised to the largest 32-bit value.
    badBound.spirv[3] = 0xFFFFFFFFu;
    const auto badCode = BuildShaderContainer(badBound);
    // Starts as a non-null value that is never dereferenced, so the null check afterwards proves
    // that the failed call cleared it.
    IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
    EXPECT_EQ(m_Device->CreatePixelShader(badCode.data(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
}

// Runs each test of the suite twice, once with false and once with true as the parameter, so a
// change here has to hold for both.
INSTANTIATE_TEST_SUITE_P(Paths, Shaders, testing::Values(false, true), PathName);

} // namespace
