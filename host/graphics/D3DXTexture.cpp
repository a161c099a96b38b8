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
    std::vector<uint8_t> rgba; // 4 bytes per pixel, rows top to bottom
};

UINT NextPowerOfTwo(UINT v)
{
    UINT p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

Image Stretch(const Image& src, UINT width, UINT height)
{
    if (src.width == width && src.height == height)
        return src;
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    const float sx = float(src.width) / float(width), sy = float(src.height) / float(height);
    for (UINT y = 0; y < height; ++y) {
        const float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(src.height - 1));
        const UINT y0 = UINT(fy), y1 = std::min(y0 + 1, src.height - 1);
        const float ty = fy - float(y0);
        for (UINT x = 0; x < width; ++x) {
            const float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(src.width - 1));
            const UINT x0 = UINT(fx), x1 = std::min(x0 + 1, src.width - 1);
            const float tx = fx - float(x0);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](UINT px, UINT py) { return float(src.rgba[(size_t(py) * src.width + px) * 4 + c]); };
                const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
                const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
                const float v = top + (bottom - top) * ty;
                out.rgba[(size_t(y) * width + x) * 4 + c] = uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    return out;
}

Image HalfSize(const Image& src)
{
    Image out;
    out.width = std::max(1u, src.width / 2);
    out.height = std::max(1u, src.height / 2);
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (UINT y = 0; y < out.height; ++y)
        for (UINT x = 0; x < out.width; ++x) {
            const UINT x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
            const UINT y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](UINT px, UINT py) { return UINT(src.rgba[(size_t(py) * src.width + px) * 4 + c]); };
                out.rgba[(size_t(y) * out.width + x) * 4 + c]
                    = uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
        }
    return out;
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

    Image image;
    {
        DecodedImage decoded;
        if (!DecodeImage(bytes, size, decoded) || decoded.width != header.width || decoded.height != header.height)
            return D3DXERR_INVALIDDATA;
        image.width = decoded.width;
        image.height = decoded.height;
        image.rgba = std::move(decoded.rgba);
    }
    image = Stretch(image, targetWidth, targetHeight);

    const UINT full = FullChain(targetWidth, targetHeight);
    const UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);

    IDirect3DTexture9* created = nullptr;
    const HRESULT hr = device->CreateTexture(targetWidth, targetHeight, levels, usage, format, pool, &created, nullptr);
    if (FAILED(hr))
        return hr;

    const bool keepAlpha = format == D3DFMT_A8R8G8B8;
    for (UINT level = 0; level < levels; ++level) {
        if (level > 0)
            image = HalfSize(image);
        D3DLOCKED_RECT locked {};
        if (FAILED(created->LockRect(level, &locked, nullptr, 0))) {
            created->Release();
            return D3DERR_INVALIDCALL;
        }
        for (UINT y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
            for (UINT x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
                const uint32_t a = keepAlpha ? p[3] : 0xFFu;
                row[x] = (a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
            }
        }
        created->UnlockRect(level);
    }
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
