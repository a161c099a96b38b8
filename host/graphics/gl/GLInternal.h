// Inside the OpenGL backend: the context shared by the device and its resources, the cache of GL state
// (the Direct3D state the device holds is the truth; what is bound in GL is only remembered here so that
// nothing is set twice), and the resource objects.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <SDL.h>

#include "host/graphics/D3D9.h"
#include "host/graphics/DeviceState.h"
#include "host/graphics/gl/GLFunctions.h"
#include "host/graphics/ShaderContainer.h"

namespace host::gl {

class Device;
class Texture;
class BufferStore;

constexpr int kStages = int(device::kSamplers);
constexpr int kStreams = int(device::kStreams);
constexpr int kVertexConstants = int(device::kVertexConstants);
constexpr int kPixelConstants = int(device::kPixelConstants);
constexpr int kAttributes = 16;
constexpr GLuint kUploadUnit = 15; // texture unit for uploads and readbacks, never used by draws
constexpr GLuint kTextUnit = 8;    // texture unit of the glyph atlas

uint64_t NextSerial();

// A shader input or output, known by its semantic.
struct Varying {
    uint32_t usage = 0;
    uint32_t index = 0;
    uint32_t components = 4;
    std::string Name() const; // "TEXCOORD0", "COLOR1", ...
};

// The vertex attribute location a semantic is fed through; -1 for semantics that are never fed.
int AttributeLocation(uint32_t usage, uint32_t index);

// ---------------------------------------------------------------------------------------------------------
// GLSL from compiled shader code

struct TranslatedShader {
    bool ok = false;
    std::string error;
    std::string body;              // GLSL with the shader's own entry renamed; the stage's main is added later
    std::vector<Varying> varyings; // vertex shader: outputs; pixel shader: inputs
    uint32_t constantCount = 0;    // registers of the flattened constant array
    uint32_t samplerMask = 0;      // stages sampled
    uint32_t pixelPosition = 0;    // pixel shader: components of its VPOS input, 0 without one
};

TranslatedShader TranslateShader(const ShaderContainer& container);

// The main functions that complete a translated body, and the built-in fixed-function stages.
// `legacy`: no clip control, so the vertex stage converts orientation and depth range itself.
std::string VertexShaderMain(const std::vector<Varying>& outputs, const std::vector<Varying>& pixelInputs, bool legacy);
std::string PixelShaderMain(const std::vector<Varying>& inputs, uint32_t pixelPosition);
std::string FixedVertexShader(const std::vector<Varying>& pixelInputs, bool legacy);
std::string FixedPixelShader(bool textured);
std::vector<Varying> FixedPixelInputs();

// ---------------------------------------------------------------------------------------------------------
// Programs

struct Program {
    GLuint id = 0;
    bool failed = false;
    uint64_t vsSerial = 0, psSerial = 0; // 0: fixed function
    GLint vsConstants = -1, psConstants = -1, wvp = -1, ffLit = -1, ffMode = -1, fix = -1;
    GLsizei vsConstantCount = 0, psConstantCount = 0;
    uint32_t samplerMask = 0;
    uint64_t vsVersion = ~0ull, psVersion = ~0ull, wvpVersion = ~0ull;
    float lit[4] = { -1, -1, -1, -1 }, mode[4] = { -1, -1, -1, -1 }, fixValue[4] = { -1, -1, -1, -1 };
};

// ---------------------------------------------------------------------------------------------------------
// The context: one per device, alive until the device and its last resource are gone.

struct AttributeState {
    int enabled = -1; // -1: not known
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    bool known = false;
};

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    // Creates the GL context in `window`; false (with nothing left behind) when that cannot be had.
    bool Create(SDL_Window* window, bool legacy);

    // True when GL may be called: the device is alive and the context is current.
    bool Usable();

    Functions gl;
    SDL_Window* window = nullptr;
    SDL_GLContext glContext = nullptr;
    int version = 0;          // major * 10 + minor
    bool clipControl = false; // glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE) in effect
    bool legacy = false;
    float maxAnisotropy = 1.0f;
    // The finest step, in pixels, to which the rasteriser snaps vertex positions (GL_SUBPIXEL_BITS).
    float subpixelStep = 1.0f / 256.0f;
    Device* device = nullptr; // null once the device is released

    // Shared GL objects
    GLuint vao = 0;
    GLuint depthBuffer = 0; // the device's 16-bit depth buffer, attached to every target

