// Textures, surfaces and buffers of the recording backend: plain memory behind every lock.
#include <algorithm>
#include <cstring>

#include "host/graphics/recording/RecordingObjects.h"

namespace host::recording {

// Storage sizes, lock pitches and readbacks in this file are computed from this value, so a new
// format must be added here before its pixels can be kept.
UINT BytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_A8:
        return 1;
    // Zero makes the computed storage size zero too: a texture of such a format has levels with
    // dimensions but no bytes.
    default:
        return 0;
    }
}

uint32_t UnusedBits(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u; }

namespace {

// Sets the unused bits of `count` 32-bit pixels from `pixels`.
void SetUnusedBits(D3DFORMAT format, uint8_t* pixels, size_t count)
{
    const uint32_t bits = UnusedBits(format);
    // Leaving early also protects formats of fewer than four bytes a pixel, whose storage is
    // shorter than the `count` * 4 bytes the loop would touch.
    if (!bits)
        return;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        // Copying through a local puts no alignment demand on the byte pointer.
        std::memcpy(&v, pixels + i * 4, 4);
        v |= bits;
        std::memcpy(pixels + i * 4, &v, 4);
    }
}

} // namespace

UINT FullMipCount(UINT width, UINT height)
{
    UINT levels = 1;
    // Follows the larger side down to 1, counting each halving: 8 x 2 goes 8, 4, 2, 1 and gives 4
    // levels. A size of 0 or 1 gives 1.
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// ---------------------------------------------------------------------------------------------------------
// Surface

Surface::Surface(Device* device, Texture* texture, UINT level, UINT width, UINT height, D3DFORMAT format, DWORD usage,
                 D3DPOOL pool)
    : m_Device(device)
    , m_Texture(texture)
    , m_Level(level)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_Usage(usage)
    , m_Pool(pool)
{
    // Only the back buffer owns bytes. A texture level's surface goes to the texture's storage
    // through Pixels(), so writes by either route land in the same memory.
    if (!m_Texture) {
        m_BackBufferPixels.assign(size_t(width) * height * BytesPerPixel(format), 0);
        SetUnusedBits(format, m_BackBufferPixels.data(), size_t(width) * height);
    }
}

ULONG Surface::AddRef()
{
    if (m_Texture)
        return m_Texture->AddRef();
    // However many references the back buffer has, it holds one internal reference on the device:
    // taken when the count leaves 0 here and given back when Release() brings it to 0 again.
    if (m_BackBufferRefs++ == 0)
        m_Device->AddInternalRef();
    return m_BackBufferRefs;
}

ULONG Surface::Release()
{
    if (m_Texture)
        return m_Texture->Release();
    // An unmatched call stops here; otherwise the unsigned count would wrap.
    if (m_BackBufferRefs == 0)
        return 0;
    // The count is kept in a local because the members may be gone once the device's reference is
    // released.
    const ULONG count = --m_BackBufferRefs;
    if (count == 0)
        m_Device->ReleaseInternalRef(); // may destroy the device and this surface with it
    return count;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // The caller gets a counted public reference that it must release, separate from the internal
    // one that resources hold.
    m_Device->AddRef();
    *device = m_Device;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = { m_Format, m_Usage, m_Pool, m_Width, m_Height };
    return D3D_OK;
}

uint8_t* Surface::Pixels()
{
    // The level is looked up by number at each call, so the surface stores no pointer into the
    // texture's level list.
    if (m_Texture)
        return m_Texture->LevelAt(m_Level).pixels.data();
    return m_BackBufferPixels.data();
}

// ---------------------------------------------------------------------------------------------------------
// Texture

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_Device(device)
    , m_Usage(usage)
    , m_Format(format)
{
    // Paired with the release in the destructor, so the device outlives the texture.
    m_Device->AddInternalRef();
    const UINT bpp = BytesPerPixel(format);
    m_Levels.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = m_Levels[i];
        // The shorter side stops at 1 while the longer one goes on halving: 8 x 2 gives 8 x 2, 4 x
        // 1, 2 x 1 and 1 x 1.
        level.width = std::max(1u, width >> i);
        level.height = std::max(1u, height >> i);
        level.pixels.assign(size_t(level.width) * level.height * bpp, 0);
        SetUnusedBits(format, level.pixels.data(), size_t(level.width) * level.height);
        // The texture owns the surface, which points back to it without a reference of its own; a
        // counted one would keep the texture alive for ever.
        level.surface = std::make_unique<Surface>(device, this, i, level.width, level.height, format, usage, pool);
    }
}

Texture::~Texture()
{
    // The surfaces point to the device, so they go first: releasing the internal reference may
    // destroy it.
    m_Levels.clear();
    m_Device->ReleaseInternalRef();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_Device->AddRef();
    *device = m_Device;
    return D3D_OK;
}

