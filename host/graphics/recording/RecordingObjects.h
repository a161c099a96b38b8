// The objects of the recording backend (internal to host/graphics).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/recording/Recording.h"

namespace host::recording {

// Counts the backend's live objects for LiveObjects().
struct LiveCounter {
    LiveCounter();
    ~LiveCounter();
    LiveCounter(const LiveCounter&) = delete;
    LiveCounter& operator=(const LiveCounter&) = delete;
};

// The next injected failure of that kind, if any (consumes it).
bool TakeFailure(Failure kind, HRESULT& result);
const D3DCAPS9& CurrentCaps();
HRESULT CurrentPresentResult();

UINT BytesPerPixel(D3DFORMAT format); // 0 for formats this backend does not keep
// The bits a pixel of the format keeps no value in: the X8 formats' fourth byte, which reads back (and
// samples) as 0xFF. Writes to such pixels set these bits.
uint32_t UnusedBits(D3DFORMAT format);
UINT FullMipCount(UINT width, UINT height);

class Texture;

// A surface: a level of a texture (sharing the texture's reference count, as a container's surfaces
// do) or the device's back buffer (whose references keep the device alive).
class Surface final : public IDirect3DSurface9 {
public:
    Surface(Device* device, Texture* texture, UINT level, UINT width, UINT height, D3DFORMAT format, DWORD usage,
            D3DPOOL pool);
    ~Surface() override = default;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

    UINT Width() const { return m_Width; }
    UINT Height() const { return m_Height; }
    D3DFORMAT Format() const { return m_Format; }
    DWORD Usage() const { return m_Usage; }
    uint8_t* Pixels();
    Texture* Container() const { return m_Texture; }

private:
    Device* m_Device;
    Texture* m_Texture; // null for the back buffer
    UINT m_Level;
    UINT m_Width, m_Height;
    D3DFORMAT m_Format;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    ULONG m_BackBufferRefs = 0;
    std::vector<uint8_t> m_BackBufferPixels;
};

class Texture final : public RefCounted<IDirect3DTexture9> {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD GetLevelCount() override { return DWORD(m_Levels.size()); }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    struct Level {
        UINT width, height;
        std::vector<uint8_t> pixels;
        std::unique_ptr<Surface> surface;
        bool locked = false;
        RECT lockedRect {};
        DWORD lockFlags = 0;
    };
    Level& LevelAt(UINT i) { return m_Levels[i]; }
    D3DFORMAT Format() const { return m_Format; }
    DWORD Usage() const { return m_Usage; }

private:
    LiveCounter m_Live;
    Device* m_Device;
    DWORD m_Usage;
    D3DFORMAT m_Format;
    std::vector<Level> m_Levels;
};

class Device;

// What the two buffer kinds share: the device reference, the bytes behind Lock and the lock count.
template <class Interface>
class RecordedBuffer : public RefCounted<Interface> {
public:
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    bool Locked() const { return m_LockCount > 0; }

protected:
    RecordedBuffer(Device* device, UINT length, DWORD usage, D3DPOOL pool);
    ~RecordedBuffer() override;

    LiveCounter m_Live;
    Device* m_Device;
    std::vector<uint8_t> m_Bytes;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    unsigned m_LockCount = 0;
};

class VertexBuffer final : public RecordedBuffer<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : RecordedBuffer(device, length, usage, pool)
        , m_FVF(fvf)
    {
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DWORD m_FVF;
};

class IndexBuffer final : public RecordedBuffer<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : RecordedBuffer(device, length, usage, pool)
        , m_Format(format)
    {
    }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT Format() const { return m_Format; }

private:
    D3DFORMAT m_Format;
};

template <class Interface>
class Shader final : public RefCounted<Interface> {
public:
    Shader(Device* device, ShaderContainer container) : m_Device(device), m_Container(std::move(container))
    {
        m_Device->AddInternalRef();
    }
    ~Shader() override { m_Device->ReleaseInternalRef(); }
    const ShaderContainer& Container() const { return m_Container; }

private:
    LiveCounter m_Live;
    Device* m_Device;
    ShaderContainer m_Container;
};
using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

class VertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
        : m_Device(device), m_Elements(std::move(elements))
    {
        m_Device->AddInternalRef();
    }
    ~VertexDeclaration() override { m_Device->ReleaseInternalRef(); }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_Elements; }

private:
    LiveCounter m_Live;
    Device* m_Device;
    std::vector<D3DVERTEXELEMENT9> m_Elements;
};

// Creates a device for CreateDevice.
Device* NewDevice(HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters);

} // namespace host::recording
