/*
 * Makes Direct3D vertex and index buffers and keeps the parameters of the last request beside
 * them. These are stored before the device call, so after a throw the getters describe the buffer
 * that was asked for, not one that exists.
 */
#include "render/Buffers.h"

#include "foundation/Assert.h"
#include "host/graphics/D3DX9.h"
#include "render/SafeRelease.h"

using namespace host;

void CVertexBuffer::Create(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
{
    Release();
    m_Length = length;
    m_Usage = usage;
    m_FVF = fvf;
    m_Pool = pool;
    const HRESULT hr = device->CreateVertexBuffer(m_Length, m_Usage, m_FVF, m_Pool, m_Buffer.Receive(), nullptr);
    if (FAILED(hr))
        throw WideString(u"Mesh could not be created: ") + DXGetErrorDescription(hr);
}

// The stored length, usage and pool stay as they were, so GetLength does not tell whether a buffer
// exists.
void CVertexBuffer::Release() { SafeRelease(&m_Buffer); }

void CIndexBuffer::Create(IDirect3DDevice9* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    Release();
    m_Length = length;
    m_Usage = usage;
    m_Format = format;
    m_Pool = pool;
    const HRESULT hr = device->CreateIndexBuffer(m_Length, m_Usage, m_Format, m_Pool, m_Buffer.Receive(), nullptr);
    if (FAILED(hr))
        throw WideString(u"IndexBuffer could not be created: ") + DXGetErrorDescription(hr);
}

void CIndexBuffer::Release() { SafeRelease(&m_Buffer); }
