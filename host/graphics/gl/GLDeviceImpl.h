// The device of the OpenGL backend. Every Set* call only records Direct3D state; draws, clears and copies
// bring GL up to that state first (through the context's cache), so whatever GL work happens in between
// (resource creation, text) cannot disturb what the program has set.
#pragma once
#include <chrono>
#include <map>
#include <vector>

#include "host/core/ComPtr.h"
#include "host/graphics/gl/GLInternal.h"

namespace host::gl {

// Keeps a shadow copy of the Direct3D state next to the GL objects derived from it. Derived data
// such as the vertex layout, the linked program and the sampler objects is stored with a key, a
// version or a dirty flag, so it can be compared with the recorded state and rebuilt only on a
// change. Bound resources are held through ComPtr, so they outlive the program's own references.
// The destructor is private, so outside code cannot delete a device or put one on the stack and
// has to drop its reference instead.
class Device final : public IDirect3DDevice9 {
public:
    // Set-up is split in two because a constructor has no return value: Init reports through its
    // bool whether it worked. The presentation parameters are copied into the device, so the
    // caller's structure need not outlive the call.
    Device(ContextPtr context, const D3DPRESENT_PARAMETERS& parameters, DWORD behaviour);
    bool Init();

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;

    HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    // Counts are in registers of four floats, not in floats: a vector4fCount of 3 reads 12 floats
    // from data. The range startRegister + vector4fCount has to fit the constant array of
    // kVertexConstants registers.
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* sharedHandle) override;

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offsetInBytes, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    // minVertexIndex is relative to baseVertexIndex, as in Direct3D: with a base of 100, a minimum
    // of 4 and numVertices 8, the draw uses vertices 104 to 111. The base is signed, so it may
    // also shift indices downwards.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;

    HRESULT HostDrawText(const HostTextDraw& draw) override;
    void HostReleaseAtlas(uint64_t atlasId) override;

    // Host-only
    bool Read(Surface* surface, std::vector<uint32_t>& pixels, UINT& width, UINT& height);
    // Hands out a borrowed pointer without adding a reference; it is good only as long as
    // something, here m_BackBuffer, holds the surface.
    Surface* BackBuffer() const { return m_BackBuffer.Get(); }
    const ContextPtr& GetContext() const { return m_Context; }
    void SetLost(bool lost) { m_Lost = lost; }
    void TextAtlasUsage(size_t& count, size_t& bytes) const;

private:
    ~Device() override;

    // Vertex n of a stream starts at byte offset + n * stride of the buffer: with offset 64 and
    // stride 32, vertex 3 is at byte 160.
    struct Stream {
        ComPtr<VertexBuffer> buffer;
        UINT offset = 0;
        UINT stride = 0;
    };
    // One vertex attribute in the terms glVertexAttribPointer takes. The normalized flag decides
    // how integer components reach the shader: an unsigned byte of 255 arrives as 1.0 with it and
    // as 255.0 without.
    struct Element {
        int location;
        UINT stream, offset, bytes;
        GLint size;
        GLenum type;
        GLboolean normalized;
    };
    // The version tells which state of the atlas the GL texture was filled from. A texture name of
    // 0 means that none has been created, since glGenTextures does not return 0.
    struct TextAtlas {
        GLuint texture = 0;
        uint64_t version = 0;
        size_t bytes = 0;
    };

    // Returns a reference, not a copy. References to entries of a std::map stay valid when further
    // entries are inserted, so expanding another FVF code does not disturb one already handed out.
    const std::vector<D3DVERTEXELEMENT9>& CurrentElements();
    bool Prepare(UINT firstVertex, UINT lastVertex);
    Program* CurrentProgram();
    // Links the current shaders, or the fixed-function stages with or without stage 0's texture.
    bool Link(Program& program, bool textured);
    void UploadUniforms(Program& program, bool fixedVertex, bool hasDiffuse);
    // Brings a stage's sampler object up to its states, for a texture with mipmaps or without.
    void ApplySampler(DWORD stage, bool mipmapped);
    void BindTarget();
    void Pace();

    // Starts at 1: the creator owns the first reference, so wrapping a new device in a pointer
    // that adds its own would leave one too many.
    ULONG m_RefCount = 1;
    ContextPtr m_Context;
    D3DPRESENT_PARAMETERS m_Parameters;
    DWORD m_Behaviour;
    bool m_InScene = false;
    bool m_Lost = false;

