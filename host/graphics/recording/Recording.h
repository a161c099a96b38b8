// The `recording` backend of the device interface: no GPU. Every call is recorded with its arguments,
// every draw with a snapshot of the state it used; buffers and textures keep their bytes in memory, Get*
// calls read the state back, and tests can make the next calls fail or report a lost device.
//
// The test API lives in host::recording. Its controls are global and apply to the objects created after
// they are set; `ResetControls` puts everything back to the defaults.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/graphics/D3D9.h"
#include "host/graphics/DeviceState.h"
#include "host/graphics/ShaderContainer.h"

namespace host::recording {

constexpr UINT kVertexConstantRegisters = device::kVertexConstants;
constexpr UINT kPixelConstantRegisters = device::kPixelConstants;
constexpr UINT kStreamCount = device::kStreams;

// One recorded call. Arguments are sorted by kind, each list in the order of the call's parameters:
// integers (and flags, enumerations, booleans), interface and handle pointers, floats (matrices and
// constant registers element by element).
struct Call {
    std::string name;
    std::vector<int64_t> ints;
    std::vector<const void*> objects;
    std::vector<float> floats;

    int64_t Int(size_t i) const { return i < ints.size() ? ints[i] : -1; }
    const void* Object(size_t i) const { return i < objects.size() ? objects[i] : nullptr; }
    std::string ToString() const;
};

struct StreamBinding {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

// The device state as one draw saw it. Pointers identify objects; they are not references (the device
// holds its own references to what is bound).
struct DeviceState {
    StreamBinding streams[kStreamCount];
    IDirect3DIndexBuffer9* indices = nullptr;
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DBaseTexture9* textures[MAX_TEXTURE_STAGES] = {};
    DWORD samplerStates[MAX_TEXTURE_STAGES][D3DSAMP_MAX] = {};
    DWORD textureStageStates[MAX_TEXTURE_STAGES][D3DTSS_MAX] = {};
    DWORD renderStates[D3DRS_MAX] = {};
    D3DMATRIX world {}, view {}, projection {};
    D3DMATERIAL9 material {};
    IDirect3DSurface9* renderTarget = nullptr;
    D3DVIEWPORT9 viewport {};
    float vertexConstants[kVertexConstantRegisters][4] = {};
    float pixelConstants[kPixelConstantRegisters][4] = {};
};

struct DrawRecord {
    size_t callIndex = 0; // position of the draw call in Calls()
    bool indexed = false;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    INT baseVertex = 0;   // indexed draws
    UINT minIndex = 0;    // indexed draws
    UINT numVertices = 0; // indexed draws
    UINT start = 0;       // start vertex, or start index of an indexed draw
    UINT primitiveCount = 0;
    DeviceState state;
};

struct ClearRecord {
    std::vector<D3DRECT> rects;
    DWORD flags = 0;
    D3DCOLOR color = 0;
    float z = 0;
    DWORD stencil = 0;
    IDirect3DSurface9* target = nullptr;
    D3DVIEWPORT9 viewport {};
};

struct TextRecord {
    std::u16string text;
    DWORD format = 0;
    RECT rect {}, clip {};
    D3DCOLOR color = 0;
    std::vector<HostGlyphQuad> quads;
    uint64_t atlasId = 0;
    IDirect3DSurface9* target = nullptr;
};

class Device;

// ---------------------------------------------------------------------------------------------------------
// Controls

// Back to the defaults: caps with hardware transform and lighting, every call succeeding.
void ResetControls();

D3DCAPS9 DefaultCaps();
void SetCaps(const D3DCAPS9& caps);

// Results for the coming CreateDevice calls, one per call; once they are used up, calls succeed.
void SetCreateDeviceResults(std::vector<HRESULT> results);

// What Present returns from now on (D3D_OK by default).
void SetPresentResult(HRESULT result);

enum class Failure {
    Texture,
    VertexBuffer,
    IndexBuffer,
    VertexShader,
    PixelShader,
    VertexDeclaration,
    Lock, // vertex and index buffer locks
};
// The next `count` calls of that kind fail with `result` (creation leaves the out pointer null).
void FailNext(Failure kind, HRESULT result, unsigned count = 1);

// What a CreateDevice call was given.
struct CreateDeviceRecord {
    UINT adapter = 0;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    HWND focusWindow = nullptr;
    DWORD behaviorFlags = 0;
    D3DPRESENT_PARAMETERS parameters {};
    HRESULT result = D3D_OK;
};
const std::vector<CreateDeviceRecord>& CreateDeviceCalls();
void ForgetCreateDeviceCalls();

// The recording Direct3D object (the default behind Direct3DCreate9); null for a wrong SDK version.
IDirect3D9* CreateDirect3D(UINT sdkVersion);

// The most recently created device while it exists.
Device* LastDevice();

// Objects of this backend that exist right now (Direct3D objects, devices, resources).
int LiveObjects();

// Bytes of a recording buffer and pixels of a recording texture level (rows top to bottom, no padding;
// 32-bit formats as 0xAARRGGBB values). Empty for objects of another backend.
std::vector<uint8_t> BufferBytes(IDirect3DVertexBuffer9* buffer);
std::vector<uint8_t> BufferBytes(IDirect3DIndexBuffer9* buffer);
std::vector<uint32_t> TexturePixels(IDirect3DBaseTexture9* texture, UINT level);
// Pixels of a recording surface (the back buffer or a texture level), as TexturePixels gives them.
std::vector<uint32_t> SurfacePixels(IDirect3DSurface9* surface);
// The container a recording shader was created from.
const ShaderContainer* ShaderOf(IUnknown* shader);

// ---------------------------------------------------------------------------------------------------------
// The device

class Device : public IDirect3DDevice9 {
public:
    // What was recorded since creation or the last ForgetLog.
    const std::vector<Call>& Calls() const { return m_Calls; }
    const std::vector<DrawRecord>& Draws() const { return m_Draws; }
    const std::vector<ClearRecord>& Clears() const { return m_Clears; }
    const std::vector<TextRecord>& Texts() const { return m_Texts; }
    // Misuse found: draws outside a scene, nested scenes, draws from locked or too short buffers, ...
    const std::vector<std::string>& Faults() const { return m_Faults; }
    void ForgetLog();

