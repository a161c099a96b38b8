// Shaders compiled at run time from HLSL text files.
#include <cstring>
#include <memory>
#include <string>

#include "foundation/Assert.h"
#include "host/graphics/D3DX9.h"
#include "render/MessageBoxHook.h"
#include "render/SafeRelease.h"
#include "render/ShaderHandle.h"

using namespace host;

void CShaderHandle::CreateVertexShaderFromFile(IDirect3DDevice9* device, const char16_t* file, const char* entryPoint,
                                               const char* profile, DWORD flags)
{
    CreateShaderFromFile(false, *this, device, file, entryPoint, profile, flags);
}

void CShaderHandle::CreatePixelShaderFromFile(IDirect3DDevice9* device, const char16_t* file, const char* entryPoint,
                                              const char* profile, DWORD flags)
{
    CreateShaderFromFile(true, *this, device, file, entryPoint, profile, flags);
}

// Compiles the file, creates the shader from the resulting tokens and stores it in the handle.
// Failures are thrown as WideString; the handle is untouched if compilation fails, but already
// overwritten if creation does.
void CShaderHandle::CreateShaderFromFile(bool pixel, CShaderHandle& handle, IDirect3DDevice9* device,
                                         const char16_t* file, const char* entryPoint, const char* profile, DWORD flags)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShaderFromFileW(file, nullptr, nullptr, entryPoint, profile, flags, &code, &errors,
                                                  nullptr);
    // Tested before the result code: any message buffer ends the call, even when compilation
    // succeeded with warnings, so code may exist here and is released too.
    if (errors) {
        // The buffer holds narrow text; it is read no further than its own size.
        const char* bytes = static_cast<const char*>(errors->GetBufferPointer());
        // The copy guarantees a terminator for strlen, which then cuts the text at its first zero
        // byte: "abc" with its zero is 4 bytes and becomes 3 characters.
        std::string text = bytes ? std::string(bytes, errors->GetBufferSize()) : std::string();
        text.resize(std::strlen(text.c_str()));
        SafeRelease(&errors);
        SafeRelease(&code);
        // Owned by a smart pointer because the throw below still reads the text and then leaves
        // the function.
        const std::unique_ptr<char16_t[]> messages(NarrowToNewWide(text.c_str()));
        ShowMessageBox(nullptr, messages.get(), nullptr, kMessageBoxOk);
        throw WideString(u"Shader could not be created from file \"") + (file ? file : u"") + u"\":\n" + messages.get();
    }
    // Reached only without messages, so a failure here has no text to show.
    if (FAILED(hr) || !code) {
        SafeRelease(&code);
        throw WideString(u"Creating shader from file failed at compilation.");
    }
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    HRESULT created;
    if (pixel) {
        IDirect3DPixelShader9* shader = nullptr;
        created = device->CreatePixelShader(tokens, &shader);
        // The pointer starts as null, so a failed creation leaves the handle empty.
        handle.m_Handle = host::ComPtr<IUnknown>::Adopt(shader);
    } else {
        IDirect3DVertexShader9* shader = nullptr;
        created = device->CreateVertexShader(tokens, &shader);
        handle.m_Handle = host::ComPtr<IUnknown>::Adopt(shader);
    }
    // Released before the result is tested, so both outcomes give the buffer back.
    SafeRelease(&code);
    if (FAILED(created))
        throw WideString(u"Creating shader from file failed at creation.");
}