void Texture::GenerateMipSubLevels()
{
    // The filter below reads and writes whole 32-bit pixels; textures of other pixel sizes keep
    // their lower levels unchanged.
    if (BytesPerPixel(m_Format) != 4)
        return;
    // Each level is made from the one just above it, so the levels must be filled from large to
    // small.
    for (size_t i = 1; i < m_Levels.size(); ++i) {
        const Level& src = m_Levels[i - 1];
        Level& dst = m_Levels[i];
        const auto* in = reinterpret_cast<const uint32_t*>(src.pixels.data());
        auto* out = reinterpret_cast<uint32_t*>(dst.pixels.data());
        for (UINT y = 0; y < dst.height; ++y)
            for (UINT x = 0; x < dst.width; ++x) {
                // Clamping repeats the last column or row when the source is one pixel wide or
                // high. Going from 4 x 1 to 2 x 1, y0 and y1 are both 0, so the pixel at x = 1
                // averages source columns 2 and 3, each counted twice.
                const UINT x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
                const UINT y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
                const uint32_t p[4] = { in[y0 * src.width + x0], in[y0 * src.width + x1], in[y1 * src.width + x0],
                                        in[y1 * src.width + x1] };
                uint32_t result = 0;
                // Each byte is averaged apart so that no carry reaches its neighbour, and the 2
                // rounds to nearest: 10, 11, 11 and 13 sum to 45, and 47 / 4 gives 11. Four bytes
                // of 0xFF give 0xFF again, so unused bits stay set.
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (uint32_t v : p)
                        sum += (v >> shift) & 0xFF;
                    result |= ((sum + 2) / 4) << shift;
                }
                out[y * dst.width + x] = result;
            }
    }
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_Levels.size() || !desc)
        return D3DERR_INVALIDCALL;
    return m_Levels[level].surface->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (level >= m_Levels.size() || !surface)
        return D3DERR_INVALIDCALL;
    *surface = m_Levels[level].surface.get();
    // The surface shares the texture's count, so this is the reference the caller later drops with
    // the surface's Release().
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Render targets are the device's to write, as on the platform: their pixels are read back, not locked.
    if (level >= m_Levels.size() || !locked || (m_Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    Level& l = m_Levels[level];
    const UINT bpp = BytesPerPixel(m_Format);
    RECT r { 0, 0, LONG(l.width), LONG(l.height) };
    if (rect) {
        // Empty and inverted rectangles are refused. The sign tests come first, so right and
        // bottom are known to be positive when they are converted to UINT.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom
            || UINT(rect->right) > l.width || UINT(rect->bottom) > l.height)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    // A level has room for one lock's rectangle and flags, so a second lock must wait for
    // UnlockRect(); other levels stay free.
    if (l.locked)
        return D3DERR_INVALIDCALL;
    l.locked = true;
    l.lockedRect = r;
    l.lockFlags = flags;
    // The pitch is that of the whole level even for a partial lock. In an 8-pixel-wide level of
    // 4-byte pixels it is 32, and a rectangle at left 2, top 1 starts at byte (1 * 8 + 2) * 4 =
    // 40.
    locked->Pitch = INT(l.width * bpp);
    locked->pBits = l.pixels.data() + (size_t(r.top) * l.width + size_t(r.left)) * bpp;
    // Only successful texture locks are recorded, whereas the buffers record a call before
    // checking it.
    m_Device->RecordCall({ "LockRect", { level, r.left, r.top, r.right, r.bottom, flags }, { this }, {} });
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= m_Levels.size() || !m_Levels[level].locked)
        return D3DERR_INVALIDCALL;
    Level& l = m_Levels[level];
    l.locked = false;
    // The caller wrote straight into the pixels and may have cleared the unused bits, so they are
    // set again, row by row, within the locked rectangle. Formats with such bits have four bytes a
    // pixel, hence the fixed 4.
    if (!(l.lockFlags & D3DLOCK_READONLY) && UnusedBits(m_Format))
        for (LONG y = l.lockedRect.top; y < l.lockedRect.bottom; ++y)
            SetUnusedBits(m_Format, l.pixels.data() + (size_t(y) * l.width + size_t(l.lockedRect.left)) * 4,
                          size_t(l.lockedRect.right - l.lockedRect.left));
    m_Device->RecordCall({ "UnlockRect", { level }, { this }, {} });
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------------------
// Buffers

namespace {

// The range a lock covers; size 0 means up to the end.
bool LockRange(size_t length, UINT offset, UINT size, size_t& count)
{
    // Tested first so that length - offset cannot wrap. An offset equal to the length passes, and
    // with size 0 covers 0 bytes.
    if (offset > length)
        return false;
    count = size == 0 ? length - offset : size;
    // The sum is made in 64 bits so a large size cannot wrap past the test. With length 100 and
    // offset 40, size 0 covers 60 bytes and size 61 fails.
    return uint64_t(offset) + count <= length;
}

} // namespace

template <class Interface>
RecordedBuffer<Interface>::RecordedBuffer(Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : m_Device(device)
    , m_Bytes(length, 0)
    , m_Usage(usage)
    , m_Pool(pool)
{
    m_Device->AddInternalRef();
}

template <class Interface>
RecordedBuffer<Interface>::~RecordedBuffer()
{
    m_Device->ReleaseInternalRef();
}

template <class Interface>
HRESULT RecordedBuffer<Interface>::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_Device->AddRef();
    *device = m_Device;
    return D3D_OK;
}

template <class Interface>
HRESULT RecordedBuffer<Interface>::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    // Recorded before the checks, so refused calls and injected failures show in the record too.
    m_Device->RecordCall({ "Lock", { offset, size, flags }, { this }, {} });
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    HRESULT injected;
    // Comes after the pointer is cleared, so an injected failure leaves the caller with null, and
    // before the range test, so even a bad range uses the failure up.
    if (TakeFailure(Failure::Lock, injected))
        return injected;
    size_t count = 0;
    if (!LockRange(m_Bytes.size(), offset, size, count))
        return D3DERR_INVALIDCALL;
    // Locks nest and may overlap; each needs its own Unlock(). The byte vector keeps its size
    // after construction, so earlier pointers stay valid.
    ++m_LockCount;
    *data = m_Bytes.data() + offset;
    return D3D_OK;
}