    // Calls of that name; the ones whose first object is `object` when it is given.
    size_t CountCalls(const std::string& name, const void* object = nullptr) const;
    std::vector<Call> CallsNamed(const std::string& name, const void* object = nullptr) const;

    const DeviceState& State() const { return m_State; }
    const D3DPRESENT_PARAMETERS& Parameters() const { return m_Parameters; }
    DWORD BehaviorFlags() const { return m_BehaviorFlags; }
    HWND FocusWindow() const { return m_FocusWindow; }
    bool InScene() const { return m_InScene; }
    unsigned PresentCount() const { return m_PresentCount; }
    IDirect3DSurface9* BackBuffer() const { return m_BackBuffer; }
    // The application has released its last reference (resources may still keep the object).
    bool IsReleased() const { return m_PublicRefs == 0; }

    // Used by this backend's resources: they record their own calls (locks) and keep the device alive.
    void RecordCall(Call call) { m_Calls.push_back(std::move(call)); }
    void AddFault(std::string text) { m_Faults.push_back(std::move(text)); }
    virtual void AddInternalRef() = 0;
    virtual void ReleaseInternalRef() = 0;

protected:
    Device() = default;
    ~Device() override = default;

    std::vector<Call> m_Calls;
    std::vector<DrawRecord> m_Draws;
    std::vector<ClearRecord> m_Clears;
    std::vector<TextRecord> m_Texts;
    std::vector<std::string> m_Faults;
    DeviceState m_State;
    D3DPRESENT_PARAMETERS m_Parameters {};
    DWORD m_BehaviorFlags = 0;
    HWND m_FocusWindow = nullptr;
    bool m_InScene = false;
    unsigned m_PresentCount = 0;
    IDirect3DSurface9* m_BackBuffer = nullptr;
    ULONG m_PublicRefs = 1;
};

} // namespace host::recording
