/*
 * Implements a Direct3D 9 device on top of OpenGL. CreateDevice asks the installed provider for an
 * SDL window, makes a Context on it and starts a Device that draws into a back buffer of its own,
 * not into the window. State calls mostly just store values; a draw works out which vertices it
 * reaches, and Prepare checks them against the bound buffers, finds or links the program and turns
 * the stored state into GL state through the Context's cache. Clear, StretchRect and HostDrawText
 * set what they need themselves and leave it to the next Prepare to restore the rest. Pictures are
 * kept with their top row first, so Present turns them over as it copies them to the window, and
 * then paces the frames.
 */
#include "host/graphics/gl/GLDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/core/Failure.h"
#include "host/core/Heap.h"
#include "host/graphics/gl/GLDeviceImpl.h"

namespace host::gl {

namespace {

// A static inside a function exists from its first use, so the provider can be set during the
// start of the program whatever the order of initialisation. An empty function means that none is
// set.
std::function<SDL_Window*(HWND)>& WindowProvider()
{
    static std::function<SDL_Window*(HWND)> provider;
    return provider;
}

std::function<void(HWND, bool)>& FullScreenHandler()
{
    static std::function<void(HWND, bool)> handler;
    return handler;
}

// A handler, once set, takes the whole job, and SDL is then not called from here. Without a
// handler and without a window nothing happens.
void SetFullScreen(SDL_Window* window, HWND hwnd, bool on)
{
    if (FullScreenHandler())
        FullScreenHandler()(hwnd, on);
    else if (window)
        SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// g_Pacing is read at each Present and so takes effect at once. g_Legacy is read when a device is
// created, so it leaves existing devices as they are.
bool g_Pacing = true;
bool g_Legacy = false;

constexpr GLenum kTextureMaxAnisotropy = 0x84FE;

// Row by column, for row vectors as Direct3D uses them: in Multiply(a, b) a point goes through `a`
// first and `b` second.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// A D3DCOLOR holds alpha in the top byte, then red, green and blue, while the result is in the
// order red, green, blue, alpha: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4])
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

// Both sets of constants run in the same order from NEVER to ALWAYS, so the distance from the
// first carries over: D3DCMP_LESSEQUAL is 3 past NEVER, and so is GL_LEQUAL. A value outside the
// range falls back to GL_LEQUAL, Direct3D's default.
GLenum CompareFunc(DWORD f)
{
    return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GLenum(GL_NEVER + (f - D3DCMP_NEVER)) : GLenum(GL_LEQUAL);
}

// A factor not listed here counts as one.
GLenum BlendFactor(DWORD f)
{
    switch (f) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendOp(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLint AddressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

bool Filters(DWORD filter)
{
    // Linear, anisotropic, pyramidal and Gaussian filters all sample linearly here.
    return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC || filter == D3DTEXF_PYRAMIDALQUAD
        || filter == D3DTEXF_GAUSSIANQUAD;
}

// The minifying filter for a stage's states. A texture of a single level reads the same through a mipmap
// filter as without one, and without one the renderer has no level of detail to work out per pixel:
// Mesa's software renderer computes it for every mipmap filter, and samples a slower way then.
GLint MinFilter(const DWORD* states, bool mipmapped)
{
    // A texture without further levels is treated as if the mip filter were off, whatever the
    // state says. Mip values other than none and point blend between two levels.
    const bool linear = Filters(states[D3DSAMP_MINFILTER]);
    const DWORD mip = mipmapped ? states[D3DSAMP_MIPFILTER] : D3DTEXF_NONE;
    switch (mip) {
    case D3DTEXF_NONE: return linear ? GL_LINEAR : GL_NEAREST;
    case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

// GL form of a declaration type; false for types the device does not feed.
bool ElementFormat(BYTE type, GLint& size, GLenum& glType, GLboolean& normalized, UINT& bytes)
{
    // The outputs are the caller's variables, and most cases below do not touch this one, so it is
    // set before the switch. The other outputs are left alone when the answer is false.
    normalized = GL_FALSE;
    switch (type) {
    case D3DDECLTYPE_FLOAT1: size = 1, glType = GL_FLOAT, bytes = 4; return true;
    case D3DDECLTYPE_FLOAT2: size = 2, glType = GL_FLOAT, bytes = 8; return true;
    case D3DDECLTYPE_FLOAT3: size = 3, glType = GL_FLOAT, bytes = 12; return true;
    case D3DDECLTYPE_FLOAT4: size = 4, glType = GL_FLOAT, bytes = 16; return true;
    // The colour lies in memory as blue, green, red, alpha. GL_BGRA in place of a component count
    // makes GL put them in order, and it demands normalized unsigned bytes.
    case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA, glType = GL_UNSIGNED_BYTE, normalized = GL_TRUE, bytes = 4; return true;
    case 5: size = 4, glType = GL_UNSIGNED_BYTE, bytes = 4; return true;                             // UBYTE4
    case 6: size = 2, glType = GL_SHORT, bytes = 4; return true;                                     // SHORT2
    case 7: size = 4, glType = GL_SHORT, bytes = 8; return true;                                     // SHORT4
    case 8: size = 4, glType = GL_UNSIGNED_BYTE, normalized = GL_TRUE, bytes = 4; return true;       // UBYTE4N
    case 9: size = 2, glType = GL_SHORT, normalized = GL_TRUE, bytes = 4; return true;               // SHORT2N
    case 10: size = 4, glType = GL_SHORT, normalized = GL_TRUE, bytes = 8; return true;              // SHORT4N
    case 11: size = 2, glType = GL_UNSIGNED_SHORT, normalized = GL_TRUE, bytes = 4; return true;     // USHORT2N
    case 12: size = 4, glType = GL_UNSIGNED_SHORT, normalized = GL_TRUE, bytes = 8; return true;     // USHORT4N
    case 15: size = 2, glType = GL_HALF_FLOAT, bytes = 4; return true;                               // FLOAT16_2
    case 16: size = 4, glType = GL_HALF_FLOAT, bytes = 8; return true;                               // FLOAT16_4
    default: return false;
    }
}

// The vertex elements that a flexible vertex format code stands for (stream 0).
std::vector<D3DVERTEXELEMENT9> ElementsOfFvf(DWORD fvf)
{
    // The code fixes the order of the elements, so each offset is the sum of the sizes before it.
    // 0x142 (position, diffuse colour, one texture set) gives a position at 0, a colour at 12 and
    // two floats at 16, in all 24 bytes a vertex.
    std::vector<D3DVERTEXELEMENT9> list;
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index, WORD bytes) {
        list.push_back({ 0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index });
        offset = WORD(offset + bytes);
    };
    if ((fvf & 0x00E) == D3DFVF_XYZ)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    else if ((fvf & 0x00E) == 0x004) // XYZRHW: not transformed here, read as a position
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
    if (fvf & 0x010)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & 0x020)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & 0x080)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    // Bits 8 to 11 hold the number of texture sets, and from bit 16 up each set has two bits for
    // its size. The codes do not count upwards: 0 is two floats, 1 three, 2 four and 3 one.
    // Sixteen bits have room for eight sets, hence the limit.
    const UINT sets = (fvf >> 8) & 0xF;
    for (UINT i = 0; i < sets && i < 8; ++i) {
        switch ((fvf >> (16 + 2 * i)) & 3) {
        case 0: add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, BYTE(i), 8); break;
        case 1: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, BYTE(i), 12); break;
        case 2: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, BYTE(i), 16); break;
        default: add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, BYTE(i), 4); break;
        }
    }
    return list;
}

// Gives the GL mode and the number of vertices or indices that `count` primitives take: two
// triangles are 6 in a list but 4 in a strip. The result has 64 bits, as three times a large count
// does not fit in 32. A strip or fan of 0 primitives still gives a number above 0, so callers test
// for a zero count themselves.
bool PrimitiveVertices(D3DPRIMITIVETYPE type, UINT count, GLenum& mode, uint64_t& vertices)
{
    switch (type) {
    case D3DPT_POINTLIST: mode = GL_POINTS, vertices = count; return true;
    case D3DPT_LINELIST: mode = GL_LINES, vertices = uint64_t(count) * 2; return true;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP, vertices = uint64_t(count) + 1; return true;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES, vertices = uint64_t(count) * 3; return true;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP, vertices = uint64_t(count) + 2; return true;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN, vertices = uint64_t(count) + 2; return true;
    default: return false;
    }
}