    // Programs by (vertex shader serial, pixel shader serial); fixed-function stages made on demand. The
    // fixed-function pixel stage comes in two, known by serials no shader has.
    static constexpr uint64_t kFixedTextured = 0, kFixedUntextured = ~0ull;
    std::map<std::pair<uint64_t, uint64_t>, Program> programs;
    std::map<std::string, GLuint> fixedVertexShaders; // by pixel input signature
    GLuint fixedPixelShaders[2] = {};                 // untextured, textured
    void ForgetShader(uint64_t serial); // deletes the programs that use it

    GLuint CompileShader(GLenum stage, const std::string& source, std::string* log);

    // Cached GL state
    void UseProgram(GLuint program);
    void BindDrawFramebuffer(GLuint fbo);
    void BindReadFramebuffer(GLuint fbo);
    void SetViewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ);
    void SetScissor(bool on, GLint x = 0, GLint y = 0, GLsizei w = 0, GLsizei h = 0);
    void SetDepth(bool test, GLenum func, bool write);
    void SetDepthMask(bool write);
    void SetBlend(bool on, GLenum src, GLenum dst, GLenum equation);
    void SetCull(bool on, GLenum frontFace);
    void SetPolygonMode(GLenum mode);
    void BindTexture(GLuint unit, GLuint texture);
    void BindSampler(GLuint unit, GLuint sampler);
    void BindVertexArray(GLuint vao);
    void BindArrayBuffer(GLuint buffer);
    void BindElementBuffer(GLuint buffer); // of the bound vertex array
    void SetAttribute(int location, GLuint buffer, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                      uintptr_t offset);
    void DisableAttribute(int location);
    void ActiveUnit(GLuint unit);
    // Binds `texture` on the upload unit for creation, uploads and readbacks.
    void BindForUpload(GLuint texture);
    // Objects about to be deleted: their names may come back from GL for new objects.
    void Forget(GLuint deletedTexture);
    void ForgetBuffer(GLuint deletedBuffer);
    void ForgetFramebuffer(GLuint deletedFbo);

    // The live resources of this context (for the memory figures of ResourceUsage).
    std::unordered_set<const Texture*> liveTextures;
    std::unordered_set<const BufferStore*> liveBuffers;
    size_t liveShaders = 0;

private:
    GLuint m_Program = ~0u, m_DrawFbo = ~0u, m_ReadFbo = ~0u;
    GLint m_Viewport[4] = { -1, -1, -1, -1 };
    float m_DepthRange[2] = { -1, -1 };
    int m_Scissor = -1;
    GLint m_ScissorBox[4] = { -1, -1, -1, -1 };
    int m_DepthTest = -1, m_DepthWrite = -1, m_Blend = -1, m_Cull = -1;
    GLenum m_DepthFunc = 0, m_BlendSrc = 0, m_BlendDst = 0, m_BlendEquation = 0, m_FrontFace = 0, m_PolygonMode = 0;
    GLuint m_ActiveUnit = ~0u;
    GLuint m_Textures[16] = {};
    GLuint m_Samplers[16] = {};
    GLuint m_Vao = ~0u, m_ArrayBuffer = ~0u;
    std::map<GLuint, GLuint> m_ElementBuffers; // per vertex array
    std::map<GLuint, std::vector<AttributeState>> m_Attributes;
};

using ContextPtr = std::shared_ptr<Context>;

// ---------------------------------------------------------------------------------------------------------
// Resources

// A render target or StretchRect operand: the back buffer, or a level of a texture.
class Surface final : public IDirect3DSurface9 {
public:
    // A back buffer of its own (own reference count) or a texture level (counted with its texture).
    Surface(ContextPtr context, UINT width, UINT height, D3DFORMAT format, Texture* container, UINT level);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

    // The framebuffer that draws into this surface (made on first use).
    GLuint Framebuffer();
    // Makes the back buffer's storage (for a surface without container).
    bool CreateBackBuffer();

    UINT Width() const { return m_Width; }
    UINT Height() const { return m_Height; }
    Texture* Container() const { return m_Container; }
    bool IsRenderTarget() const;
    const ContextPtr& GetContext() const { return m_Context; }

private:
    ContextPtr m_Context;
    UINT m_Width, m_Height;
    D3DFORMAT m_Format;
    Texture* m_Container;
    UINT m_Level;
    ULONG m_RefCount = 1;
    GLuint m_Fbo = 0;
    GLuint m_ColorBuffer = 0; // back buffer only
};