template <class Interface>
HRESULT RecordedBuffer<Interface>::Unlock()
{
    m_Device->RecordCall({ "Unlock", {}, { this }, {} });
    if (m_LockCount == 0)
        return D3DERR_INVALIDCALL;
    --m_LockCount;
    return D3D_OK;
}

// The template's members are defined in this source file, so both interfaces are instantiated here
// for other sources to link against.
template class RecordedBuffer<IDirect3DVertexBuffer9>;
template class RecordedBuffer<IDirect3DIndexBuffer9>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = { m_Usage, m_Pool, UINT(m_Bytes.size()), m_FVF };
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = { m_Format, m_Usage, m_Pool, UINT(m_Bytes.size()) };
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------------------
// Readbacks for tests

std::vector<uint8_t> BufferBytes(IDirect3DVertexBuffer9* buffer)
{
    // The cast gives null for a null pointer or another implementation's buffer, and the result is
    // then empty. Otherwise the caller gets a copy that later writes do not change.
    auto* vb = dynamic_cast<VertexBuffer*>(buffer);
    return vb ? vb->Bytes() : std::vector<uint8_t> {};
}

std::vector<uint8_t> BufferBytes(IDirect3DIndexBuffer9* buffer)
{
    auto* ib = dynamic_cast<IndexBuffer*>(buffer);
    return ib ? ib->Bytes() : std::vector<uint8_t> {};
}

std::vector<uint32_t> TexturePixels(IDirect3DBaseTexture9* texture, UINT level)
{
    auto* t = dynamic_cast<Texture*>(texture);
    if (!t || level >= t->GetLevelCount())
        return {};
    const auto& l = t->LevelAt(level);
    const UINT bpp = BytesPerPixel(t->Format());
    std::vector<uint32_t> out(size_t(l.width) * l.height);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = 0;
        // Narrow pixels fill the low bytes on a little-endian host: an A8 value of 0x7F comes out
        // as 0x0000007F.
        std::memcpy(&v, l.pixels.data() + i * bpp, bpp);
        out[i] = v;
    }
    return out;
}

std::vector<uint32_t> SurfacePixels(IDirect3DSurface9* surface)
{
    auto* s = dynamic_cast<Surface*>(surface);
    if (!s || BytesPerPixel(s->Format()) == 0)
        return {};
    const UINT bpp = BytesPerPixel(s->Format());
    std::vector<uint32_t> out(size_t(s->Width()) * s->Height());
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = 0;
        // Pixels() picks the storage, so back buffers and texture levels are read alike.
        std::memcpy(&v, s->Pixels() + i * bpp, bpp);
        out[i] = v;
    }
    return out;
}

const ShaderContainer* ShaderOf(IUnknown* shader)
{
    // Each concrete shader type is tried in turn. The pointer returned leads into the shader and
    // takes no reference, so it is good only while the shader lives.
    if (auto* vs = dynamic_cast<VertexShader*>(shader))
        return &vs->Container();
    if (auto* ps = dynamic_cast<PixelShader*>(shader))
        return &ps->Container();
    return nullptr;
}

} // namespace host::recording