// Holds for a rectangle that has an area and lies wholly inside the picture; right and bottom are
// exclusive and may equal the width and height.
bool ValidRect(const RECT& r, UINT width, UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(width)
        && r.bottom <= LONG(height);
}

// The text ends without its closing brace, because HostDrawText adds a line that flips y on a
// legacy context before it closes main. Pixel row 0 becomes clip y 1, which is the first row of
// the target when the clip origin is at the upper left.
const char* const kTextVertexShader = "#version 330\n"
                                      "layout(location = 0) in vec4 hA_Glyph; // x, y in target pixels; u, v\n"
                                      "uniform vec4 hTarget;                  // 2 / width, 2 / height\n"
                                      "out vec2 hV_Atlas;\n"
                                      "void main()\n{\n"
                                      "    hV_Atlas = hA_Glyph.zw;\n"
                                      "    gl_Position = vec4(hA_Glyph.x * hTarget.x - 1.0, 1.0 - hA_Glyph.y * hTarget.y, 0.0, 1.0);\n";

// The atlas has a single channel, the coverage of the glyph. It scales the alpha of the text
// colour, and the blend then lays the glyph over the picture.
const char* const kTextPixelShader = "#version 330\n"
                                     "in vec2 hV_Atlas;\n"
                                     "uniform sampler2D hAtlas;\n"
                                     "uniform vec4 hColor;\n"
                                     "layout(location = 0) out vec4 hO_COLOR0;\n"
                                     "void main()\n{\n"
                                     "    hO_COLOR0 = vec4(hColor.rgb, hColor.a * texture(hAtlas, hV_Atlas).r);\n"
                                     "}\n";

} // namespace

// --- the Direct3D object ----------------------------------------------------------------------------------

// The one adapter's capabilities.
static void AdapterCaps(D3DCAPS9& caps, D3DDEVTYPE type)
{
    // What is not set below reads as zero, that is, as not supported. The texture limits are the
    // ones CreateTexture enforces, so the two have to change together.
    std::memset(&caps, 0, sizeof caps);
    caps.DeviceType = type;
    caps.AdapterOrdinal = 0;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxAnisotropy = 16;
    caps.VertexShaderVersion = kVertexShaderVersionToken;
    caps.PixelShaderVersion = kPixelShaderVersionToken;
    caps.MaxVertexShaderConst = kVertexConstants;
}

// The factory object, with a single adapter numbered 0. It holds no state of its own: a device it
// has created does not refer back to it.
class Direct3D9 final : public RefCounted<IDirect3D9> {
public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || !caps)
            return D3DERR_INVALIDCALL;
        AdapterCaps(*caps, type);
        return D3D_OK;
    }

    // Checks the request, then builds in the order of dependence: window, context, sizes, device.
    // Sizes, format and buffer count that were left at zero are filled in in the caller's
    // structure, so the caller can read what it got. When a step fails, `*device` stays null.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !parameters)
            return D3DERR_INVALIDCALL;
        const D3DFORMAT format = parameters->BackBufferFormat;
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_UNKNOWN)
            return D3DERR_NOTAVAILABLE;
        if (parameters->EnableAutoDepthStencil && parameters->AutoDepthStencilFormat != D3DFMT_D16
            && parameters->AutoDepthStencilFormat != D3DFMT_D24S8)
            return D3DERR_NOTAVAILABLE;
        // The window named in the parameters wins; the focus window stands in when there is none.
        const HWND hwnd = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
        ClearFailureReason();
        SDL_Window* window = WindowProvider() ? WindowProvider()(hwnd) : nullptr;
        if (!window) {
            RecordFailureReason(D3DERR_NOTAVAILABLE, WindowProvider() ? "the device window has no SDL window"
                                                                      : "no window provider for the OpenGL device");
            return D3DERR_NOTAVAILABLE;
        }
        KeepLargeBlocksInMappings();
        // The device and each of its surfaces, textures, buffers and shaders share this context,
        // which lives until the last of them lets go.
        auto context = std::make_shared<Context>();
        if (!context->Create(window, g_Legacy))
            return D3DERR_NOTAVAILABLE; // with the reason the context recorded
        // The drawable size is in pixels, which on a high-density display differs from the window
        // size. At least 1 is taken, as a window may report 0 and a picture needs an area.
        if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            if (parameters->BackBufferWidth == 0)
                parameters->BackBufferWidth = UINT(std::max(1, w));
            if (parameters->BackBufferHeight == 0)
                parameters->BackBufferHeight = UINT(std::max(1, h));
        }
        if (format == D3DFMT_UNKNOWN)
            parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (parameters->BackBufferCount == 0)
            parameters->BackBufferCount = 1;
        // The device's own copy gets the window that was really chosen, while the caller's
        // structure keeps the handle it came with.
        D3DPRESENT_PARAMETERS kept = *parameters;
        kept.hDeviceWindow = hwnd;
        auto* created = new Device(context, kept, behaviorFlags);
        if (!created->Init()) {
            created->Release();
            RecordFailureReason(D3DERR_NOTAVAILABLE, "the back buffer could not be made in OpenGL");
            return D3DERR_NOTAVAILABLE;
        }
        *device = created;
        return D3D_OK;
    }
};

IDirect3D9* CreateDirect3D9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new Direct3D9();
}

void SetWindowProvider(std::function<SDL_Window*(HWND)> provider) { WindowProvider() = std::move(provider); }

void SetFullScreenHandler(std::function<void(HWND, bool)> handler) { FullScreenHandler() = std::move(handler); }

bool HasWindowProvider() { return bool(WindowProvider()); }

bool HasFullScreenHandler() { return bool(FullScreenHandler()); }

void SetFramePacing(bool on) { g_Pacing = on; }

void SetLegacyContextForTesting(bool legacy) { g_Legacy = legacy; }

// The cast gives null for a null pointer or for a device of another class, and the call then does
// nothing.
void SetDeviceLostForTesting(IDirect3DDevice9* device, bool lost)
{
    if (auto* d = dynamic_cast<Device*>(device))
        d->SetLost(lost);
}

bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width, UINT& height)
{
    auto* d = dynamic_cast<Device*>(device);
    return d && d->Read(d->BackBuffer(), pixels, width, height);
}

// Finds the device through the surface's context. Once the device is gone that pointer is null,
// and a surface that is still held answers false.
bool ReadSurface(IDirect3DSurface9* surface, std::vector<uint32_t>& pixels, UINT& width, UINT& height)
{
    auto* s = dynamic_cast<Surface*>(surface);
    return s && s->GetContext()->device && s->GetContext()->device->Read(s, pixels, width, height);
}

int ContextVersion(IDirect3DDevice9* device)
{
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->GetContext()->version : 0;
}

// --- the device: life -------------------------------------------------------------------------------------

Device::Device(ContextPtr context, const D3DPRESENT_PARAMETERS& parameters, DWORD behaviour)
    : m_Context(std::move(context)), m_Parameters(parameters), m_Behaviour(behaviour)
{
    // Stage 0 differs from the others by default, so the texture stage defaults get the stage
    // number, and the render state defaults are told whether there is a depth buffer.
    device::DefaultRenderStates(m_RenderStates, parameters.EnableAutoDepthStencil != FALSE);
    for (auto& stage : m_SamplerStates)
        device::DefaultSamplerStates(stage);
    for (DWORD stage = 0; stage < DWORD(kStages); ++stage)
        device::DefaultTextureStageStates(m_TextureStageStates[stage], stage);
    // A new GL sampler object has GL's defaults, not Direct3D's, so each stage counts as changed
    // and gets its full state at its first use.
    std::fill(std::begin(m_SamplerDirty), std::end(m_SamplerDirty), true);
    m_World = m_View = m_Projection = device::IdentityMatrix();
    m_Viewport = { 0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f };
}