    // The arrays are indexed directly by the enumeration value, which therefore has to be checked
    // against the array size first. Zero is not Direct3D's default for every state (D3DRS_ZFUNC
    // starts as D3DCMP_LESSEQUAL, for one), so the real defaults must be stored before the program
    // reads or draws with them.
    DWORD m_RenderStates[D3DRS_MAX] = {};
    DWORD m_SamplerStates[kStages][D3DSAMP_MAX] = {};
    DWORD m_TextureStageStates[kStages][D3DTSS_MAX] = {};
    bool m_SamplerDirty[kStages] = {};
    // GL folds Direct3D's separate minifying and mip filters into one setting. A mipmapping filter
    // on a texture that lacks its mip levels makes the texture incomplete, so the same sampler
    // states need different GL values depending on the texture bound.
    int m_SamplerMipmapped[kStages] = {}; // what the minifying filter was set for: 1 mipmapped, 0 not
    GLuint m_Samplers[kStages] = {};
    // Zeroed, which is not the identity: they need identity values before use, or every position
    // collapses to zero. Direct3D multiplies row vectors, so a position passes through world, then
    // view, then projection.
    D3DMATRIX m_World {}, m_View {}, m_Projection {};
    // Starts at 1 so that a remembered version of 0 counts as out of date from the beginning.
    uint64_t m_TransformVersion = 1;
    D3DMATERIAL9 m_Material {};
    D3DVIEWPORT9 m_Viewport {};

    DWORD m_Fvf = 0;
    ComPtr<VertexDeclaration> m_Declaration;
    std::map<DWORD, std::vector<D3DVERTEXELEMENT9>> m_FvfElements;
    std::vector<Element> m_Layout;
    // What m_Layout was built from: a declaration's serial, or kFvfLayout with the FVF code; 0 for none.
    static constexpr uint64_t kFvfLayout = 1ull << 63;
    // The top bit keeps the two kinds of key apart: FVF 0x112 gives 0x8000000000000112, which no
    // declaration serial below 2^63 can equal. Even FVF code 0 yields a key other than 0, the
    // value for no layout.
    uint64_t m_LayoutKey = 0;
    ComPtr<VertexShader> m_VertexShader;
    ComPtr<PixelShader> m_PixelShader;
    // A plain pointer that holds no reference, so it must not be used after the program it points
    // to is gone. It belongs together with m_ProgramKey: change one without the other and a stale
    // program could be taken for the current one.
    Program* m_Program = nullptr;
    // All ones rather than zeros, so that a first key made of zeros still differs and leads to a
    // lookup.
    std::pair<uint64_t, uint64_t> m_ProgramKey { ~0ull, ~0ull }; // what m_Program was looked up by
    float m_VertexConstants[kVertexConstants][4] = {};
    float m_PixelConstants[kPixelConstants][4] = {};
    uint64_t m_VertexConstantVersion = 1, m_PixelConstantVersion = 1;

    // What the device holds: bound objects keep a reference each.
    ComPtr<Texture> m_Textures[kStages];
    Stream m_Streams[kStreams];
    ComPtr<IndexBuffer> m_Indices;
    // Held separately from the render target, so that drawing into another surface leaves the back
    // buffer alive for presenting and for reading back.
    ComPtr<Surface> m_BackBuffer;
    ComPtr<Surface> m_RenderTarget;

    // Text
    GLuint m_TextProgram = 0, m_TextVao = 0, m_TextBuffer = 0, m_TextSampler = 0;
    // -1 is what glGetUniformLocation answers for a name it does not find, and glUniform calls
    // ignore that location without an error.
    GLint m_TextTarget = -1, m_TextColor = -1;
    std::map<uint64_t, TextAtlas> m_Atlases;
    std::vector<float> m_TextVertices;
    size_t m_TextRingSize = 0, m_TextRingUsed = 0;

    // Frame pacing
    std::chrono::steady_clock::time_point m_LastPresent {};
    // A steady clock does not jump when the system time is set, which could otherwise turn a short
    // wait into a very long one. At about 60 Hz, successive frames lie some 16.7 ms apart.
    std::chrono::steady_clock::time_point m_NextFrame {};
    int m_FastPresents = 0;
    bool m_VsyncMissing = false;
};

} // namespace host::gl
