// Textures from image files (.jpg, .png, .tga, .bmp) and empty textures.
// An image is stretched to the next powers of two (bilinear), and the mip levels below it are 2 x 2 box
// averages of the level above, as the platform's default filters do.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/core/Files.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/ImageDecode.h"

namespace host {
namespace {

constexpr size_t kMaxImageFileBytes = 256u << 20;

struct Image {
    UINT width = 0, height = 0;
    std::vector<uint32_t> argb; // 0xAARRGGBB, rows top to bottom
};

UINT NextPowerOfTwo(UINT v)
{
    UINT p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Bilinear, channel by channel, between the centres of the source pixels.
Image Stretch(Image src, UINT width, UINT height)
{
    if (src.width == width && src.height == height)
        return src;
    Image out;
    out.width = width;
    out.height = height;
    out.argb.resize(size_t(width) * height);
    const float sx = float(src.width) / float(width), sy = float(src.height) / float(height);
    for (UINT y = 0; y < height; ++y) {
        const float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(src.height - 1));
        const UINT y0 = UINT(fy), y1 = std::min(y0 + 1, src.height - 1);
        const float ty = fy - float(y0);
        const uint32_t* row0 = &src.argb[size_t(y0) * src.width];
        const uint32_t* row1 = &src.argb[size_t(y1) * src.width];
        for (UINT x = 0; x < width; ++x) {
            const float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(src.width - 1));
            const UINT x0 = UINT(fx), x1 = std::min(x0 + 1, src.width - 1);
            const float tx = fx - float(x0);
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const float a = float(Channel(row0[x0], shift)), b = float(Channel(row0[x1], shift));
                const float c = float(Channel(row1[x0], shift)), d = float(Channel(row1[x1], shift));
                const float top = a + (b - a) * tx;
                const float bottom = c + (d - c) * tx;
                const float v = top + (bottom - top) * ty;
                pixel |= uint32_t(uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f))) << shift;
            }
            out.argb[size_t(y) * width + x] = pixel;
        }
    }
    return out;
}

// The rounded mean of four pixels, channel by channel: (a + b + c + d + 2) / 4 of each byte. The bytes
// 0 and 2 and the bytes 1 and 3 are summed side by side in 16-bit lanes, which a sum of at most 1022
// cannot overflow.
inline uint32_t Mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    constexpr uint32_t lanes = 0x00FF00FFu, half = 0x00020002u;
    const uint32_t even = (((a & lanes) + (b & lanes) + (c & lanes) + (d & lanes) + half) >> 2) & lanes;
    const uint32_t odd = ((((a >> 8) & lanes) + ((b >> 8) & lanes) + ((c >> 8) & lanes) + ((d >> 8) & lanes) + half) >> 2)
        & lanes;
    return even | odd << 8;
}

// Pixels in rows `stride` pixels apart.
struct PixelRows {
    const uint32_t* pixels;
    size_t stride;
    UINT width, height;
};

PixelRows RowsOf(const Image& image) { return { image.argb.data(), image.width, image.width, image.height }; }

// The next mip level: each pixel the mean of a 2 x 2 block; a side of 1 is kept and its pixel counted twice.
void HalfSize(const PixelRows& src, Image& out)
{
    out.width = std::max(1u, src.width / 2);
    out.height = std::max(1u, src.height / 2);
    out.argb.resize(size_t(out.width) * out.height);
    const UINT step = src.width > 1 ? 1 : 0; // from a pixel to its right-hand neighbour
    for (UINT y = 0; y < out.height; ++y) {
        const uint32_t* row0 = src.pixels + size_t(std::min(2 * y, src.height - 1)) * src.stride;
        const uint32_t* row1 = src.pixels + size_t(std::min(2 * y + 1, src.height - 1)) * src.stride;
        uint32_t* dst = &out.argb[size_t(y) * out.width];
        for (UINT x = 0; x < out.width; ++x) {
            const UINT x0 = 2 * x * step, x1 = x0 + step;
            dst[x] = Mean4(row0[x0], row0[x1], row1[x0], row1[x1]);
        }
    }
}

struct Plan {
    UINT width = 0, height = 0, levels = 0; // of the texture
    UINT imageWidth = 0, imageHeight = 0;   // of the image in the file
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool stretched = false;
};

UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

bool ReadUsableHeader(const uint8_t* bytes, UINT size, ImageHeader& header)
{
    return ReadImageHeader(bytes, size, header) && header.width != 0 && header.height != 0;
}

// The texture an image file makes with these arguments, settled from its header before any pixel is
// decoded. Without `caps` only the size limit of every device is checked.
HRESULT PlanTexture(const ImageHeader& header, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                    const D3DCAPS9* caps, Plan& plan)
{
    plan.width = (width == 0 || width == D3DX_DEFAULT) ? NextPowerOfTwo(header.width) : width;
    plan.height = (height == 0 || height == D3DX_DEFAULT) ? NextPowerOfTwo(header.height) : height;
    if (caps && (plan.width > caps->MaxTextureWidth || plan.height > caps->MaxTextureHeight))
        return D3DERR_INVALIDCALL;
    if (uint64_t(plan.width) * plan.height > (uint64_t(1) << 26)) // 8192 x 8192
        return D3DERR_INVALIDCALL;

    plan.format = format;
    if (plan.format == D3DFMT_UNKNOWN)
        plan.format = header.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (plan.format != D3DFMT_A8R8G8B8 && plan.format != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;
    plan.imageWidth = header.width;
    plan.imageHeight = header.height;
    plan.stretched = plan.width != header.width || plan.height != header.height;
    const UINT full = FullChain(plan.width, plan.height);
    plan.levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);
    return D3D_OK;
}

// The decoded image stretched to the planned size; false when the file is damaged.
bool DecodeStretched(const uint8_t* bytes, UINT size, const Plan& plan, Image& image)
{
    DecodedImage decoded;
    if (!DecodeImage(bytes, size, decoded) || decoded.width != plan.imageWidth || decoded.height != plan.imageHeight)
        return false;
    image.width = decoded.width;
    image.height = decoded.height;
    image.argb = std::move(decoded.argb);
    image = Stretch(std::move(image), plan.width, plan.height);
    return true;
}

// Every level of the planned texture, made away from the device as CreateFromImageFile makes them in it;
// false when the file is damaged.
bool MakeLevels(const uint8_t* bytes, UINT size, const Plan& plan, std::vector<Image>& levels)
{
    levels.assign(plan.levels, Image {});
    Image& top = levels[0];
    if (plan.stretched) {
        if (!DecodeStretched(bytes, size, plan, top))
            return false;
    } else {
        top.width = plan.width;
        top.height = plan.height;
        top.argb.resize(size_t(plan.width) * plan.height);
        if (!DecodeImageInto(bytes, size, plan.width, plan.height, reinterpret_cast<uint8_t*>(top.argb.data()),
                             size_t(plan.width) * 4))
            return false;
    }
    if (plan.format != D3DFMT_A8R8G8B8)
        for (uint32_t& pixel : top.argb)
            pixel |= 0xFF000000u;
    for (UINT level = 1; level < plan.levels; ++level)
        HalfSize(RowsOf(levels[level - 1]), levels[level]);
    return true;
}