// Separate from the constructor because it can fail; the caller then releases the device. On
// success the back buffer is the render target, cleared, and full screen is on if asked for.
bool Device::Init()
{
    Context& ctx = *m_Context;
    // This has to come before the test below, as Usable answers false for a context without a
    // device.
    ctx.device = this;
    if (!ctx.Usable())
        return false;
    auto& gl = ctx.gl;
    const GLsizei w = GLsizei(m_Parameters.BackBufferWidth), h = GLsizei(m_Parameters.BackBufferHeight);
    // The name goes into the context, where Clear and Prepare read 0 as "no depth buffer". It has
    // the back buffer's size and is made before the back buffer.
    if (m_Parameters.EnableAutoDepthStencil) {
        gl.GenRenderbuffers(1, &ctx.depthBuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, ctx.depthBuffer);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
    }
    m_BackBuffer = ComPtr<Surface>::Adopt(new Surface(m_Context, UINT(w), UINT(h), m_Parameters.BackBufferFormat, nullptr, 0));
    if (!m_BackBuffer->CreateBackBuffer())
        return false;
    m_RenderTarget = m_BackBuffer;
    gl.GenSamplers(kStages, m_Samplers);
    // Set once for good: the cull mode is expressed later through which winding is the front.
    gl.CullFace(GL_BACK);

    // A defined start: black, depth 1.
    ctx.BindDrawFramebuffer(m_BackBuffer->Framebuffer());
    // glClear obeys both the scissor and the depth mask, so these have to be set before it or
    // parts would keep undefined contents.
    ctx.SetScissor(false);
    ctx.SetDepthMask(true);
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A swap interval that cannot be set means that swaps will not wait for the display, so Pace
    // does the waiting from the first frame on.
    if (SDL_GL_SetSwapInterval(1) != 0)
        m_VsyncMissing = true;
    if (!m_Parameters.Windowed)
        SetFullScreen(ctx.window, m_Parameters.hDeviceWindow, true);
    // GL holds an error until it is asked for, so one question at the end covers all the calls
    // above.
    return gl.GetError() == GL_NO_ERROR;
}

ULONG Device::AddRef() { return ++m_RefCount; }

ULONG Device::Release()
{
    // The count is copied because the member is gone once the object has been deleted.
    const ULONG count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

Device::~Device()
{
    Context& ctx = *m_Context;
    // What the device holds goes first, while GL can still be called.
    for (auto& t : m_Textures)
        t.Reset();
    for (auto& s : m_Streams)
        s.buffer.Reset();
    m_Indices.Reset();
    m_VertexShader.Reset();
    m_PixelShader.Reset();
    m_Declaration.Reset();
    m_RenderTarget.Reset();
    m_BackBuffer.Reset();
    // When GL can no longer be called, the names are left to go with the context.
    if (ctx.Usable()) {
        auto& gl = ctx.gl;
        gl.DeleteSamplers(kStages, m_Samplers);
        if (m_TextSampler)
            gl.DeleteSamplers(1, &m_TextSampler);
        for (auto& [id, atlas] : m_Atlases)
            gl.DeleteTextures(1, &atlas.texture);
        if (m_TextProgram)
            gl.DeleteProgram(m_TextProgram);
        if (m_TextBuffer)
            gl.DeleteBuffers(1, &m_TextBuffer);
        if (m_TextVao)
            gl.DeleteVertexArrays(1, &m_TextVao);
        // The programs and fixed shaders live in the context, which resources may keep alive
        // beyond the device. So the tables are emptied here, and no name of a deleted object stays
        // behind in them.
        for (auto& [key, program] : ctx.programs)
            if (program.id)
                gl.DeleteProgram(program.id);
        ctx.programs.clear();
        for (auto& [signature, shader] : ctx.fixedVertexShaders)
            if (shader)
                gl.DeleteShader(shader);
        ctx.fixedVertexShaders.clear();
        for (GLuint& shader : ctx.fixedPixelShaders) {
            if (shader)
                gl.DeleteShader(shader);
            shader = 0;
        }
        gl.Finish();
    }
    // Full screen ends with the program's hold on the device, so that a message box can be seen; the
    // context itself stays until the last resource is gone.
    if (!m_Parameters.Windowed)
        SetFullScreen(ctx.window, m_Parameters.hDeviceWindow, false);
    // Comes last, because Usable answers false from here on. Resources the program still holds
    // then find that GL is not to be called.
    ctx.device = nullptr;
}

// --- scenes, clears, present ------------------------------------------------------------------------------

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    AdapterCaps(*caps, D3DDEVTYPE_HAL);
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene before EndScene is refused, as is an EndScene without a
// scene.
HRESULT Device::BeginScene()
{
    if (m_InScene)
        return D3DERR_INVALIDCALL;
    m_InScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!m_InScene)
        return D3DERR_INVALIDCALL;
    m_InScene = false;
    // No flush here: the renderer takes the work when the target changes or the frame is presented. A
    // flush per scene costs Mesa's software renderer a wait for every tile of the scene, several
    // times a frame (the glow ends a scene before each change of target).
    return D3D_OK;
}

// Drawing and clearing go through here. If the target is a level of a texture, the texture is told
// that its level 0 has new contents, since they came from GL and not from a lock.
void Device::BindTarget()
{
    m_Context->BindDrawFramebuffer(m_RenderTarget->Framebuffer());
    if (Texture* t = m_RenderTarget->Container())
        t->MarkRendered(0);
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // Refuses unknown flags, stencil, which the device does not have, depth without a depth
    // buffer, and a count of rectangles without the rectangles.
    if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (flags & D3DCLEAR_STENCIL)
        || ((flags & D3DCLEAR_ZBUFFER) && !m_Context->depthBuffer) || (count && !rects))
        return D3DERR_INVALIDCALL;
    Context& ctx = *m_Context;
    if (!ctx.Usable())
        return D3DERR_INVALIDCALL;
    auto& gl = ctx.gl;
    BindTarget();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorToFloats(color, c);
        gl.ClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        // Clearing depth obeys the write mask, which the last draw may have turned off. The next
        // draw sets it again from its own render state.
        ctx.SetDepthMask(true);
        gl.ClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (!mask)
        return D3D_OK;
    // Direct3D confines a clear to the viewport, while GL's viewport does not limit glClear. The
    // scissor does, so each rectangle is cut to the viewport and cleared through it: with a
    // viewport 640 wide, a rectangle from 600 to 700 clears 600 to 640.
    const LONG vx0 = LONG(m_Viewport.X), vy0 = LONG(m_Viewport.Y);
    const LONG vx1 = vx0 + LONG(m_Viewport.Width), vy1 = vy0 + LONG(m_Viewport.Height);
    auto clearRect = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        // Nothing is left of a rectangle outside the viewport, and GL would refuse a negative
        // scissor size.
        if (x0 >= x1 || y0 >= y1)
            return;
        ctx.SetScissor(true, x0, y0, x1 - x0, y1 - y0);
        gl.Clear(mask);
    };
    // Without rectangles the whole viewport is cleared. The scissor stays on afterwards; the paths
    // that must not be cut turn it off themselves.
    if (count == 0)
        clearRect(vx0, vy0, vx1, vy1);
    for (DWORD i = 0; i < count; ++i)
        clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*)
{
    // Tested before GL is touched, so a lost device shows nothing and does not wait.
    if (m_Lost)
        return D3DERR_DEVICELOST;
    Context& ctx = *m_Context;
    if (!ctx.Usable())
        return D3DERR_INVALIDCALL;
    auto& gl = ctx.gl;
    int dw = 0, dh = 0;
    // Asked for at each frame, as the window can change size while the back buffer does not. The
    // blit scales then, with linear filtering; at equal size nearest copies the pixels exactly.
    SDL_GL_GetDrawableSize(ctx.window, &dw, &dh);
    const GLint w = GLint(m_BackBuffer->Width()), h = GLint(m_BackBuffer->Height());
    ctx.BindReadFramebuffer(m_BackBuffer->Framebuffer());
    ctx.BindDrawFramebuffer(0);
    // A blit is cut by the scissor too, and Clear may have left one on.
    ctx.SetScissor(false);
    // The back buffer's first row is the top of the picture; the window's is the bottom.
    gl.BlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(ctx.window);
    Pace();
    return D3D_OK;
}

