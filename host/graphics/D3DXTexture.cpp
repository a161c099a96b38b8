// Textures from image files (.jpg, .png, .tga, .bmp) and empty textures.
// An image is stretched to the next powers of two (bilinear), and the mip levels below it are 2 x 2 box
// averages of the level above, as the platform's default filters do.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

HRESULT CreateFromImageFile(IDirect3DDevice9* device, const void* data, UINT size, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data || size == 0)
        return D3DERR_INVALIDCALL;

    const auto* bytes = static_cast<const uint8_t*>(data);
    ImageHeader header;
    if (!ReadImageHeader(bytes, size, header) || header.width == 0 || header.height == 0)
        return D3DXERR_INVALIDDATA;

    // Sizes are settled from the header, before any pixel is decoded.
    const UINT targetWidth = (width == 0 || width == D3DX_DEFAULT) ? NextPowerOfTwo(header.width) : width;
    const UINT targetHeight = (height == 0 || height == D3DX_DEFAULT) ? NextPowerOfTwo(header.height) : height;
    D3DCAPS9 caps {};
    if (FAILED(device->GetDeviceCaps(&caps)) || caps.MaxTextureWidth == 0 || caps.MaxTextureHeight == 0)
        caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
    if (targetWidth > caps.MaxTextureWidth || targetHeight > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (uint64_t(targetWidth) * targetHeight > (uint64_t(1) << 26)) // 8192 x 8192
        return D3DERR_INVALIDCALL;

    if (format == D3DFMT_UNKNOWN)
        format = header.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;

    // An image of the texture's size is decoded straight into its first level; another is decoded and
    // stretched here first.
    const bool stretched = targetWidth != header.width || targetHeight != header.height;
    Image image;
    if (stretched) {
        DecodedImage decoded;
        if (!DecodeImage(bytes, size, decoded) || decoded.width != header.width || decoded.height != header.height)
            return D3DXERR_INVALIDDATA;
        image.width = decoded.width;
        image.height = decoded.height;
        image.argb = std::move(decoded.argb);
        image = Stretch(std::move(image), targetWidth, targetHeight);
    }

    const UINT full = FullChain(targetWidth, targetHeight);
    const UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);

    IDirect3DTexture9* created = nullptr;
    const HRESULT hr = device->CreateTexture(targetWidth, targetHeight, levels, usage, format, pool, &created, nullptr);
    if (FAILED(hr))
        return hr;

    D3DLOCKED_RECT locked {};
    if (FAILED(created->LockRect(0, &locked, nullptr, 0)) || locked.Pitch < INT(targetWidth * 4) || locked.Pitch % 4) {
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    auto* top = static_cast<uint8_t*>(locked.pBits);
    const size_t pitch = size_t(locked.Pitch), rowBytes = size_t(targetWidth) * 4;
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
    if (format != D3DFMT_A8R8G8B8)
        for (UINT y = 0; y < targetHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(top + size_t(y) * pitch);
            for (UINT x = 0; x < targetWidth; ++x)
                row[x] |= 0xFF000000u;
        }

    // Each further level from the one above: the first from the locked surface, the others from here.
    Image next;
    for (UINT level = 1; level < levels; ++level) {
        if (level == 1)
            HalfSize({ reinterpret_cast<const uint32_t*>(top), pitch / 4, targetWidth, targetHeight }, next);
        else
            HalfSize(RowsOf(image), next);
        std::swap(image, next);
        if (level == 1)
            created->UnlockRect(0);
        if (FAILED(created->LockRect(level, &locked, nullptr, 0))) {
            created->Release();
            return D3DERR_INVALIDCALL;
        }
        for (UINT y = 0; y < image.height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &image.argb[size_t(y) * image.width],
                        size_t(image.width) * 4);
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

} // namespace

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
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return D3DXERR_INVALIDDATA;
    return CreateFromImageFile(device, bytes.data(), UINT(bytes.size()), width, height, mipLevels, usage, format, pool,
                               texture);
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