// With `ready`, the levels MakeLevels made from these same bytes with these same arguments: they are copied
// in instead of being decoded again, through the same checks and device calls.
HRESULT CreateFromImageFile(IDirect3DDevice9* device, const void* data, UINT size, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                            const std::vector<Image>* ready = nullptr)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data || size == 0)
        return D3DERR_INVALIDCALL;

    const auto* bytes = static_cast<const uint8_t*>(data);
    // The header is read before the device is asked anything.
    ImageHeader header;
    if (!ReadUsableHeader(bytes, size, header))
        return D3DXERR_INVALIDDATA;
    D3DCAPS9 caps {};
    if (FAILED(device->GetDeviceCaps(&caps)) || caps.MaxTextureWidth == 0 || caps.MaxTextureHeight == 0)
        caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
    Plan plan;
    if (const HRESULT hr = PlanTexture(header, width, height, mipLevels, format, &caps, plan); FAILED(hr))
        return hr;
    const UINT targetWidth = plan.width, targetHeight = plan.height, levels = plan.levels;
    if (ready && (ready->size() != levels || (*ready)[0].width != targetWidth || (*ready)[0].height != targetHeight))
        ready = nullptr;

    // An image of the texture's size is decoded straight into its first level; another is decoded and
    // stretched here first.
    const bool stretched = plan.stretched;
    Image image;
    if (stretched && !ready && !DecodeStretched(bytes, size, plan, image))
        return D3DXERR_INVALIDDATA;

    IDirect3DTexture9* created = nullptr;
    const HRESULT hr = device->CreateTexture(targetWidth, targetHeight, levels, usage, plan.format, pool, &created, nullptr);
    if (FAILED(hr))
        return hr;

    D3DLOCKED_RECT locked {};
    if (FAILED(created->LockRect(0, &locked, nullptr, 0)) || locked.Pitch < INT(targetWidth * 4) || locked.Pitch % 4) {
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    auto* top = static_cast<uint8_t*>(locked.pBits);
    const size_t pitch = size_t(locked.Pitch), rowBytes = size_t(targetWidth) * 4;
    if (ready) {
        for (UINT y = 0; y < targetHeight; ++y)
            std::memcpy(top + size_t(y) * pitch, &(*ready)[0].argb[size_t(y) * targetWidth], rowBytes);
    } else {
        if (!stretched) {
            if (!DecodeImageInto(bytes, size, targetWidth, targetHeight, top, pitch)) {
                created->UnlockRect(0);
                created->Release();
                return D3DXERR_INVALIDDATA;
            }
        } else {
            for (UINT y = 0; y < targetHeight; ++y)
                std::memcpy(top + size_t(y) * pitch, &image.argb[size_t(y) * targetWidth], rowBytes);
        }
        // Without alpha in the format every level reads opaque; the colour channels are averaged apart from it.
        if (plan.format != D3DFMT_A8R8G8B8)
            for (UINT y = 0; y < targetHeight; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(top + size_t(y) * pitch);
                for (UINT x = 0; x < targetWidth; ++x)
                    row[x] |= 0xFF000000u;
            }
    }

    // Each further level from the one above: the first from the locked surface, the others from here.
    Image next;
    for (UINT level = 1; level < levels; ++level) {
        const Image* source = &image;
        if (ready)
            source = &(*ready)[level];
        else {
            if (level == 1)
                HalfSize({ reinterpret_cast<const uint32_t*>(top), pitch / 4, targetWidth, targetHeight }, next);
            else
                HalfSize(RowsOf(image), next);
            std::swap(image, next);
        }
        if (level == 1)
            created->UnlockRect(0);
        if (FAILED(created->LockRect(level, &locked, nullptr, 0))) {
            created->Release();
            return D3DERR_INVALIDCALL;
        }
        for (UINT y = 0; y < source->height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        &source->argb[size_t(y) * source->width], size_t(source->width) * 4);
        created->UnlockRect(level);
    }
    if (levels == 1)
        created->UnlockRect(0);
    *texture = created;
    return D3D_OK;
}

bool ReadWholeFile(LPCWSTR path, std::vector<uint8_t>& out)
{
    if (!path)
        return false;
    std::string narrow;
    for (const char16_t* p = path; *p; ++p)
        narrow += char(*p & 0xFF);
    FILE* file = OpenFile(narrow, "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length > 0 && size_t(length) <= kMaxImageFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(length));
        ok = std::fread(out.data(), 1, out.size(), file) == out.size();
    }
    std::fclose(file);
    return ok;
}

// ---------------------------------------------------------------------------------------------------------
// Files decoded ahead of their loads

// One requested file: its bytes as read and the levels made from them, once `done`.
struct Prefetched {
    HostTextureFileRequest request;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::vector<Image> levels;
};

// The files waiting to be taken, from every prefetch alive.
std::mutex g_WaitingMutex;
std::vector<std::shared_ptr<Prefetched>> g_Waiting;