// Holds the rate near 60 frames a second when the display does not. It first watches how fast
// swaps return; once vertical sync is judged missing, it sleeps until the next time on a schedule
// of its own. The judgement is not taken back for this device.
void Device::Pace()
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    // A time of zero means that there was no Present yet, so there is no interval to judge.
    const bool first = m_LastPresent.time_since_epoch().count() == 0;
    if (!g_Pacing) {
        m_LastPresent = now;
        return;
    }
    // Swaps that come back faster than a 60 Hz display could show them: no vertical sync to wait for.
    if (!m_VsyncMissing && !first) {
        // Ten intervals in a row below 12 ms settle it; one longer interval starts the count
        // again, so a few quick frames do not turn the sleeping on.
        if (now - m_LastPresent < milliseconds(12)) {
            if (++m_FastPresents >= 10)
                m_VsyncMissing = true;
        } else {
            m_FastPresents = 0;
        }
    }
    if (m_VsyncMissing) {
        const auto period = microseconds(16667);
        // The schedule moves by whole periods, so a frame that is a little late is made up by a
        // shorter sleep. After more than two periods it starts afresh instead of rushing the
        // missed frames: with the last slot at 100 ms, a present at 120 goes on with 116.7 and
        // does not sleep, one at 140 restarts at 140.
        if (m_NextFrame.time_since_epoch().count() == 0 || now > m_NextFrame + 2 * period) {
            m_NextFrame = now;
        } else {
            m_NextFrame += period;
            if (m_NextFrame > now)
                std::this_thread::sleep_until(m_NextFrame);
        }
    }
    // Read again after the sleep, so that the next interval counts from the return of this call.
    m_LastPresent = steady_clock::now();
}

// --- state ------------------------------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (!device::ValidRenderState(state))
        return D3DERR_INVALIDCALL;
    // Just stored here. Prepare turns the states into GL state at each draw, so an order of calls
    // that passes through odd combinations does no harm.
    m_RenderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!device::ValidRenderState(state) || !value)
        return D3DERR_INVALIDCALL;
    *value = m_RenderStates[state];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (!device::ValidSamplerState(sampler, type))
        return D3DERR_INVALIDCALL;
    // Setting the same value again leaves the stage unmarked, which saves ApplySampler from
    // sending the whole sampler again.
    if (m_SamplerStates[sampler][type] != value) {
        m_SamplerStates[sampler][type] = value;
        m_SamplerDirty[sampler] = true;
    }
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!device::ValidSamplerState(sampler, type) || !value)
        return D3DERR_INVALIDCALL;
    *value = m_SamplerStates[sampler][type];
    return D3D_OK;
}

// Kept and read back; the fixed-function pixel stage combines as the defaults have it (stage 0
// modulates, the others are off), which is all the program asks of it.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (!device::ValidTextureStageState(stage, type))
        return D3DERR_INVALIDCALL;
    m_TextureStageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!device::ValidTextureStageState(stage, type) || !value)
        return D3DERR_INVALIDCALL;
    *value = m_TextureStageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    const int slot = device::TransformSlot(state);
    if (!matrix || slot < 0)
        return D3DERR_INVALIDCALL;
    D3DMATRIX* const matrices[3] = { &m_World, &m_View, &m_Projection };
    *matrices[slot] = *matrix;
    // Programs remember the version of the transforms they were last given, so raising it makes
    // each of them take a new matrix at its next fixed-function draw.
    ++m_TransformVersion;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    const int slot = device::TransformSlot(state);
    if (!matrix || slot < 0)
        return D3DERR_INVALIDCALL;
    const D3DMATRIX* const matrices[3] = { &m_World, &m_View, &m_Projection };
    *matrix = *matrices[slot];
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    // There is no version count for the material: UploadUniforms computes the colours from it at
    // each fixed-function draw and compares the results.
    m_Material = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = m_Material;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    // The check is against the present target. SetRenderTarget resets the viewport, so one chosen
    // for another target has to be set after it.
    if (!device::ValidViewport(*viewport, m_RenderTarget->Width(), m_RenderTarget->Height()))
        return D3DERR_INVALIDCALL;
    m_Viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_Viewport;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    // The vertex layout comes from either a format code or a declaration, and the last one set
    // holds, so each setter clears the other.
    m_Declaration.Reset();
    m_Fvf = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = m_Fvf;
    return D3D_OK;
}

// The list ends at an element with stream 0xFF, which is not stored. A type the device cannot feed
// is refused here, before a draw could meet it.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl)
{
    if (!decl)
        return D3DERR_INVALIDCALL;
    *decl = nullptr;
    if (!elements)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (int i = 0; elements[i].Stream != 0xFF; ++i) {
        GLint size;
        GLenum type;
        GLboolean normalized;
        UINT bytes;
        // The count is limited to 64, so that a list without its end element is not followed
        // without bound. ElementFormat is asked just for its verdict; what it gives back is worked
        // out again in Prepare.
        if (i >= 64 || elements[i].Stream >= kStreams || !ElementFormat(elements[i].Type, size, type, normalized, bytes))
            return D3DERR_INVALIDCALL;
        list.push_back(elements[i]);
    }
    *decl = new VertexDeclaration(std::move(list));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl)
{
    auto* d = dynamic_cast<VertexDeclaration*>(decl);
    if (decl && !d)
        return D3DERR_INVALIDCALL;
    m_Declaration = d;
    // With a null declaration this leaves neither a declaration nor a format, so the layout is
    // empty.
    m_Fvf = 0;
    return D3D_OK;
}

