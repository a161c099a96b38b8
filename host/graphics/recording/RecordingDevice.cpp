// The recording device: keeps the full device state, records every call, snapshots the state of every
// draw and checks what a real device would refuse or what would read outside a buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "host/core/ComPtr.h"
#include "host/graphics/recording/RecordingObjects.h"

namespace host::recording {
namespace {

// Implements the recording device on the CPU: calls go through DeviceImpl, which logs them before
// checking their arguments, then updates m_State and the references in m_Held that stand behind
// its pointers. A draw copies the whole of m_State into its record and is then judged by CheckDraw
// from that copy, while clears and StretchRect really change pixels in memory. Bindings go through
// Bind, so the visible pointer and its reference change together. The device lives until both the
// application's references and the internal ones are gone. The log queries at the end read what
// these calls left behind.
Device* g_LastDevice = nullptr;

// Turns a window handle or rectangle pointer into a plain address for a call's object list.
// Nothing is read through it.
const void* Obj(const void* p) { return p; }

// The sixteen elements row by row. A null matrix gives an empty list, so SetTransform can log the
// call before it refuses it.
std::vector<float> MatrixFloats(const D3DMATRIX* m)
{
    if (!m)
        return {};
    return std::vector<float>(&m->m[0][0], &m->m[0][0] + 16);
}

// Vertices (or indices) that `count` primitives of a type use.
uint64_t ElementCount(D3DPRIMITIVETYPE type, UINT count)
{
    // Without this a strip or fan of no primitives would still ask for one or two vertices, and
    // CheckDraw could refuse an empty draw.
    if (count == 0)
        return 0;
    // The products are worked out in 64 bits so that a huge count cannot wrap to a small one. Four
    // triangles need 12 vertices as a list but 6 as a strip or fan; four lines need 8 as a list
    // but 5 as a strip.
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return uint64_t(count) * 2;
    case D3DPT_LINESTRIP:
        return uint64_t(count) + 1;
    case D3DPT_TRIANGLELIST:
        return uint64_t(count) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return uint64_t(count) + 2;
    }
    return 0;
}

// A range test, which relies on the primitive types being numbered without gaps from point list to
// triangle fan.
bool ValidPrimitive(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

class DeviceImpl final : public Device {
public:
    // Not recorded: it changes nothing and the texture loader asks it on every load.
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (!caps)
            return D3DERR_INVALIDCALL;
        *caps = CurrentCaps();
        return D3D_OK;
    }
    DeviceImpl(HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters)
    {
        m_FocusWindow = focusWindow;
        m_BehaviorFlags = behaviorFlags;
        m_Parameters = parameters;
        // Created with the render target usage because SetRenderTarget demands that flag; without
        // it an application could not set the back buffer again after drawing to a texture.
        m_BackBufferSurface = std::make_unique<Surface>(this, nullptr, 0, parameters.BackBufferWidth,
                                                        parameters.BackBufferHeight, parameters.BackBufferFormat,
                                                        D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        m_BackBuffer = m_BackBufferSurface.get();

        device::DefaultRenderStates(m_State.renderStates, parameters.EnableAutoDepthStencil != FALSE);
        for (auto& stage : m_State.samplerStates)
            device::DefaultSamplerStates(stage);
        for (DWORD stage = 0; stage < device::kTextureStages; ++stage)
            device::DefaultTextureStageStates(m_State.textureStageStates[stage], stage);
        m_State.world = m_State.view = m_State.projection = device::IdentityMatrix();
        // From here on a render target is bound until the last public Release: SetRenderTarget
        // refuses null. SetViewport and GetRenderTarget use the pointer without a test and depend
        // on this.
        Bind(m_Held.renderTarget, m_State.renderTarget, m_BackBuffer);
        m_State.viewport = { 0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f };
        g_LastDevice = this;
    }

    // Clears the global only if it still names this device, so destroying an older device does not
    // hide a newer one. When the newest one goes, LastDevice gives null even if an older one still
    // exists.
    ~DeviceImpl() override
    {
        if (g_LastDevice == this)
            g_LastDevice = nullptr;
    }

    // ----- reference counting: the application's references and the resources' references

    ULONG AddRef() override { return ++m_PublicRefs; }

    // Gives back one application reference. At zero the bindings are dropped, and the object
    // itself goes only when no internal reference is left either. A further call at zero returns 0
    // and changes nothing, so the unsigned count cannot wrap.
    ULONG Release() override
    {
        if (m_PublicRefs == 0)
            return 0;
        const ULONG count = --m_PublicRefs;
        if (count == 0) {
            // A resource released by UnbindAll may give back its own internal reference. The
            // public count is already 0 here, so without this extra one the device could be
            // deleted halfway through the unbinding.
            ++m_InternalRefs; // keep this object while the bindings let go
            UnbindAll();
            ReleaseInternalRef();
        }
        // Returns the local copy, since the device may have been deleted by the call above and its
        // members can no longer be read.
        return count;
    }

    void AddInternalRef() override { ++m_InternalRefs; }

    // Deletes the device when the last reference of both kinds is gone. While the application
    // still holds one, the internal count may fall to 0 and rise again without harm.
    void ReleaseInternalRef() override
    {
        if (--m_InternalRefs == 0 && m_PublicRefs == 0)
            delete this;
    }

    // ----- scenes, present, clear

    HRESULT BeginScene() override
    {
        RecordCall({ "BeginScene", {}, {}, {} });
        // The open scene stays open after a refused nested call, so a single EndScene still closes
        // it.
        if (m_InScene) {
            AddFault("BeginScene inside a scene");
            return D3DERR_INVALIDCALL;
        }
        m_InScene = true;
        return D3D_OK;
    }

    HRESULT EndScene() override
    {
        RecordCall({ "EndScene", {}, {}, {} });
        if (!m_InScene) {
            AddFault("EndScene without BeginScene");
            return D3DERR_INVALIDCALL;
        }
        m_InScene = false;
        return D3D_OK;
    }

    // Refused inside a scene, and then not counted. Otherwise the present is counted first and the
    // result set by the test returned, so PresentCount includes presents that report a failure
    // such as a lost device.
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override
    {
        RecordCall({ "Present", {}, { Obj(source), Obj(dest), Obj(overrideWindow), dirtyRegion }, {} });
        if (m_InScene) {
            AddFault("Present inside a scene");
            return D3DERR_INVALIDCALL;
        }
        ++m_PresentCount;
        return CurrentPresentResult();
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        RecordCall({ "Clear", { count, flags, color, stencil }, { rects }, { z } });
        // A refused clear leaves its entry in Calls but no ClearRecord, and no pixel changes. Flag
        // bits other than target, depth and stencil are refused too.
        if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
            return D3DERR_INVALIDCALL;
        // Depth and stencil clears need the buffer to clear.
        const bool depth = m_Parameters.EnableAutoDepthStencil != FALSE;
        // One impossible part refuses the whole clear: target plus stencil on a device whose depth
        // format is not D24S8 does not clear the target either.
        if (((flags & D3DCLEAR_ZBUFFER) && !depth)
            || ((flags & D3DCLEAR_STENCIL) && (!depth || m_Parameters.AutoDepthStencilFormat != D3DFMT_D24S8)))
            return D3DERR_INVALIDCALL;
        ClearRecord record;
        // With a count of 0 the list stays empty even if a pointer was given, and FillTarget then
        // takes the whole viewport.
        if (rects)
            record.rects.assign(rects, rects + count);
        record.flags = flags;
        record.color = color;
        record.z = z;
        record.stencil = stencil;
        // The target and viewport are copied because later calls may change both. FillTarget works
        // from this record, not from the current state.
        record.target = m_State.renderTarget;
        record.viewport = m_State.viewport;
        m_Clears.push_back(record);
        if (flags & D3DCLEAR_TARGET)
            FillTarget(record);
        return D3D_OK;
    }

    // ----- states

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // The log entry comes before the check, so a test can also find refused calls with the
        // arguments they had. The check must come before the array access below, as the state
        // number is used directly as an index.
        RecordCall({ "SetRenderState", { state, value }, {}, {} });
        if (!device::ValidRenderState(state))
            return D3DERR_INVALIDCALL;
        m_State.renderStates[state] = value;
        return D3D_OK;
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        RecordCall({ "GetRenderState", { state }, {}, {} });
        if (!device::ValidRenderState(state) || !value)
            return D3DERR_INVALIDCALL;
        *value = m_State.renderStates[state];
        return D3D_OK;
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        RecordCall({ "SetSamplerState", { sampler, type, value }, {}, {} });
        if (!device::ValidSamplerState(sampler, type))
            return D3DERR_INVALIDCALL;
        // Both indices come from the caller, and the check above is what keeps them inside the
        // table.
        m_State.samplerStates[sampler][type] = value;
        return D3D_OK;
    }

    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        RecordCall({ "GetSamplerState", { sampler, type }, {}, {} });
        if (!device::ValidSamplerState(sampler, type) || !value)
            return D3DERR_INVALIDCALL;
        *value = m_State.samplerStates[sampler][type];
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        RecordCall({ "SetTextureStageState", { stage, type, value }, {}, {} });
        if (!device::ValidTextureStageState(stage, type))
            return D3DERR_INVALIDCALL;
        m_State.textureStageStates[stage][type] = value;
        return D3D_OK;
    }

    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        RecordCall({ "GetTextureStageState", { stage, type }, {}, {} });
        if (!device::ValidTextureStageState(stage, type) || !value)
            return D3DERR_INVALIDCALL;
        *value = m_State.textureStageStates[stage][type];
        return D3D_OK;
    }

    // Maps a transform type to its matrix in the state, or null for one this device does not keep.
    // Both SetTransform and GetTransform turn null into an invalid call.
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE state)
    {
        // The order must agree with the slot numbers of device::TransformSlot: 0 is world, 1 view,
        // 2 projection.
        D3DMATRIX* const matrices[3] = { &m_State.world, &m_State.view, &m_State.projection };
        const int slot = device::TransformSlot(state);
        return slot < 0 ? nullptr : matrices[slot];
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        RecordCall({ "SetTransform", { state }, {}, MatrixFloats(matrix) });
        D3DMATRIX* slot = TransformSlot(state);
        if (!slot || !matrix)
            return D3DERR_INVALIDCALL;
        *slot = *matrix;
        return D3D_OK;
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        RecordCall({ "GetTransform", { state }, {}, {} });
        D3DMATRIX* slot = TransformSlot(state);
        if (!slot || !matrix)
            return D3DERR_INVALIDCALL;
        *matrix = *slot;
        return D3D_OK;
    }

    HRESULT SetMaterial(const D3DMATERIAL9* material) override
    {
        std::vector<float> floats;
        // The material is read as a flat run of floats: four colours of four components, then the
        // power, 4 * 4 + 1 = 17. This relies on the members lying in that order without padding.
        if (material)
            floats.assign(&material->Diffuse.r, &material->Diffuse.r + 17);
        RecordCall({ "SetMaterial", {}, {}, floats });
        if (!material)
            return D3DERR_INVALIDCALL;
        m_State.material = *material;
        return D3D_OK;
    }

    HRESULT GetMaterial(D3DMATERIAL9* material) override
    {
        RecordCall({ "GetMaterial", {}, {}, {} });
        if (!material)
            return D3DERR_INVALIDCALL;
        *material = m_State.material;
        return D3D_OK;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* vp) override
    {
        // Tested before logging, unlike in most setters, because the log entry reads the numbers
        // out of the structure.
        if (!vp) {
            RecordCall({ "SetViewport", {}, {}, {} });
            return D3DERR_INVALIDCALL;
        }
        RecordCall({ "SetViewport", { vp->X, vp->Y, vp->Width, vp->Height }, {}, { vp->MinZ, vp->MaxZ } });
        D3DSURFACE_DESC desc {};
        m_State.renderTarget->GetDesc(&desc);
        // The limits are the size of the current render target, so the same viewport may be
        // accepted on the back buffer and refused on a small texture. The order of SetRenderTarget
        // and SetViewport therefore matters.
        if (!device::ValidViewport(*vp, desc.Width, desc.Height))
            return D3DERR_INVALIDCALL;
        m_State.viewport = *vp;
        return D3D_OK;
    }

    HRESULT GetViewport(D3DVIEWPORT9* vp) override
    {
        RecordCall({ "GetViewport", {}, {}, {} });
        if (!vp)
            return D3DERR_INVALIDCALL;
        *vp = m_State.viewport;
        return D3D_OK;
    }

    // ----- vertex formats and shaders

    HRESULT SetFVF(DWORD fvf) override
    {
        RecordCall({ "SetFVF", { fvf }, {}, {} });
        m_State.fvf = fvf;
        // A vertex format code and a declaration replace each other: setting one clears the other,
        // so a draw's snapshot never holds both.
        Bind(m_Held.declaration, m_State.declaration, nullptr);
        return D3D_OK;
    }

    HRESULT GetFVF(DWORD* fvf) override
    {
        RecordCall({ "GetFVF", {}, {}, {} });
        if (!fvf)
            return D3DERR_INVALIDCALL;
        *fvf = m_State.fvf;
        return D3D_OK;
    }

    // Reads the elements up to the end marker, logging six numbers for each, and creates the
    // declaration only if the marker was found and the elements use known streams and types.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override
    {
        std::vector<int64_t> ints;
        std::vector<D3DVERTEXELEMENT9> list;
        bool ended = false;
        // Reads at most 65 entries, room for 64 elements and the end marker. A list without a
        // marker stops there and is refused below instead of being read on without limit.
        if (elements)
            for (int i = 0; i < 65; ++i) {
                const D3DVERTEXELEMENT9& e = elements[i];
                if (e.Stream == 0xFF) {
                    ended = true;
                    break;
                }
                list.push_back(e);
                ints.insert(ints.end(), { e.Stream, e.Offset, e.Type, e.Method, e.Usage, e.UsageIndex });
            }
        RecordCall({ "CreateVertexDeclaration", ints, {}, {} });
        if (!decl)
            return D3DERR_INVALIDCALL;
        *decl = nullptr;
        HRESULT injected;
        // An injected failure is taken only after the out pointer has been found usable and set to
        // null, so a call with a null out pointer does not use one up. It comes before the other
        // checks, so it also hides errors in the arguments. The other create calls keep the same
        // order.
        if (TakeFailure(Failure::VertexDeclaration, injected))
            return injected;
        if (!ended)
            return D3DERR_INVALIDCALL;
        // Nothing is created unless the whole list passes. The type test accepts the types
        // numbered up to D3DCOLOR and refuses those after it.
        for (const auto& e : list)
            if (e.Stream >= kStreamCount || e.Type > D3DDECLTYPE_D3DCOLOR)
                return D3DERR_INVALIDCALL;
        *decl = new VertexDeclaration(this, list);
        return D3D_OK;
    }

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override
    {
        RecordCall({ "SetVertexDeclaration", {}, { decl }, {} });
        Bind(m_Held.declaration, m_State.declaration, decl);
        // Cleared even when the declaration is null, so setting null leaves the device with no
        // vertex format of either kind.
        m_State.fvf = 0;
        return D3D_OK;
    }

    // Shared by both shader kinds. The flag picks the logged name and the failure to inject, and
    // it must agree with the kind stored in the container, while the interface type decides which
    // shader object is made.
    template <class Interface>
    HRESULT CreateShader(bool pixel, const DWORD* code, Interface** shader)
    {
        RecordCall({ pixel ? "CreatePixelShader" : "CreateVertexShader", {}, { code }, {} });
        if (!shader)
            return D3DERR_INVALIDCALL;
        *shader = nullptr;
        HRESULT injected;
        if (TakeFailure(pixel ? Failure::PixelShader : Failure::VertexShader, injected))
            return injected;
        if (!code)
            return D3DERR_INVALIDCALL;
        auto container = ParseShaderContainer(code);
        // Code that parses but belongs to the other stage is refused as well, so a pixel shader
        // cannot be created through CreateVertexShader.
        if (!container || container->pixel != pixel)
            return D3DERR_INVALIDCALL;
        *shader = new Shader<Interface>(this, std::move(*container));
        return D3D_OK;
    }

    HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override
    {
        return CreateShader(false, code, shader);
    }

    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override
    {
        return CreateShader(true, code, shader);
    }

    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        RecordCall({ "SetVertexShader", {}, { shader }, {} });
        Bind(m_Held.vertexShader, m_State.vertexShader, shader);
        return D3D_OK;
    }

    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        RecordCall({ "SetPixelShader", {}, { shader }, {} });
        Bind(m_Held.pixelShader, m_State.pixelShader, shader);
        return D3D_OK;
    }

    // Writes whole registers of four floats into one of the two constant files. With start 4 and
    // count 2 it copies 32 bytes, into registers 4 and 5.
    HRESULT SetConstants(const char* name, float (*file)[4], UINT registers, UINT start, const float* data, UINT count)
    {
        std::vector<float> floats;
        // The values are logged before the range is checked, so the count is bounded here first; a
        // wild count must not make the log read far past the caller's data. The start is not
        // looked at, so a call refused for its start still shows its values.
        if (data && count <= registers)
            floats.assign(data, data + size_t(count) * 4);
        RecordCall({ name, { start, count }, {}, floats });
        if (!data || !device::ValidConstants(start, count, registers))
            return D3DERR_INVALIDCALL;
        std::memcpy(file[start], data, size_t(count) * 16);
        return D3D_OK;
    }

    // The counterpart of SetConstants for reading. The log holds the range asked for but not the
    // values returned.
    HRESULT GetConstants(const char* name, float (*file)[4], UINT registers, UINT start, float* data, UINT count)
    {
        RecordCall({ name, { start, count }, {}, {} });
        if (!data || !device::ValidConstants(start, count, registers))
            return D3DERR_INVALIDCALL;
        std::memcpy(data, file[start], size_t(count) * 16);
        return D3D_OK;
    }

    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetConstants("SetVertexShaderConstantF", m_State.vertexConstants, kVertexConstantRegisters, start, data,
                            count);
    }

    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override
    {
        return GetConstants("GetVertexShaderConstantF", m_State.vertexConstants, kVertexConstantRegisters, start, data,
                            count);
    }

    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetConstants("SetPixelShaderConstantF", m_State.pixelConstants, kPixelConstantRegisters, start, data,
                            count);
    }

    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override
    {
        return GetConstants("GetPixelShaderConstantF", m_State.pixelConstants, kPixelConstantRegisters, start, data,
                            count);
    }

    // ----- resources

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override
    {
        RecordCall({ "CreateTexture", { width, height, levels, usage, format, pool }, { sharedHandle }, {} });
        if (!texture)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        HRESULT injected;
        if (TakeFailure(Failure::Texture, injected))
            return injected;
        // The size limits come from the current caps, so a test can lower them with SetCaps and
        // see larger textures refused.
        const D3DCAPS9& caps = CurrentCaps();
        const UINT full = FullMipCount(width, height);
        // A texture usable as a render target must be in the default pool. More levels than the
        // full chain are refused, while a level count of 0 is allowed and gives the full chain
        // below.
        if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight
            || levels > full || BytesPerPixel(format) == 0 || sharedHandle
            || ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
            return D3DERR_INVALIDCALL;
        *texture = new Texture(this, width, height, levels == 0 ? full : levels, usage, format, pool);
        return D3D_OK;
    }

    // 256 * 2^20 = 268435456 bytes. A buffer of exactly this length is accepted; one byte more is
    // answered with out of video memory rather than invalid call.
    static constexpr UINT kMaxBufferBytes = 256u << 20;

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override
    {
        RecordCall({ "CreateVertexBuffer", { length, usage, fvf, pool }, { sharedHandle }, {} });
        if (!buffer)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        HRESULT injected;
        if (TakeFailure(Failure::VertexBuffer, injected))
            return injected;
        if (length == 0 || sharedHandle)
            return D3DERR_INVALIDCALL;
        if (length > kMaxBufferBytes)
            return D3DERR_OUTOFVIDEOMEMORY;
        *buffer = new VertexBuffer(this, length, usage, fvf, pool);
        return D3D_OK;
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* sharedHandle) override
    {
        RecordCall({ "CreateIndexBuffer", { length, usage, format, pool }, { sharedHandle }, {} });
        if (!buffer)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        HRESULT injected;
        if (TakeFailure(Failure::IndexBuffer, injected))
            return injected;
        // Only the two index formats are accepted, which lets CheckDraw take every format other
        // than INDEX32 as two bytes per index.
        if (length == 0 || sharedHandle || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        if (length > kMaxBufferBytes)
            return D3DERR_OUTOFVIDEOMEMORY;
        *buffer = new IndexBuffer(this, length, usage, format, pool);
        return D3D_OK;
    }

    // ----- bindings

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        RecordCall({ "SetTexture", { stage }, { texture }, {} });
        if (stage >= device::kSamplers)
            return D3DERR_INVALIDCALL;
        // A null texture is valid and empties the stage, giving back the reference held for the
        // old one.
        Bind(m_Held.textures[stage], m_State.textures[stage], texture);
        return D3D_OK;
    }

    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        RecordCall({ "GetTexture", { stage }, {}, {} });
        if (stage >= device::kSamplers || !texture)
            return D3DERR_INVALIDCALL;
        *texture = m_State.textures[stage];
        // The caller receives a reference of its own and must release it; the device keeps the one
        // in m_Held. GetStreamSource, GetIndices and GetRenderTarget follow the same rule.
        if (*texture)
            (*texture)->AddRef();
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        RecordCall({ "SetStreamSource", { stream, offset, stride }, { buffer }, {} });
        if (stream >= kStreamCount)
            return D3DERR_INVALIDCALL;
        StreamBinding& s = m_State.streams[stream];
        Bind(m_Held.streams[stream], s.buffer, buffer);
        // Offset and stride are stored as given. Whether they fit the buffer is known only with a
        // vertex range, so CheckDraw tests them at the draw.
        s.offset = offset;
        s.stride = stride;
        return D3D_OK;
    }

    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override
    {
        RecordCall({ "GetStreamSource", { stream }, {}, {} });
        if (stream >= kStreamCount || !buffer || !offset || !stride)
            return D3DERR_INVALIDCALL;
        const StreamBinding& s = m_State.streams[stream];
        *buffer = s.buffer;
        if (s.buffer)
            s.buffer->AddRef();
        *offset = s.offset;
        *stride = s.stride;
        return D3D_OK;
    }

    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override
    {
        RecordCall({ "SetIndices", {}, { indices }, {} });
        Bind(m_Held.indices, m_State.indices, indices);
        return D3D_OK;
    }

    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override
    {
        RecordCall({ "GetIndices", {}, {}, {} });
        if (!indices)
            return D3DERR_INVALIDCALL;
        *indices = m_State.indices;
        if (*indices)
            (*indices)->AddRef();
        return D3D_OK;
    }

    // ----- draws

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        RecordCall({ "DrawPrimitive", { type, startVertex, primitiveCount }, {}, {} });
        if (!ValidPrimitive(type))
            return D3DERR_INVALIDCALL;
        DrawRecord draw;
        // RecordCall has just appended this draw, so the last entry is its own. The position stays
        // right until ForgetLog, which empties both lists together.
        draw.callIndex = m_Calls.size() - 1;
        draw.type = type;
        draw.start = startVertex;
        draw.primitiveCount = primitiveCount;
        // A copy of the whole state, so later changes do not alter it. The pointers in it hold no
        // references: once the objects are unbound and released they are good only for comparing.
        draw.state = m_State;
        // Stored before the check, so Draws also contains draws that were refused; only an invalid
        // primitive type keeps a draw out.
        m_Draws.push_back(draw);
        return CheckDraw(m_Draws.back()) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override
    {
        RecordCall({ "DrawIndexedPrimitive", { type, baseVertex, minIndex, numVertices, startIndex, primitiveCount },
                     {}, {} });
        if (!ValidPrimitive(type))
            return D3DERR_INVALIDCALL;
        DrawRecord draw;
        draw.callIndex = m_Calls.size() - 1;
        draw.indexed = true;
        draw.type = type;
        draw.baseVertex = baseVertex;
        draw.minIndex = minIndex;
        draw.numVertices = numVertices;
        draw.start = startIndex;
        draw.primitiveCount = primitiveCount;
        draw.state = m_State;
        // As in DrawPrimitive, the record goes in first and CheckDraw reads it there, which avoids
        // a second copy of the large state.
        m_Draws.push_back(draw);
        return CheckDraw(m_Draws.back()) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    // ----- render targets

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        RecordCall({ "GetRenderTarget", { index }, {}, {} });
        if (index != 0 || !surface)
            return D3DERR_INVALIDCALL;
        *surface = m_State.renderTarget;
        (*surface)->AddRef();
        return D3D_OK;
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        RecordCall({ "SetRenderTarget", { index }, { surface }, {} });
        // The cast gives null both for a null surface and for one of another backend, so one test
        // refuses either.
        auto* s = dynamic_cast<Surface*>(surface);
        if (index != 0 || !s || !(s->Usage() & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        Bind(m_Held.renderTarget, m_State.renderTarget, surface);
        // A new target resets the viewport to its full size, so a viewport meant for a smaller
        // target has to be set after this call.
        m_State.viewport = { 0, 0, s->Width(), s->Height(), 0.0f, 1.0f };
        return D3D_OK;
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        // The filter comes first, then four numbers for each rectangle given. A null rectangle
        // adds none: with only a destination rectangle, its numbers are the ones at 1 to 4. The
        // object list tells which rectangles were null.
        std::vector<int64_t> ints { filter };
        for (const RECT* r : { sourceRect, destRect })
            if (r)
                ints.insert(ints.end(), { r->left, r->top, r->right, r->bottom });
        RecordCall({ "StretchRect", ints, { source, sourceRect, dest, destRect }, {} });
        auto* src = dynamic_cast<Surface*>(source);
        auto* dst = dynamic_cast<Surface*>(dest);
        // Copying a surface onto itself is refused; source and destination rows could overlap, and
        // the loop below would read pixels it had already overwritten.
        if (!src || !dst || src == dst || !(dst->Usage() & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        // The 32-bit formats convert into each other (the back buffer into an X8 target, as the blur does).
        if (src->Format() != dst->Format() && (BytesPerPixel(src->Format()) != 4 || BytesPerPixel(dst->Format()) != 4))
            return D3DERR_INVALIDCALL;
        const RECT s = sourceRect ? *sourceRect : RECT { 0, 0, LONG(src->Width()), LONG(src->Height()) };
        const RECT d = destRect ? *destRect : RECT { 0, 0, LONG(dst->Width()), LONG(dst->Height()) };
        // Inside also refuses empty rectangles, so the widths and heights used as divisors below
        // are at least 1.
        if (!Inside(s, src) || !Inside(d, dst))
            return D3DERR_INVALIDCALL;
        // Point sampling at the destination pixels' centres: the source column of each destination column is
        // worked out once, the rows are copied through.
        const UINT bpp = BytesPerPixel(src->Format());
        const uint32_t unused = UnusedBits(dst->Format());
        const LONG sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
        std::vector<size_t> columns(static_cast<size_t>(dw));
        // The centre of destination pixel x is at (2x + 1) / (2dw) of the width. Shrinking 4
        // columns to 2 takes source columns 1 and 3; stretching 2 to 4 takes 0, 0, 1, 1. The
        // offsets are stored in bytes, ready to add to a row's address.
        for (LONG x = 0; x < dw; ++x)
            columns[size_t(x)] = size_t(s.left + LONG((int64_t(2 * x + 1) * sw) / (2 * dw))) * bpp;
        const uint8_t* const from = src->Pixels();
        uint8_t* const into = dst->Pixels();
        for (LONG y = 0; y < dh; ++y) {
            // The same centre rule for rows. The filter argument is logged but has no part in
            // choosing the pixels.
            const LONG sy = s.top + LONG((int64_t(2 * y + 1) * sh) / (2 * dh));
            const uint8_t* row = from + size_t(sy) * src->Width() * bpp;
            uint8_t* to = into + (size_t(d.top + y) * dst->Width() + size_t(d.left)) * bpp;
            if (unused) { // 32-bit pixels whose unused bits read as set
                for (size_t x = 0; x < size_t(dw); ++x, to += 4) {
                    uint32_t v;
                    // Copied through a local value because the pixels are plain bytes; this asks
                    // nothing of their alignment.
                    std::memcpy(&v, row + columns[x], 4);
                    v |= unused;
                    std::memcpy(to, &v, 4);
                }
            } else {
                for (size_t x = 0; x < size_t(dw); ++x, to += bpp)
                    std::memcpy(to, row + columns[x], bpp);
            }
        }
        return D3D_OK;
    }

    HRESULT HostDrawText(const HostTextDraw& draw) override
    {
        TextRecord record;
        // A string must not be assigned from a null pointer, so a draw without text leaves the
        // recorded text empty.
        if (draw.Text)
            record.text = draw.Text;
        record.format = draw.Format;
        record.rect = draw.Rect;
        record.clip = draw.Clip;
        record.color = draw.Color;
        // The quads are copied since the caller's array need not outlive the call.
        if (draw.Quads)
            record.quads.assign(draw.Quads, draw.Quads + draw.QuadCount);
        record.atlasId = draw.AtlasId;
        record.target = m_State.renderTarget;
        RecordCall({ "HostDrawText",
                     { draw.Format, draw.Rect.left, draw.Rect.top, draw.Rect.right, draw.Rect.bottom, draw.Color,
                       draw.QuadCount },
                     { draw.Text }, {} });
        // The record is kept before the checks, so text drawn outside a scene appears in Texts as
        // well as in Faults.
        m_Texts.push_back(std::move(record));
        if (!m_InScene) {
            AddFault("text drawn outside BeginScene/EndScene");
            return D3DERR_INVALIDCALL;
        }
        // Text without any quads, such as an empty string, needs neither the quad array nor the
        // atlas.
        if (draw.QuadCount && (!draw.Quads || !draw.Atlas))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }

private:
    // True for a rectangle that is not empty and lies wholly within the surface; right and bottom
    // are exclusive. The signed tests come first, so the casts to unsigned only ever see positive
    // values.
    static bool Inside(const RECT& r, Surface* s)
    {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= s->Width()
            && UINT(r.bottom) <= s->Height();
    }

    // Writes the clear colour into the target's memory, limited to the viewport. Targets whose
    // pixels are not four bytes keep their contents, though the clear still counts as done.
    void FillTarget(const ClearRecord& record)
    {
        auto* target = dynamic_cast<Surface*>(record.target);
        if (!target || BytesPerPixel(target->Format()) != 4)
            return;
        const D3DVIEWPORT9& vp = record.viewport;
        std::vector<D3DRECT> areas = record.rects;
        if (areas.empty())
            areas.push_back({ LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height) });
        auto* pixels = reinterpret_cast<uint32_t*>(target->Pixels());
        // Bits the format does not use are stored as set, as StretchRect does, so cleared and
        // copied pixels compare equal.
        const D3DCOLOR color = record.color | UnusedBits(target->Format());
        for (D3DRECT a : areas) {
            // Cuts the rectangle to the viewport. With a viewport from x 10 to 110, a rectangle
            // from 0 to 50 fills columns 10 to 49.
            a.x1 = std::max<LONG>(a.x1, LONG(vp.X));
            a.y1 = std::max<LONG>(a.y1, LONG(vp.Y));
            a.x2 = std::min<LONG>(a.x2, LONG(vp.X + vp.Width));
            a.y2 = std::min<LONG>(a.y2, LONG(vp.Y + vp.Height));
            // Needed because a negative width would become an enormous count when cast to size_t.
            // An empty height needs no test, as the row loop simply does not run.
            if (a.x1 >= a.x2)
                continue;
            for (LONG y = a.y1; y < a.y2; ++y)
                std::fill_n(pixels + size_t(y) * target->Width() + size_t(a.x1), size_t(a.x2 - a.x1), color);
        }
    }

    // Faults for what a real device would refuse or read outside its buffers; false when the draw is refused.
    bool CheckDraw(const DrawRecord& draw)
    {
        const char* name = draw.indexed ? "DrawIndexedPrimitive" : "DrawPrimitive";
        if (!m_InScene) {
            AddFault(std::string(name) + " outside BeginScene/EndScene");
            return false;
        }
        const StreamBinding& stream = draw.state.streams[0];
        // Only stream 0 is examined. The cast also gives null for a buffer of another backend,
        // which is then reported as missing.
        auto* vb = dynamic_cast<VertexBuffer*>(stream.buffer);
        if (!vb) {
            AddFault(std::string(name) + " without a vertex buffer on stream 0");
            return false;
        }
        // A locked buffer is recorded as a fault but does not refuse the draw; the checks go on,
        // and the same holds for a locked index buffer.
        if (vb->Locked())
            AddFault(std::string(name) + " from a locked vertex buffer");
        const uint64_t count = ElementCount(draw.type, draw.primitiveCount);
        // An empty draw succeeds here without a look at stride or index buffer, but it still had
        // to be inside a scene with a vertex buffer bound.
        if (count == 0)
            return true;
        if (stream.stride == 0) {
            AddFault(std::string(name) + " with stride 0");
            return false;
        }
        const uint64_t vbLength = vb->Bytes().size();
        // Asks for the full stride of the vertex, the last one included. Vertex 15 with stride 20
        // and offset 0 needs (15 + 1) * 20 = 320 bytes. The signed argument lets a negative base
        // vertex show up as a vertex below 0.
        auto vertexInside = [&](int64_t vertex) {
            return vertex >= 0 && stream.offset + uint64_t(vertex + 1) * stream.stride <= vbLength;
        };
        if (!draw.indexed) {
            // Vertices are read in sequence, so testing the last one is enough. Two listed
            // triangles from vertex 10 use 6 vertices, the last being 10 + 6 - 1 = 15.
            if (!vertexInside(int64_t(draw.start) + int64_t(count) - 1)) {
                AddFault("DrawPrimitive reads past the end of the vertex buffer");
                return false;
            }
            return true;
        }
        auto* ib = dynamic_cast<IndexBuffer*>(draw.state.indices);
        if (!ib) {
            AddFault("DrawIndexedPrimitive without an index buffer");
            return false;
        }
        if (ib->Locked())
            AddFault("DrawIndexedPrimitive from a locked index buffer");
        const UINT indexSize = ib->Format() == D3DFMT_INDEX32 ? 4 : 2;
        // This has to hold before the loop below reads the indices. Starting at index 6 with 6
        // indices of two bytes needs (6 + 6) * 2 = 24 bytes.
        if ((uint64_t(draw.start) + count) * indexSize > ib->Bytes().size()) {
            AddFault("DrawIndexedPrimitive reads past the end of the index buffer");
            return false;
        }
        // Flags rather than faults inside the loop, so one draw adds at most one message of each
        // kind however many indices are wrong.
        bool outside = false, outOfRange = false;
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t index = 0;
            // A 16-bit index fills only the first two bytes of the zeroed value, which is its low
            // half on a little-endian machine.
            std::memcpy(&index, ib->Bytes().data() + (draw.start + i) * indexSize, indexSize);
            // The base vertex is added for the buffer test but not for the range test below, which
            // compares the index as stored. With base 100, index 3 reads vertex 103 while 3 is
            // held against the given range.
            if (!vertexInside(int64_t(draw.baseVertex) + int64_t(index)))
                outside = true;
            if (index < draw.minIndex || uint64_t(index) >= uint64_t(draw.minIndex) + draw.numVertices)
                outOfRange = true;
        }
        // A wrong range is only noted. The draw is refused just when a vertex really lies outside
        // the buffer.
        if (outOfRange)
            AddFault("DrawIndexedPrimitive uses an index outside the vertex range it gives");
        if (outside) {
            AddFault("DrawIndexedPrimitive reads past the end of the vertex buffer");
            return false;
        }
        return true;
    }

    // Points the state at `object` and holds the reference behind it; the old object's reference is
    // given back after the new one is taken, so binding the same object again keeps it alive.
    template <class T>
    static void Bind(ComPtr<T>& held, T*& seen, std::type_identity_t<T>* object)
    {
        // T is deduced from the first two arguments alone, since the third has a type that takes
        // no part in deduction; that is why callers can pass nullptr or a pointer to a derived
        // class.
        held = object;
        seen = object;
    }

    // Runs once, from the last public Release, to let go of every bound object. It leaves even the
    // render target null, so the device must not be used for drawing afterwards.
    void UnbindAll()
    {
        for (DWORD stage = 0; stage < device::kTextureStages; ++stage)
            Bind(m_Held.textures[stage], m_State.textures[stage], nullptr);
        for (UINT stream = 0; stream < kStreamCount; ++stream)
            Bind(m_Held.streams[stream], m_State.streams[stream].buffer, nullptr);
        Bind(m_Held.indices, m_State.indices, nullptr);
        Bind(m_Held.declaration, m_State.declaration, nullptr);
        Bind(m_Held.vertexShader, m_State.vertexShader, nullptr);
        Bind(m_Held.pixelShader, m_State.pixelShader, nullptr);
        Bind(m_Held.renderTarget, m_State.renderTarget, nullptr);
    }

    // The references behind the pointers of m_State, one for each bound object. m_State (and every
    // draw's copy of it) only names the objects.
    struct Held {
        ComPtr<IDirect3DBaseTexture9> textures[MAX_TEXTURE_STAGES];
        ComPtr<IDirect3DVertexBuffer9> streams[kStreamCount];
        ComPtr<IDirect3DIndexBuffer9> indices;
        ComPtr<IDirect3DVertexDeclaration9> declaration;
        ComPtr<IDirect3DVertexShader9> vertexShader;
        ComPtr<IDirect3DPixelShader9> pixelShader;
        ComPtr<IDirect3DSurface9> renderTarget;
    };

    LiveCounter m_Live;
    // References other than the application's, which m_PublicRefs counts. It starts at 0, so a
    // device without resources lives on its public references alone.
    ULONG m_InternalRefs = 0;
    // The device owns the back buffer through this pointer. The base class's m_BackBuffer only
    // points at it and is valid as long as the device.
    std::unique_ptr<Surface> m_BackBufferSurface;
    Held m_Held; // after the back buffer: the render target's reference is given back first
};

} // namespace

