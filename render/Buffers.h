// Vertex and index buffers: each wrapper owns one Direct3D buffer and releases it before making it anew.
#pragma once
#include "host/core/ComPtr.h"
#include "host/graphics/D3D9.h"

class CVertexBuffer {
public:
    CVertexBuffer() = default;
    virtual ~CVertexBuffer() { Release(); }
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    // Throws "Mesh could not be created: " and the description of the result on failure.
    void Create(host::IDirect3DDevice9* device, host::UINT length, host::DWORD usage, host::DWORD fvf, host::D3DPOOL pool);
    void Release();

    host::IDirect3DVertexBuffer9* GetBuffer() const { return m_Buffer.Get(); }
    host::UINT GetLength() const { return m_Length; }
    host::DWORD GetUsage() const { return m_Usage; }
    host::DWORD GetFVF() const { return m_FVF; }
    host::D3DPOOL GetPool() const { return m_Pool; }

protected:
    host::ComPtr<host::IDirect3DVertexBuffer9> m_Buffer;
    host::UINT m_Length = 0;
    host::DWORD m_Usage = 0;
    host::DWORD m_FVF = 0;
    host::D3DPOOL m_Pool = host::D3DPOOL_DEFAULT;
};

class CIndexBuffer {
public:
    CIndexBuffer() = default;
    ~CIndexBuffer() { Release(); }
    CIndexBuffer(const CIndexBuffer&) = delete;
    CIndexBuffer& operator=(const CIndexBuffer&) = delete;

    // Throws "IndexBuffer could not be created: " and the description of the result on failure.
    void Create(host::IDirect3DDevice9* device, host::UINT length, host::DWORD usage, host::D3DFORMAT format,
                host::D3DPOOL pool);
    void Release();

    host::IDirect3DIndexBuffer9* GetBuffer() const { return m_Buffer.Get(); }
    host::UINT GetLength() const { return m_Length; }
    host::DWORD GetUsage() const { return m_Usage; }
    host::D3DFORMAT GetFormat() const { return m_Format; }
    host::D3DPOOL GetPool() const { return m_Pool; }

private:
    host::ComPtr<host::IDirect3DIndexBuffer9> m_Buffer;
    host::UINT m_Length = 0;
    host::DWORD m_Usage = 0;
    host::D3DFORMAT m_Format = host::D3DFMT_INDEX16;
    host::D3DPOOL m_Pool = host::D3DPOOL_DEFAULT;
};