// The code pointer has no length, so the container's own counts bound the reading, and a null
// pointer parses as no container. A pixel shader's code is refused.
HRESULT Device::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    const auto container = ParseShaderContainer(code);
    if (!container || container->pixel)
        return D3DERR_INVALIDCALL;
    TranslatedShader translated = TranslateShader(*container);
    if (!translated.ok) {
        std::fprintf(stderr, "gl: vertex shader not translated: %s\n", translated.error.c_str());
        return D3DERR_INVALIDCALL;
    }
    auto* created = new VertexShader(m_Context, std::move(translated));
    std::string log;
    // The vertex stage is written to fit the inputs of a pixel stage, and its real partner is not
    // known yet. Compiling it for the fixed-function inputs brings errors out now and not at the
    // first draw. Link asks for a stage that fits the partner in use.
    if (m_Context->Usable() && !created->StageFor(FixedPixelInputs(), &log)) {
        std::fprintf(stderr, "gl: vertex shader not compiled: %s\n", log.c_str());
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *shader = created;
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    const auto container = ParseShaderContainer(code);
    if (!container || !container->pixel)
        return D3DERR_INVALIDCALL;
    TranslatedShader translated = TranslateShader(*container);
    if (!translated.ok) {
        std::fprintf(stderr, "gl: pixel shader not translated: %s\n", translated.error.c_str());
        return D3DERR_INVALIDCALL;
    }
    auto* created = new PixelShader(m_Context, std::move(translated));
    std::string log;
    // A pixel stage does not depend on its partner, so this one compile serves all programs that
    // use the shader.
    if (m_Context->Usable() && !created->Stage(&log)) {
        std::fprintf(stderr, "gl: pixel shader not compiled: %s\n", log.c_str());
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *shader = created;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    auto* s = dynamic_cast<VertexShader*>(shader);
    if ((shader && !s) || (s && s->GetContext() != m_Context))
        return D3DERR_INVALIDCALL;
    // m_Program points into the context's table, from which ForgetShader erases the programs of a
    // shader. The pointer is dropped before the assignment below lets go of the old shader.
    if (s != m_VertexShader.Get())
        m_Program = nullptr;
    m_VertexShader = s;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    auto* s = dynamic_cast<PixelShader*>(shader);
    if ((shader && !s) || (s && s->GetContext() != m_Context))
        return D3DERR_INVALIDCALL;
    // As for the vertex shader: the pointer goes before the old shader does, and the next draw
    // looks its program up afresh.
    if (s != m_PixelShader.Get())
        m_Program = nullptr;
    m_PixelShader = s;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    if (!data || !device::ValidConstants(start, count, kVertexConstants))
        return D3DERR_INVALIDCALL;
    // A register is four floats, 16 bytes. The range was checked against the array above, so the
    // copy stays inside it.
    std::memcpy(m_VertexConstants[start], data, size_t(count) * 16);
    ++m_VertexConstantVersion;
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count)
{
    if (!data || !device::ValidConstants(start, count, kVertexConstants))
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_VertexConstants[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    if (!data || !device::ValidConstants(start, count, kPixelConstants))
        return D3DERR_INVALIDCALL;
    // Like the vertex constants: a checked copy, and a new version tells each program that its
    // uniforms are out of date.
    std::memcpy(m_PixelConstants[start], data, size_t(count) * 16);
    ++m_PixelConstantVersion;
    return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count)
{
    if (!data || !device::ValidConstants(start, count, kPixelConstants))
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_PixelConstants[start], size_t(count) * 16);
    return D3D_OK;
}

// --- resources --------------------------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // A render target must be in the default pool and have colour, so the alpha-only format is
    // refused for it. Depth textures are not offered at all.
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || (usage & D3DUSAGE_DEPTHSTENCIL)
        || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8)
        || ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || format == D3DFMT_A8)))
        return D3DERR_INVALIDCALL;
    // Zero levels asks for a full chain of smaller ones; a render target gets just the one that is
    // drawn to.
    if ((usage & D3DUSAGE_RENDERTARGET) && levels == 0)
        levels = 1;
    auto* created = new Texture(m_Context, width, height, levels, usage, format, pool);
    if (!created->CreateStorage()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    auto* created = new VertexBuffer(m_Context, length, usage, fvf, pool);
    if (!created->Create()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* created = new IndexBuffer(m_Context, length, usage, format, pool);
    if (!created->Create()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= DWORD(kStages))
        return D3DERR_INVALIDCALL;
    auto* t = dynamic_cast<Texture*>(texture);
    if (texture && (!t || t->GetContext() != m_Context))
        return D3DERR_INVALIDCALL;
    // Null empties the stage. m_Program need not be dropped: whether stage 0 holds a texture is
    // part of the key that CurrentProgram compares at each draw.
    m_Textures[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (stage >= DWORD(kStages) || !texture)
        return D3DERR_INVALIDCALL;
    *texture = m_Textures[stage].Get();
    // The caller gets a reference of its own and has to release it; an empty stage gives null and
    // still succeeds.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= UINT(kStreams))
        return D3DERR_INVALIDCALL;
    auto* b = dynamic_cast<VertexBuffer*>(buffer);
    if ((buffer && !b) || (b && b->GetContext() != m_Context))
        return D3DERR_INVALIDCALL;
    // Offset and stride are taken as they come. Whether they fit the buffer depends on the layout
    // and the vertices drawn, so Prepare checks that.
    m_Streams[stream].buffer = b;
    m_Streams[stream].offset = offset;
    m_Streams[stream].stride = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    if (stream >= UINT(kStreams) || !buffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    *buffer = m_Streams[stream].buffer.Get();
    if (*buffer)
        (*buffer)->AddRef();
    *offset = m_Streams[stream].offset;
    *stride = m_Streams[stream].stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices)
{
    auto* b = dynamic_cast<IndexBuffer*>(indices);
    if ((indices && !b) || (b && b->GetContext() != m_Context))
        return D3DERR_INVALIDCALL;
    m_Indices = b;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** indices)
{
    if (!indices)
        return D3DERR_INVALIDCALL;
    *indices = m_Indices.Get();
    if (*indices)
        (*indices)->AddRef();
    return D3D_OK;
}

// --- drawing ----------------------------------------------------------------------------------------------

const std::vector<D3DVERTEXELEMENT9>& Device::CurrentElements()
{
    // A declaration goes before the format code. The elements of a code are worked out once and
    // kept, so switching among a few codes costs a lookup.
    if (m_Declaration)
        return m_Declaration->Elements();
    auto it = m_FvfElements.find(m_Fvf);
    if (it == m_FvfElements.end())
        it = m_FvfElements.emplace(m_Fvf, ElementsOfFvf(m_Fvf)).first;
    return it->second;
}

// Brings the stage's GL sampler up to date. Only the minifying filter depends on the texture as
// well as on the states, so a change between textures with and without smaller levels sends that
// one value, and changed states send all.
void Device::ApplySampler(DWORD stage, bool mipmapped)
{
    const bool all = m_SamplerDirty[stage];
    if (!all && m_SamplerMipmapped[stage] == int(mipmapped))
        return;
    m_SamplerDirty[stage] = false;
    m_SamplerMipmapped[stage] = int(mipmapped);
    auto& gl = m_Context->gl;
    const DWORD* s = m_SamplerStates[stage];
    const GLuint sampler = m_Samplers[stage];
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(s, mipmapped));
    if (!all)
        return;
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, Filters(s[D3DSAMP_MAGFILTER]) ? GL_LINEAR : GL_NEAREST);
    // The parameter exists just with the extension, which a maximum above 1 shows. An amount of 1
    // is sent when anisotropy is not wanted, to undo an earlier setting. A wish for 16 where the
    // driver allows 8 gives 8, and 0 gives 1.
    if (m_Context->maxAnisotropy > 1.0f) {
        const bool anisotropic = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        const float amount = anisotropic ? std::clamp(float(s[D3DSAMP_MAXANISOTROPY]), 1.0f, m_Context->maxAnisotropy) : 1.0f;
        gl.SamplerParameterf(sampler, kTextureMaxAnisotropy, amount);
    }
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(s[D3DSAMP_ADDRESSU]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(s[D3DSAMP_ADDRESSV]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(s[D3DSAMP_ADDRESSW]));
    float border[4];
    ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
}

// Builds the program for the shaders now set, with a fixed-function stage where one is missing,
// and looks up its uniforms. The result goes into `program`, as an id or as a lasting failure.
bool Device::Link(Program& program, bool textured)
{
    Context& ctx = *m_Context;
    auto& gl = ctx.gl;
    std::string log;
    // What the pixel stage reads decides what the vertex stage must write, so the inputs are found
    // first and passed on to whichever vertex stage is used.
    const std::vector<Varying> pixelInputs = m_PixelShader ? m_PixelShader->Translated().varyings : FixedPixelInputs();
    GLuint pixelStage = 0;
    if (m_PixelShader) {
        pixelStage = m_PixelShader->Stage(&log);
    } else {
        // A reference into the context's table, so a shader compiled here is found by the next
        // program that needs it. Slot 1 samples a texture, slot 0 does not.
        GLuint& fixed = ctx.fixedPixelShaders[textured ? 1 : 0];
        if (!fixed)
            fixed = ctx.CompileShader(GL_FRAGMENT_SHADER, FixedPixelShader(textured), &log);
        pixelStage = fixed;
    }
    GLuint vertexStage = 0;
    if (m_VertexShader) {
        vertexStage = m_VertexShader->StageFor(pixelInputs, &log);
    } else {
        // Fixed vertex shaders are kept by the signature of the pixel inputs they feed; pixel
        // shaders with the same inputs share one.
        GLuint& fixed = ctx.fixedVertexShaders[SignatureOf(pixelInputs)];
        if (!fixed)
            fixed = ctx.CompileShader(GL_VERTEX_SHADER, FixedVertexShader(pixelInputs, ctx.legacy), &log);
        vertexStage = fixed;
    }
    if (!vertexStage || !pixelStage) {
        std::fprintf(stderr, "gl: shader stage not compiled: %s\n", log.c_str());
        // Remembered in the table, so that the same pair is not compiled and reported again at
        // each draw.
        program.failed = true;
        return false;
    }
    const GLuint id = gl.CreateProgram();
    gl.AttachShader(id, vertexStage);
    gl.AttachShader(id, pixelStage);
    gl.LinkProgram(id);
    // The linked program no longer needs its shaders. Detached, they can serve other programs, and
    // GL can really free them when they are deleted.
    gl.DetachShader(id, vertexStage);
    gl.DetachShader(id, pixelStage);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[4096] = {};
        gl.GetProgramInfoLog(id, sizeof text, nullptr, text);
        std::fprintf(stderr, "gl: program not linked: %s\n", text);
        gl.DeleteProgram(id);
        program.failed = true;
        return false;
    }
    program.id = id;
    program.vsSerial = m_VertexShader ? m_VertexShader->Serial() : 0;
    program.psSerial = m_PixelShader ? m_PixelShader->Serial() : 0;
    // GL gives -1 for a uniform the program does not have or does not use; the uploads test for
    // that.
    program.vsConstants = gl.GetUniformLocation(id, "hVSC");
    program.psConstants = gl.GetUniformLocation(id, "hPSC");
    program.wvp = gl.GetUniformLocation(id, "hWVP");
    program.ffLit = gl.GetUniformLocation(id, "hLit");
    program.ffMode = gl.GetUniformLocation(id, "hMode");
    program.fix = gl.GetUniformLocation(id, "hFix");
    // The count comes from the shader's container. It is cut to the registers the device keeps, so
    // that an upload does not read past the array.
    program.vsConstantCount
        = GLsizei(std::min<uint32_t>(m_VertexShader ? m_VertexShader->Translated().constantCount : 0, kVertexConstants));
    program.psConstantCount
        = GLsizei(std::min<uint32_t>(m_PixelShader ? m_PixelShader->Translated().constantCount : 0, kPixelConstants));
    // One bit for each stage that either shader samples. The fixed pixel stage samples stage 0 if
    // it is textured, which gives mask 1.
    program.samplerMask = (m_PixelShader ? m_PixelShader->Translated().samplerMask : textured ? 1u : 0u)
        | (m_VertexShader ? m_VertexShader->Translated().samplerMask : 0u);
    // glUniform acts on the program in use. The sampler numbers stay with the program, so they are
    // set this once: hS3 reads unit 3, the unit to which Prepare binds stage 3.
    ctx.UseProgram(id);
    for (int stage = 0; stage < kStages; ++stage) {
        const GLint at = gl.GetUniformLocation(id, ("hS" + std::to_string(stage)).c_str());
        if (at >= 0)
            gl.Uniform1i(at, stage);
    }
    return true;
}

// Finds the program by the pair of shader serials, linking it at the first use. Without a vertex
// shader the first half is 0; without a pixel shader the second tells whether stage 0 has a
// texture, as the two cases need different shaders. Null means that this pair failed to build.
Program* Device::CurrentProgram()
{
    const uint64_t fixedPixel = m_Textures[0] ? Context::kFixedTextured : Context::kFixedUntextured;
    const std::pair<uint64_t, uint64_t> key { m_VertexShader ? m_VertexShader->Serial() : 0,
                                              m_PixelShader ? m_PixelShader->Serial() : fixedPixel };
    if (!m_Program || key != m_ProgramKey) {
        Program& program = m_Context->programs[key];
        if (!program.id && !program.failed)
            Link(program, key.second == Context::kFixedTextured);
        m_Program = &program;
        m_ProgramKey = key;
    }
    return m_Program->failed ? nullptr : m_Program;
}

// Uniforms belong to the program object and keep their values while others are in use. So each
// program records what it was last given, and switching back to one sends nothing unless something
// changed meanwhile. The program must be in use when this is called.
void Device::UploadUniforms(Program& p, bool fixedVertex, bool hasDiffuse)
{
    auto& gl = m_Context->gl;
    auto upload4 = [&](GLint location, float cached[4], const float value[4]) {
        if (location >= 0 && std::memcmp(cached, value, 16) != 0) {
            gl.Uniform4fv(location, 1, value);
            std::memcpy(cached, value, 16);
        }
    };
    // One version stands for all registers, so a change to one of them sends the whole range that
    // the shader reads.
    if (p.vsConstants >= 0 && p.vsConstantCount && p.vsVersion != m_VertexConstantVersion) {
        gl.Uniform4fv(p.vsConstants, p.vsConstantCount, m_VertexConstants[0]);
        p.vsVersion = m_VertexConstantVersion;
    }
    if (p.psConstants >= 0 && p.psConstantCount && p.psVersion != m_PixelConstantVersion) {
        gl.Uniform4fv(p.psConstants, p.psConstantCount, m_PixelConstants[0]);
        p.psVersion = m_PixelConstantVersion;
    }
    if (fixedVertex) {
        if (p.wvp >= 0 && p.wvpVersion != m_TransformVersion) {
            const D3DMATRIX wvp = Multiply(Multiply(m_World, m_View), m_Projection);
            // Column i of the GL matrix is row i of the platform's: GL's M * v is the platform's v * M.
            gl.UniformMatrix4fv(p.wvp, 1, GL_FALSE, &wvp.m[0][0]);
            p.wvpVersion = m_TransformVersion;
        }
        float ambient[4];
        ColorToFloats(m_RenderStates[D3DRS_AMBIENT], ambient);
        // The light has no direction, so the colour is the same for all vertices: emissive plus
        // ambient light times the material's ambient. An emissive of 0.1, an ambient light of 0x80
        // (0.502) and a material ambient of 1 give 0.602. Alpha is the material's diffuse alpha.
        const float lit[4] = {
            std::clamp(m_Material.Emissive.r + ambient[0] * m_Material.Ambient.r, 0.0f, 1.0f),
            std::clamp(m_Material.Emissive.g + ambient[1] * m_Material.Ambient.g, 0.0f, 1.0f),
            std::clamp(m_Material.Emissive.b + ambient[2] * m_Material.Ambient.b, 0.0f, 1.0f),
            std::clamp(m_Material.Diffuse.a, 0.0f, 1.0f),
        };
        upload4(p.ffLit, p.lit, lit);
        // The first value says whether lighting is on, the second whether the vertices bring a
        // colour of their own.
        const float mode[4] = { m_RenderStates[D3DRS_LIGHTING] ? 1.0f : 0.0f, hasDiffuse ? 1.0f : 0.0f, 0, 0 };
        upload4(p.ffMode, p.mode, mode);
    }
    // D3D9's pixel centres lie half a pixel up and left of GL's. Moving the geometry right and down by a
    // little less than half a pixel puts D3D9's centres just inside GL's, so that an edge through a
    // pixel centre never meets GL's own tie rule (which differs with the window origin): the pixel
    // right of or below an edge through its centre is drawn, the one left of or above is not, as
    // D3D9's top-left rule has it. The shortfall is one step of the rasteriser's subpixel grid.
    const float shift = 2.0f * (0.5f - m_Context->subpixelStep);
    // The width spans 2 units of clip space, hence the factor 2. With a step of 1/256 and a
    // viewport 800 wide, x moves by 0.9922 / 800, which is about 0.496 of a pixel. Clip y points
    // up, so moving down is negative. The maximum avoids a division by zero.
    const float fix[4] = { shift / float(std::max<DWORD>(1, m_Viewport.Width)),
                           -shift / float(std::max<DWORD>(1, m_Viewport.Height)), 0, 0 };
    upload4(p.fix, p.fixValue, fix);
}

// Makes GL ready for a draw that reaches up to `lastVertex`. What can fail comes first: program,
// streams and buffer sizes; the draw state is set after that, so a refused draw leaves the target
// and the cached state for drawing as they were.
bool Device::Prepare(UINT firstVertex, UINT lastVertex)
{
    Context& ctx = *m_Context;
    if (!ctx.Usable())
        return false;
    Program* program = CurrentProgram();
    if (!program)
        return false;

    // Vertex layout: every element's attribute, checked against its buffer.
    const std::vector<D3DVERTEXELEMENT9>& elements = CurrentElements();
    // The key is the declaration's serial, or the format code marked with kFvfLayout. While it
    // stays the same, the translated layout is used again.
    const uint64_t layoutKey = m_Declaration ? m_Declaration->Serial() : kFvfLayout | m_Fvf;
    if (m_LayoutKey != layoutKey) {
        m_Layout.clear();
        for (const auto& e : elements) {
            Element element {};
            element.location = AttributeLocation(e.Usage, e.UsageIndex);
            // An element without an attribute location is left out of the layout, so its stream is
            // not checked either and may be empty.
            if (element.location < 0 || !ElementFormat(e.Type, element.size, element.type, element.normalized, element.bytes))
                continue;
            element.stream = e.Stream;
            element.offset = e.Offset;
            m_Layout.push_back(element);
        }
        m_LayoutKey = layoutKey;
    }
    uint32_t used = 0;
    bool hasDiffuse = false;
    for (const Element& e : m_Layout) {
        const Stream& s = m_Streams[e.stream];
        if (!s.buffer || s.stride == 0)
            return false;
        // The end of this element in the last vertex, in 64 bits so that it cannot wrap. Stride
        // 24, last vertex 3, element offset 16 and 8 bytes give 72 + 16 + 8 = 96, so the buffer
        // needs at least 96 bytes.
        const uint64_t end = uint64_t(s.offset) + uint64_t(lastVertex) * s.stride + e.offset + e.bytes;
        if (end > s.buffer->Length())
            return false;
        used |= 1u << e.location;
        hasDiffuse = hasDiffuse || e.location == AttributeLocation(D3DDECLUSAGE_COLOR, 0);
    }
    (void)firstVertex;

    BindTarget();
    ctx.SetViewport(GLint(m_Viewport.X), GLint(m_Viewport.Y), GLsizei(m_Viewport.Width), GLsizei(m_Viewport.Height),
                    m_Viewport.MinZ, m_Viewport.MaxZ);
    // Direct3D's draws are bounded by the viewport here, so a scissor left by Clear or by text
    // must go.
    ctx.SetScissor(false);
    ctx.UseProgram(program->id);
    // Has to come before the attributes, which are stored in the bound vertex array.
    ctx.BindVertexArray(ctx.vao);
    for (const Element& e : m_Layout) {
        const Stream& s = m_Streams[e.stream];
        ctx.SetAttribute(e.location, s.buffer->Name(), e.size, e.type, e.normalized, GLsizei(s.stride),
                         uintptr_t(s.offset) + e.offset);
    }
    // An attribute left on from an earlier layout would still be fetched from its old buffer,
    // which may be too short for this draw or deleted.
    for (int location = 0; location < kAttributes; ++location)
        if (!(used & (1u << location)))
            ctx.DisableAttribute(location);

    for (int stage = 0; stage < kStages; ++stage) {
        // Stages the program does not sample are skipped, so changing them costs nothing until a
        // program reads them. An empty stage that is sampled gets texture 0.
        if (!(program->samplerMask & (1u << stage)))
            continue;
        Texture* texture = m_Textures[stage].Get();
        ctx.BindTexture(GLuint(stage), texture ? texture->Name() : 0);
        ApplySampler(DWORD(stage), texture && texture->GetLevelCount() > 1);
        ctx.BindSampler(GLuint(stage), m_Samplers[stage]);
    }
    UploadUniforms(*program, !m_VertexShader, hasDiffuse);

    const DWORD* rs = m_RenderStates;
    // A test that always passes and writes nothing, and a blend that gives the source as it is, change no
    // pixel: they are left off, which spares the renderer their work on every pixel.
    const GLenum depthFunc = CompareFunc(rs[D3DRS_ZFUNC]);
    const bool depthWrite = rs[D3DRS_ZWRITEENABLE] != FALSE;
    // GL writes depth just while the test is on. So a test that always passes must stay on if it
    // writes, and can be left off if it does not.
    const bool depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && ctx.depthBuffer && (depthWrite || depthFunc != GL_ALWAYS);
    ctx.SetDepth(depthTest, depthFunc, depthWrite);
    const GLenum blendSrc = BlendFactor(rs[D3DRS_SRCBLEND]), blendDst = BlendFactor(rs[D3DRS_DESTBLEND]);
    const GLenum blendOp = BlendOp(rs[D3DRS_BLENDOP]);
    // One times the source plus or minus zero times the target is the source. Reverse subtraction
    // would negate it, and minimum and maximum ignore the factors, so these do not count as
    // passing.
    const bool blendPasses = blendSrc == GL_ONE && blendDst == GL_ZERO && (blendOp == GL_FUNC_ADD || blendOp == GL_FUNC_SUBTRACT);
    ctx.SetBlend(rs[D3DRS_ALPHABLENDENABLE] != FALSE && !blendPasses, blendSrc, blendDst, blendOp);
    // Winding as seen on the screen (y down): with the upper-left origin GL negates the area it tests.
    const GLenum screenClockwise = ctx.clipControl ? GL_CW : GL_CCW;
    const GLenum screenCounterClockwise = ctx.clipControl ? GL_CCW : GL_CW;
    // The mode names the winding that is dropped, while GL drops the back, so the opposite winding
    // is declared the front.
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW: ctx.SetCull(true, screenCounterClockwise); break;
    case D3DCULL_CCW: ctx.SetCull(true, screenClockwise); break;
    default: ctx.SetCull(false, GL_CCW); break;
    }
    ctx.SetPolygonMode(rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                       : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                 : GL_FILL);
    return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    GLenum mode;
    uint64_t vertices;
    if (!PrimitiveVertices(type, primitiveCount, mode, vertices))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    // Two triangles of a list starting at vertex 4 take 6 vertices, so the last is 9. The zero
    // count has returned by now; with it, a list starting at 0 would wrap round here.
    const uint64_t last = uint64_t(startVertex) + vertices - 1;
    if (last > 0xFFFFFFFFull || !Prepare(startVertex, UINT(last)))
        return D3DERR_INVALIDCALL;
    m_Context->gl.DrawArrays(mode, GLint(startVertex), GLsizei(vertices));
    return D3D_OK;
}

