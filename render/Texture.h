// A texture: one Direct3D texture, released before it is made anew.
#pragma once
#include "foundation/FileArchive.h"
#include "host/core/ComPtr.h"
#include "host/graphics/D3D9.h"
#include "host/graphics/D3DX9.h"

class CTexture {
public:
    CTexture() = default;
    ~CTexture() { Release(); }
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // From an image file; mipLevels 0 gives a full chain, 1 a single level.
    void Load(host::IDirect3DDevice9* device, const char16_t* path, host::UINT mipLevels);
    // What Load asks of the image file, for decoding it ahead (host::HostTextureFilePrefetch).
    static host::HostTextureFileRequest LoadRequest(const char16_t* path, host::UINT mipLevels);
    // From an image file held in memory.
    void LoadFromMemory(host::IDirect3DDevice9* device, const FileData& data, host::UINT mipLevels);
    // An empty texture with these values, as for render targets.
    void Create(host::IDirect3DDevice9* device, host::UINT width, host::UINT height, host::UINT levels,
                host::DWORD usage, host::D3DFORMAT format, host::D3DPOOL pool);
    void Release();

    host::IDirect3DTexture9* GetTexture() const { return m_Texture.Get(); }

private:
    host::ComPtr<host::IDirect3DTexture9> m_Texture;
};