class Texture final : public RefCounted<IDirect3DTexture9> {
public:
    Texture(ContextPtr context, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool CreateStorage();

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD GetLevelCount() override { return DWORD(m_Levels.size()); }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint Name() const { return m_Texture; }
    DWORD Usage() const { return m_Usage; }
    D3DFORMAT Format() const { return m_Format; }
    D3DPOOL Pool() const { return m_Pool; }
    UINT LevelWidth(UINT level) const { return m_Levels[level].width; }
    UINT LevelHeight(UINT level) const { return m_Levels[level].height; }
    void MarkRendered(UINT level) { m_Levels[level].hasContent = true; }
    const ContextPtr& GetContext() const { return m_Context; }
    // Bytes of the GL storage of every level, and of what the backend holds in system memory for it.
    size_t StorageBytes() const;
    size_t HostBytes() const;

protected:
    ~Texture() override;

private:
    struct Level {
        UINT width = 0, height = 0;
        bool hasContent = false; // GL holds pixels written by a lock, a render or a mip build
        bool locked = false;
        DWORD flags = 0;
        RECT rect {};
        std::vector<uint8_t> bytes; // while locked: the whole level
        std::unique_ptr<Surface> surface;
    };
    UINT BytesPerPixel() const { return m_Format == D3DFMT_A8 ? 1 : 4; }
    void Upload(UINT level, const RECT& rect);

    ContextPtr m_Context;
    DWORD m_Usage;
    D3DFORMAT m_Format;
    D3DPOOL m_Pool;
    GLuint m_Texture = 0;
    std::vector<Level> m_Levels;
};

// The common part of vertex and index buffers: a CPU copy that Lock hands out and Unlock uploads.
class BufferStore {
public:
    BufferStore(ContextPtr context, UINT length, DWORD usage, D3DPOOL pool);
    ~BufferStore();
    bool Create();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    GLuint Name() const { return m_Buffer; }
    UINT Length() const { return UINT(m_Bytes.size()); }
    const uint8_t* Bytes() const { return m_Bytes.data(); }
    const ContextPtr& GetContext() const { return m_Context; }
    HRESULT GetDevice(IDirect3DDevice9** device);
    size_t HostBytes() const { return m_Bytes.capacity(); }

protected:
    DWORD m_Usage;
    D3DPOOL m_Pool;

private:
    struct LockedRange {
        UINT offset, size;
        DWORD flags;
    };
    ContextPtr m_Context;
    GLuint m_Buffer = 0;
    std::vector<uint8_t> m_Bytes;
    std::vector<LockedRange> m_Locks;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public BufferStore {
public:
    VertexBuffer(ContextPtr context, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : BufferStore(std::move(context), length, usage, pool), m_Fvf(fvf)
    {
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return BufferStore::GetDevice(device); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return BufferStore::Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return BufferStore::Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DWORD m_Fvf;
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public BufferStore {
public:
    IndexBuffer(ContextPtr context, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : BufferStore(std::move(context), length, usage, pool), m_Format(format)
    {
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return BufferStore::GetDevice(device); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return BufferStore::Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return BufferStore::Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT Format() const { return m_Format; }
    UINT IndexSize() const { return m_Format == D3DFMT_INDEX32 ? 4 : 2; }

private:
    D3DFORMAT m_Format;
};

class VertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9> {
public:
    explicit VertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements)
        : m_Elements(std::move(elements)), m_Serial(NextSerial())
    {
    }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_Elements; }
    // Never shared with another declaration, also one made where a released one stood.
    uint64_t Serial() const { return m_Serial; }

private:
    std::vector<D3DVERTEXELEMENT9> m_Elements;
    uint64_t m_Serial;
};

class VertexShader final : public RefCounted<IDirect3DVertexShader9> {
public:
    VertexShader(ContextPtr context, TranslatedShader translated);
    uint64_t Serial() const { return m_Serial; }
    const TranslatedShader& Translated() const { return m_Translated; }
    const ContextPtr& GetContext() const { return m_Context; }
    // The GL vertex stage that feeds a pixel stage with these inputs (compiled on first use; 0 on failure).
    GLuint StageFor(const std::vector<Varying>& pixelInputs, std::string* log);

protected:
    ~VertexShader() override;

private:
    ContextPtr m_Context;
    uint64_t m_Serial;
    TranslatedShader m_Translated;
    std::map<std::string, GLuint> m_Stages;
};

class PixelShader final : public RefCounted<IDirect3DPixelShader9> {
public:
    PixelShader(ContextPtr context, TranslatedShader translated);
    uint64_t Serial() const { return m_Serial; }
    const TranslatedShader& Translated() const { return m_Translated; }
    const ContextPtr& GetContext() const { return m_Context; }
    GLuint Stage(std::string* log);

protected:
    ~PixelShader() override;

private:
    ContextPtr m_Context;
    uint64_t m_Serial;
    TranslatedShader m_Translated;
    GLuint m_Stage = 0;
    bool m_Tried = false;
};

std::string SignatureOf(const std::vector<Varying>& varyings);

} // namespace host::gl