// Draws with indices, each shifted by `baseVertexIndex`. The range of vertices the caller states
// is ignored; the real one is found by reading the indices, which costs time in proportion to
// their number.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount)
{
    GLenum mode;
    uint64_t count;
    if (!PrimitiveVertices(type, primitiveCount, mode, count))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    if (!m_Indices)
        return D3DERR_INVALIDCALL;
    const UINT size = m_Indices->IndexSize();
    // In 64 bits, so that a large start index cannot wrap and pass. This must hold before the
    // indices are read below.
    if ((uint64_t(startIndex) + count) * size > m_Indices->Length())
        return D3DERR_INVALIDCALL;
    // The vertices the indices reach must lie in the streams.
    uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    const uint8_t* bytes = m_Indices->Bytes() + size_t(startIndex) * size;
    if (size == 4) {
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t v;
            // Copied instead of read through a cast pointer, so the bytes need no alignment.
            std::memcpy(&v, bytes + i * 4, 4);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, bytes + i * 2, 2);
            lowest = std::min<uint32_t>(lowest, v);
            highest = std::max<uint32_t>(highest, v);
        }
    }
    // Signed, as the base may be negative. Indices 4 to 9 with base -4 reach vertices 0 to 5,
    // which is fine; with base -5 the first would be -1, and the draw is refused.
    const int64_t first = int64_t(baseVertexIndex) + lowest, last = int64_t(baseVertexIndex) + highest;
    if (first < 0 || last > 0xFFFFFFFFll || !Prepare(UINT(first), UINT(last)))
        return D3DERR_INVALIDCALL;
    // The element buffer belongs to the vertex array that Prepare has bound, so this has to follow
    // it.
    m_Context->BindElementBuffer(m_Indices->Name());
    m_Context->gl.DrawElementsBaseVertex(mode, GLsizei(count), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                         reinterpret_cast<const void*>(uintptr_t(startIndex) * size), baseVertexIndex);
    return D3D_OK;
}

