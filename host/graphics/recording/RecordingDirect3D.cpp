// The recording backend's Direct3D object and the controls tests use to steer it.
#include <deque>
#include <map>

#include "host/core/Heap.h"
#include "host/graphics/recording/RecordingObjects.h"

namespace host::recording {
namespace {

// State shared by every Direct3D object here, so a test can set it before the object under test
// exists. The two deques are used up from the front, while caps and presentResult stay in force
// until they are set again.
struct Controls {
    D3DCAPS9 caps = DefaultCaps();
    std::deque<HRESULT> createDeviceResults;
    HRESULT presentResult = D3D_OK;
    std::map<Failure, std::deque<HRESULT>> failures;
    // Survives ResetControls; only ForgetCreateDeviceCalls empties it.
    std::vector<CreateDeviceRecord> createDeviceCalls;
};

Controls& TheControls()
{
    static Controls controls;
    return controls;
}

int g_LiveObjects = 0;

class Direct3D final : public RefCounted<IDirect3D9> {
public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || !caps)
            return D3DERR_INVALIDCALL;
        *caps = TheControls().caps;
        // Overwritten in the caller's copy only, so the stored caps keep their own device type
        // whatever type is asked for.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        Controls& controls = TheControls();
        CreateDeviceRecord record;
        record.adapter = adapter;
        record.type = type;
        record.focusWindow = focusWindow;
        record.behaviorFlags = behaviorFlags;
        if (parameters)
            record.parameters = *parameters;
        HRESULT result = D3D_OK;
        // One scripted result is used up per call, even when the arguments turn out to be bad.
        // With {D3DERR_DEVICELOST, D3D_OK} queued, the first call fails, the second goes on to the
        // argument check, and later calls find the queue empty and start from D3D_OK.
        if (!controls.createDeviceResults.empty()) {
            result = controls.createDeviceResults.front();
            controls.createDeviceResults.pop_front();
        }
        // A scripted failure is returned as it is, but a scripted success cannot get bad arguments
        // through. The null test on parameters must stay ahead of the reads of its fields.
        if (SUCCEEDED(result) && (adapter != 0 || !parameters || !device || parameters->BackBufferWidth == 0
                                  || parameters->BackBufferHeight == 0
                                  || BytesPerPixel(parameters->BackBufferFormat) != 4))
            result = D3DERR_INVALIDCALL;
        // Recorded before the early return below, with the final result, so that refused calls
        // show up in the list too.
        record.result = result;
        controls.createDeviceCalls.push_back(record);
        if (device)
            *device = nullptr;
        if (FAILED(result))
            return result;
        // The program's heap as with the OpenGL device, so that what is measured here is what it uses.
        KeepLargeBlocksInMappings();
        *device = NewDevice(focusWindow, behaviorFlags, *parameters);
        return D3D_OK;
    }

private:
    // Counts this object through its own construction and destruction.
    LiveCounter m_Live;
};

} // namespace

LiveCounter::LiveCounter() { ++g_LiveObjects; }
LiveCounter::~LiveCounter() { --g_LiveObjects; }

int LiveObjects() { return g_LiveObjects; }

D3DCAPS9 DefaultCaps()
{
    D3DCAPS9 caps {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
    caps.MaxAnisotropy = 16;
    caps.VertexShaderVersion = 0xFFFE0300u;
    caps.PixelShaderVersion = 0xFFFF0300u;
    caps.MaxVertexShaderConst = kVertexConstantRegisters;
    return caps;
}

void ResetControls()
{
    Controls& controls = TheControls();
    controls.caps = DefaultCaps();
    controls.createDeviceResults.clear();
    controls.presentResult = D3D_OK;
    controls.failures.clear();
}

void SetCaps(const D3DCAPS9& caps) { TheControls().caps = caps; }

// Replaces whatever was still queued, whereas FailNext appends.
void SetCreateDeviceResults(std::vector<HRESULT> results)
{
    TheControls().createDeviceResults.assign(results.begin(), results.end());
}

void SetPresentResult(HRESULT result) { TheControls().presentResult = result; }

// Calls add up in order: count 2 with result A, then count 1 with result B, yields A, A, B for
// that kind. Other kinds have their own queues.
void FailNext(Failure kind, HRESULT result, unsigned count)
{
    auto& queue = TheControls().failures[kind];
    for (unsigned i = 0; i < count; ++i)
        queue.push_back(result);
}

// Uses up one queued failure. When it returns false, result is left untouched, so the caller must
// not read it without having set it.
bool TakeFailure(Failure kind, HRESULT& result)
{
    auto& failures = TheControls().failures;
    const auto it = failures.find(kind);
    if (it == failures.end() || it->second.empty())
        return false;
    result = it->second.front();
    it->second.pop_front();
    return true;
}

// Refers to the live controls, so a later SetCaps or ResetControls shows through a reference
// already held.
const D3DCAPS9& CurrentCaps() { return TheControls().caps; }
HRESULT CurrentPresentResult() { return TheControls().presentResult; }

// Copy the list to keep it past ForgetCreateDeviceCalls; another CreateDevice may also move its
// elements.
const std::vector<CreateDeviceRecord>& CreateDeviceCalls() { return TheControls().createDeviceCalls; }
void ForgetCreateDeviceCalls() { TheControls().createDeviceCalls.clear(); }

IDirect3D9* CreateDirect3D(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new Direct3D();
}

} // namespace host::recording
