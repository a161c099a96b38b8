/*
 * Creates shaders and vertex declarations from memory and keeps the result as one IUnknown
 * reference. The new pointer is stored before the result is tested, so a failed creation throws
 * with the handle's earlier content already replaced. The typed getters cast without a check, so
 * callers must ask for the kind that was created.
 */
#include "render/ShaderHandle.h"

#include <cstring>

#include "foundation/Assert.h"
#include "foundation/Strings.h"
#include "render/SafeRelease.h"

using namespace host;

CShaderHandle::~CShaderHandle() { SafeRelease(&m_Handle); }

void CShaderHandle::CreatePixelShaderFromBuffer(IDirect3DDevice9* device, const DWORD* code)
{
    CreateShaderFromBuffer(true, *this, device, code);
}

void CShaderHandle::CreateShaderFromBuffer(bool pixel, CShaderHandle& handle, IDirect3DDevice9* device, const DWORD* code)
{
    HRESULT hr;
    if (pixel) {
        IDirect3DPixelShader9* shader = nullptr;
        hr = device->CreatePixelShader(code, &shader);
        handle.m_Handle = host::ComPtr<IUnknown>::Adopt(shader);
    } else {
        IDirect3DVertexShader9* shader = nullptr;
        hr = device->CreateVertexShader(code, &shader);
        handle.m_Handle = host::ComPtr<IUnknown>::Adopt(shader);
    }
    if (FAILED(hr))
        throw WideString(u"Creating shader from compiled buffer failed at creation.");
}

void CShaderHandle::CreateVertexDeclaration(IDirect3DDevice9* device, const D3DVERTEXELEMENT9* elements)
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const HRESULT hr = device->CreateVertexDeclaration(elements, &declaration);
    m_Handle = host::ComPtr<IUnknown>::Adopt(declaration);
    if (FAILED(hr))
        throw WideString(u"Creating vertex declaration failed.");
}

char16_t* NarrowToNewWide(const char* text)
{
    // The text must not be null. "abc" gets 4 units, and the explicit zero at index 3 ends it
    // whatever the conversion wrote there.
    const size_t length = std::strlen(text);
    char16_t* wide = new char16_t[length + 1];
    NarrowToWide(text, wide, int32_t(length + 1));
    wide[length] = 0;
    return wide;
}