// --- render targets ---------------------------------------------------------------------------------------

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0)
        return D3DERR_INVALIDCALL;
    // The caller owns this reference. The pointer is not null, as SetRenderTarget refuses to leave
    // the device without a target.
    m_RenderTarget->AddRef();
    *surface = m_RenderTarget.Get();
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    auto* s = dynamic_cast<Surface*>(surface);
    if (index != 0 || !s || s->GetContext() != m_Context || !s->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    m_RenderTarget = s;
    // As in Direct3D, a new target brings a viewport of its full size, which also keeps the
    // viewport from reaching outside a smaller target.
    m_Viewport = { 0, 0, s->Width(), s->Height(), 0.0f, 1.0f };
    return D3D_OK;
}

// Copies between two different surfaces of this device, scaling if the rectangles differ in size.
// Both rectangles must lie inside their surfaces. Both store the top row first, so nothing is
// turned over.
HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    auto* src = dynamic_cast<Surface*>(source);
    auto* dst = dynamic_cast<Surface*>(dest);
    if (!src || !dst || src == dst || src->GetContext() != m_Context || dst->GetContext() != m_Context)
        return D3DERR_INVALIDCALL;
    const RECT s = sourceRect ? *sourceRect : RECT { 0, 0, LONG(src->Width()), LONG(src->Height()) };
    const RECT d = destRect ? *destRect : RECT { 0, 0, LONG(dst->Width()), LONG(dst->Height()) };
    if (!ValidRect(s, src->Width(), src->Height()) || !ValidRect(d, dst->Width(), dst->Height()))
        return D3DERR_INVALIDCALL;
    Context& ctx = *m_Context;
    if (!ctx.Usable())
        return D3DERR_INVALIDCALL;
    // This replaces the draw binding; the next draw or clear binds the render target again through
    // BindTarget.
    ctx.BindReadFramebuffer(src->Framebuffer());
    ctx.BindDrawFramebuffer(dst->Framebuffer());
    ctx.SetScissor(false);
    const bool point = filter == D3DTEXF_NONE || filter == D3DTEXF_POINT;
    ctx.gl.BlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                           point ? GL_NEAREST : GL_LINEAR);
    if (Texture* t = dst->Container())
        t->MarkRendered(0);
    return D3D_OK;
}

// --- text -------------------------------------------------------------------------------------------------