// The new device starts with one public reference, which belongs to the caller and is given back
// with Release, not delete.
Device* NewDevice(HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters)
{
    return new DeviceImpl(focusWindow, behaviorFlags, parameters);
}

// May give a device the application has already released, if internal references still keep it;
// IsReleased tells the two apart.
Device* LastDevice() { return g_LastDevice; }

// Empties the log only. The device state, the open scene and the present count carry on, so a test
// can set things up, forget the log and look at what follows.
void Device::ForgetLog()
{
    m_Calls.clear();
    m_Draws.clear();
    m_Clears.clear();
    m_Texts.clear();
    m_Faults.clear();
}

// Compares only the first entry of a call's object list, so a StretchRect is found by its source
// and not by its destination. A null object matches every call of the name, and so cannot be used
// to look for calls that passed null.
size_t Device::CountCalls(const std::string& name, const void* object) const
{
    size_t n = 0;
    for (const Call& c : m_Calls)
        if (c.name == name && (!object || c.Object(0) == object))
            ++n;
    return n;
}

// Matches as CountCalls does and keeps the recorded order. The result holds copies, which stay
// valid after ForgetLog.
std::vector<Call> Device::CallsNamed(const std::string& name, const void* object) const
{
    std::vector<Call> out;
    for (const Call& c : m_Calls)
        if (c.name == name && (!object || c.Object(0) == object))
            out.push_back(c);
    return out;
}

// Prints integers, then pointers, then floats, which may differ from the order of the call's
// parameters: a Clear shows its stencil value before the rectangle pointer and the depth last.
std::string Call::ToString() const
{
    std::string s = name + "(";
    bool first = true;
    // Puts a comma before every value but the first. The flag is shared by the three loops, so the
    // list stays correct when one of the kinds is empty.
    auto sep = [&] {
        if (!first)
            s += ", ";
        first = false;
    };
    char buffer[64];
    for (int64_t v : ints) {
        sep();
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
        s += buffer;
    }
    for (const void* p : objects) {
        sep();
        std::snprintf(buffer, sizeof buffer, "%p", p);
        s += buffer;
    }
    for (float f : floats) {
        sep();
        std::snprintf(buffer, sizeof buffer, "%g", double(f));
        s += buffer;
    }
    return s + ")";
}

} // namespace host::recording
