/*
 * Fills a texture holder from an image file, from image bytes in memory, or with an empty surface
 * of given dimensions, through the D3DX helpers. All three paths drop the held texture first, let
 * D3DX write the new one into the same pointer, and turn a failing HRESULT into a thrown wide
 * string. A failed load therefore does not bring the earlier texture back.
 */
#include "render/Texture.h"

#include "foundation/Assert.h"
#include "host/graphics/D3DX9.h"
#include "render/SafeRelease.h"

using namespace host;

namespace {

[[noreturn]] void ThrowTextureFailure(HRESULT hr)
{
    throw WideString(u"Texture could not be created: ") + DXGetErrorDescription(hr);
}

} // namespace

// Load builds its D3DX call from this same request, so a picture decoded ahead with it matches in
// size, mip count and format. The defaults leave size and format to the image file.
HostTextureFileRequest CTexture::LoadRequest(const char16_t* path, UINT mipLevels)
{
    return { path, D3DX_DEFAULT, D3DX_DEFAULT, mipLevels, D3DFMT_UNKNOWN };
}

void CTexture::Load(IDirect3DDevice9* device, const char16_t* path, UINT mipLevels)
{
    Release();
    const HostTextureFileRequest r = LoadRequest(path, mipLevels);
    const HRESULT hr = D3DXCreateTextureFromFileExW(device, path, r.width, r.height, r.mipLevels, 0, r.format,
                                                    D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                    m_Texture.Receive());
    if (FAILED(hr))
        ThrowTextureFailure(hr);
}

void CTexture::LoadFromMemory(IDirect3DDevice9* device, const FileData& data, UINT mipLevels)
{
    Release();
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, data.m_Data, data.m_SizeLow, D3DX_DEFAULT,
                                                           D3DX_DEFAULT, mipLevels, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, m_Texture.Receive());
    if (FAILED(hr))
        ThrowTextureFailure(hr);
}

void CTexture::Create(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool)
{
    Release();
    const HRESULT hr = D3DXCreateTexture(device, width, height, levels, usage, format, pool, m_Texture.Receive());
    if (FAILED(hr))
        ThrowTextureFailure(hr);
}

void CTexture::Release() { SafeRelease(&m_Texture); }