void Prepare(Prefetched& item)
{
    bool ok = false;
    try {
        const HostTextureFileRequest& r = item.request;
        ImageHeader header;
        Plan plan;
        ok = ReadWholeFile(r.path.c_str(), item.bytes)
            && ReadUsableHeader(item.bytes.data(), UINT(item.bytes.size()), header)
            && SUCCEEDED(PlanTexture(header, r.width, r.height, r.mipLevels, r.format, nullptr, plan))
            && MakeLevels(item.bytes.data(), UINT(item.bytes.size()), plan, item.levels);
    } catch (...) { // out of memory: the load decodes the file itself
        ok = false;
    }
    if (!ok) {
        item.bytes = {};
        item.levels = {};
    }
    const std::lock_guard lock(item.mutex);
    item.ok = ok;
    item.done = true;
    item.finished.notify_all();
}

bool SameRequest(const HostTextureFileRequest& r, LPCWSTR path, UINT width, UINT height, UINT mipLevels,
                 D3DFORMAT format)
{
    return r.path == path && r.width == width && r.height == height && r.mipLevels == mipLevels && r.format == format;
}

// The waiting file of this request, taken out of the list; null when none waits.
std::shared_ptr<Prefetched> TakePrefetched(LPCWSTR path, UINT width, UINT height, UINT mipLevels, D3DFORMAT format)
{
    const std::lock_guard lock(g_WaitingMutex);
    for (auto it = g_Waiting.begin(); it != g_Waiting.end(); ++it)
        if (SameRequest((*it)->request, path, width, height, mipLevels, format)) {
            std::shared_ptr<Prefetched> item = std::move(*it);
            g_Waiting.erase(it);
            return item;
        }
    return nullptr;
}

} // namespace

struct HostTextureFilePrefetch::State {
    std::vector<std::shared_ptr<Prefetched>> items;
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;

    void Work()
    {
        for (size_t i = next++; i < items.size(); i = next++)
            Prepare(*items[i]);
    }
};

HostTextureFilePrefetch::HostTextureFilePrefetch(std::vector<HostTextureFileRequest> requests)
    : m_State(std::make_unique<State>())
{
    if (requests.empty())
        return;
    for (HostTextureFileRequest& r : requests) {
        auto item = std::make_shared<Prefetched>();
        item->request = std::move(r);
        m_State->items.push_back(std::move(item));
    }
    {
        const std::lock_guard lock(g_WaitingMutex);
        g_Waiting.insert(g_Waiting.end(), m_State->items.begin(), m_State->items.end());
    }
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t count = std::min(m_State->items.size(), cores);
    try {
        for (size_t i = 0; i < count; ++i)
            m_State->workers.emplace_back([state = m_State.get()] { state->Work(); });
    } catch (const std::system_error&) {
        // Fewer workers than asked for; with none, every load decodes its file itself.
        if (m_State->workers.empty()) {
            m_State->next = m_State->items.size();
            for (const auto& item : m_State->items) {
                const std::lock_guard lock(item->mutex);
                item->done = true;
            }
        }
    }
}

HostTextureFilePrefetch::~HostTextureFilePrefetch()
{
    for (std::thread& worker : m_State->workers)
        worker.join();
    const std::lock_guard lock(g_WaitingMutex);
    std::erase_if(g_Waiting, [this](const std::shared_ptr<Prefetched>& item) {
        return std::find(m_State->items.begin(), m_State->items.end(), item) != m_State->items.end();
    });
}

size_t HostPrefetchedTextureCount()
{
    const std::lock_guard lock(g_WaitingMutex);
    return g_Waiting.size();
}

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* device, LPCWSTR path, UINT width, UINT height, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !path)
        return D3DERR_INVALIDCALL;
    // A file decoded ahead is taken whatever follows: its pixels serve only if the file still holds the
    // bytes they were made from.
    const std::shared_ptr<Prefetched> prefetched = TakePrefetched(path, width, height, mipLevels, format);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return D3DXERR_INVALIDDATA;
    const std::vector<Image>* ready = nullptr;
    if (prefetched) {
        std::unique_lock lock(prefetched->mutex);
        prefetched->finished.wait(lock, [&] { return prefetched->done; });
        if (prefetched->ok && prefetched->bytes == bytes)
            ready = &prefetched->levels;
    }
    return CreateFromImageFile(device, bytes.data(), UINT(bytes.size()), width, height, mipLevels, usage, format, pool,
                               texture, ready);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture)
{
    return CreateFromImageFile(device, data, size, width, height, mipLevels, usage, format, pool, texture);
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device)
        return D3DERR_INVALIDCALL;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

} // namespace host
