// A shader handle: one vertex shader, pixel shader or vertex declaration, made once and released when
// the handle is destroyed.
#pragma once
#include "host/core/ComPtr.h"
#include "host/graphics/D3D9.h"

class CShaderHandle {
public:
    CShaderHandle() = default;
    ~CShaderHandle();
    CShaderHandle(const CShaderHandle&) = delete;
    CShaderHandle& operator=(const CShaderHandle&) = delete;

    // HLSL from a text file; compiler messages (warnings too) are shown in a message box and thrown.
    void CreateVertexShaderFromFile(host::IDirect3DDevice9* device, const char16_t* file, const char* entryPoint,
                                    const char* profile, host::DWORD flags);
    void CreatePixelShaderFromFile(host::IDirect3DDevice9* device, const char16_t* file, const char* entryPoint,
                                   const char* profile, host::DWORD flags);
    // From compiled shader code, which the caller keeps.
    void CreatePixelShaderFromBuffer(host::IDirect3DDevice9* device, const host::DWORD* code);
    // From an element list ended by D3DDECL_END.
    void CreateVertexDeclaration(host::IDirect3DDevice9* device, const host::D3DVERTEXELEMENT9* elements);

    host::IUnknown* Get() const { return m_Handle.Get(); }
    host::IDirect3DVertexShader9* GetVertexShader() const
    {
        return static_cast<host::IDirect3DVertexShader9*>(m_Handle.Get());
    }
    host::IDirect3DPixelShader9* GetPixelShader() const
    {
        return static_cast<host::IDirect3DPixelShader9*>(m_Handle.Get());
    }
    host::IDirect3DVertexDeclaration9* GetVertexDeclaration() const
    {
        return static_cast<host::IDirect3DVertexDeclaration9*>(m_Handle.Get());
    }

    static void CreateShaderFromFile(bool pixel, CShaderHandle& handle, host::IDirect3DDevice9* device,
                                     const char16_t* file, const char* entryPoint, const char* profile,
                                     host::DWORD flags);
    static void CreateShaderFromBuffer(bool pixel, CShaderHandle& handle, host::IDirect3DDevice9* device,
                                       const host::DWORD* code);

private:
    // Whichever of the three its creation made.
    host::ComPtr<host::IUnknown> m_Handle;
};

// A new wide text (new[]) of the bytes of `text`, one unit per byte; the caller owns it.
char16_t* NarrowToNewWide(const char* text);