HRESULT Device::HostDrawText(const HostTextDraw& draw)
{
    if (!draw.Quads || draw.QuadCount == 0 || !draw.Atlas || draw.AtlasWidth == 0 || draw.AtlasHeight == 0)
        return D3D_OK;
    Context& ctx = *m_Context;
    if (!ctx.Usable())
        return D3DERR_INVALIDCALL;
    auto& gl = ctx.gl;
    if (!m_TextProgram) {
        std::string log;
        std::string vertex = kTextVertexShader;
        // Without clip control GL puts clip y 1 in the last row, so y is turned over to keep the
        // top of the picture in the first.
        if (ctx.legacy)
            vertex += "    gl_Position.y = -gl_Position.y;\n";
        vertex += "}\n";
        const GLuint vs = ctx.CompileShader(GL_VERTEX_SHADER, vertex, &log);
        const GLuint ps = ctx.CompileShader(GL_FRAGMENT_SHADER, kTextPixelShader, &log);
        if (!vs || !ps) {
            std::fprintf(stderr, "gl: text program not compiled: %s\n", log.c_str());
            return D3DERR_INVALIDCALL;
        }
        m_TextProgram = gl.CreateProgram();
        gl.AttachShader(m_TextProgram, vs);
        gl.AttachShader(m_TextProgram, ps);
        gl.LinkProgram(m_TextProgram);
        // Just marked for deletion while they are attached; GL frees them with the program.
        gl.DeleteShader(vs);
        gl.DeleteShader(ps);
        m_TextTarget = gl.GetUniformLocation(m_TextProgram, "hTarget");
        m_TextColor = gl.GetUniformLocation(m_TextProgram, "hColor");
        ctx.UseProgram(m_TextProgram);
        // The unit is fixed, so this uniform is set once, with the program in use.
        gl.Uniform1i(gl.GetUniformLocation(m_TextProgram, "hAtlas"), GLint(kTextUnit));
        gl.GenVertexArrays(1, &m_TextVao);
        gl.GenBuffers(1, &m_TextBuffer);
        gl.GenSamplers(1, &m_TextSampler);
        // Nearest filtering takes the atlas texels as they are, without mixing in a neighbouring
        // glyph at the edges.
        gl.SamplerParameteri(m_TextSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.SamplerParameteri(m_TextSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.SamplerParameteri(m_TextSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(m_TextSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    TextAtlas& atlas = m_Atlases[draw.AtlasId];
    // The atlas is uploaded when its id is new or its version differs from the one kept. Changed
    // pixels under the same id and version would not be seen.
    if (!atlas.texture || atlas.version != draw.AtlasVersion) {
        if (!atlas.texture)
            gl.GenTextures(1, &atlas.texture);
        ctx.BindForUpload(atlas.texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, GLsizei(draw.AtlasWidth), GLsizei(draw.AtlasHeight), 0, GL_RED,
                      GL_UNSIGNED_BYTE, draw.Atlas);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        atlas.version = draw.AtlasVersion;
        atlas.bytes = size_t(draw.AtlasWidth) * draw.AtlasHeight;
    }

    const LONG tw = LONG(m_RenderTarget->Width()), th = LONG(m_RenderTarget->Height());
    // The scissor is the clip rectangle cut to the target. If nothing is left the text is
    // invisible, and this returns before GL state is touched for drawing.
    const LONG x0 = std::max<LONG>(draw.Clip.left, 0), y0 = std::max<LONG>(draw.Clip.top, 0);
    const LONG x1 = std::min(draw.Clip.right, tw), y1 = std::min(draw.Clip.bottom, th);
    if (x0 >= x1 || y0 >= y1)
        return D3D_OK;

    m_TextVertices.clear();
    m_TextVertices.reserve(size_t(draw.QuadCount) * 24);
    for (UINT i = 0; i < draw.QuadCount; ++i) {
        const HostGlyphQuad& q = draw.Quads[i];
        const float l = float(q.x), t = float(q.y), r = float(q.x + q.width), b = float(q.y + q.height);
        // Two triangles that share the diagonal from top left to bottom right: 6 vertices of 4
        // floats, position then atlas coordinates, hence the 24 floats reserved for each quad.
        const float corners[6][4] = { { l, t, q.u0, q.v0 }, { r, t, q.u1, q.v0 }, { r, b, q.u1, q.v1 },
                                      { l, t, q.u0, q.v0 }, { r, b, q.u1, q.v1 }, { l, b, q.u0, q.v1 } };
        for (const auto& c : corners)
            m_TextVertices.insert(m_TextVertices.end(), c, c + 4);
    }

    // The text's own state; the program's is applied again by the next draw.
    BindTarget();
    // The glyph positions count from the corner of the target, so the whole target is the viewport
    // here, whatever the program has set.
    ctx.SetViewport(0, 0, GLsizei(tw), GLsizei(th), 0.0f, 1.0f);
    ctx.SetScissor(true, x0, y0, x1 - x0, y1 - y0);
    ctx.SetDepth(false, GL_LEQUAL, false);
    ctx.SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    ctx.SetCull(false, GL_CCW);
    ctx.SetPolygonMode(GL_FILL);
    ctx.UseProgram(m_TextProgram);
    // Turns pixels into clip space: on a target 800 wide, x = 400 gives 400 * 2 / 800 - 1 = 0, the
    // middle.
    const float target[4] = { 2.0f / float(tw), 2.0f / float(th), 0, 0 };
    gl.Uniform4fv(m_TextTarget, 1, target);
    float color[4];
    ColorToFloats(draw.Color, color);
    gl.Uniform4fv(m_TextColor, 1, color);
    ctx.BindTexture(kTextUnit, atlas.texture);
    ctx.BindSampler(kTextUnit, m_TextSampler);
    // The glyph vertices go into a ring: each text after the last, without waiting for draws that read
    // the earlier ones; new storage when the ring is full.
    ctx.BindVertexArray(m_TextVao);
    ctx.BindArrayBuffer(m_TextBuffer);
    const size_t bytes = m_TextVertices.size() * sizeof(float);
    // The ring does not wrap round. When the text does not fit, BufferData gives the buffer new
    // storage and leaves the old to the draws still reading it. The size does not shrink and
    // starts at 256 KiB or more.
    if (bytes > m_TextRingSize || m_TextRingUsed + bytes > m_TextRingSize) {
        m_TextRingSize = std::max<size_t>(m_TextRingSize, std::max<size_t>(bytes, 256 * 1024));
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_TextRingSize), nullptr, GL_STREAM_DRAW);
        m_TextRingUsed = 0;
    }
    // Unsynchronized means that GL does not wait for earlier draws. That holds good because each
    // part of the storage is written once: the used size grows with each text and returns to 0
    // just with new storage.
    void* ring = gl.MapBufferRange(GL_ARRAY_BUFFER, GLintptr(m_TextRingUsed), GLsizeiptr(bytes),
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (ring) {
        std::memcpy(ring, m_TextVertices.data(), bytes);
        gl.UnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(m_TextRingUsed), GLsizeiptr(bytes), m_TextVertices.data());
    }
    // The attribute points at the start of the buffer for each text, so its cached pointer stays
    // valid. The place in the ring is given by the first vertex instead: a vertex is 16 bytes, so
    // after 10 quads, 960 bytes, the next text starts at vertex 60.
    ctx.SetAttribute(0, m_TextBuffer, 4, GL_FLOAT, GL_FALSE, 16, 0);
    gl.DrawArrays(GL_TRIANGLES, GLint(m_TextRingUsed / 16), GLsizei(draw.QuadCount * 6));
    m_TextRingUsed += bytes;
    ctx.BindVertexArray(ctx.vao);
    return D3D_OK;
}

// --- readback ---------------------------------------------------------------------------------------------

bool Device::Read(Surface* surface, std::vector<uint32_t>& pixels, UINT& width, UINT& height)
{
    Context& ctx = *m_Context;
    if (!surface || surface->GetContext() != m_Context || !ctx.Usable())
        return false;
    width = surface->Width();
    height = surface->Height();
    pixels.assign(size_t(width) * height, 0);
    ctx.BindReadFramebuffer(surface->Framebuffer());
    // This pair of format and type gives each pixel as a 32-bit number with alpha in the top byte,
    // then red, green and blue, the layout of a D3DCOLOR.
    ctx.gl.ReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return ctx.gl.GetError() == GL_NO_ERROR;
}

} // namespace host::gl
