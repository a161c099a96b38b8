// Compiled shader code as the intro hands it over: measured within its entry first (the creation takes
// no length), then read by the device stand-in's shader container reader, with the length and, as the
// device reads it, without, when a pixel or a vertex shader is created from it.
#include "FuzzSupport.h"

#include <cstring>
#include <vector>

#include "host/graphics/D3DX9.h"
#include "host/graphics/ShaderContainer.h"
#include "render/ShaderHandle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CD3DManager& manager = fuzzsupport::Manager();
    std::vector<host::DWORD> words(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    if (words.empty() || host::HostShaderCodeSize(words.data(), host::UINT(words.size() * 4)) == 0)
        return 0;
    if (!host::ParseShaderContainer(words.data(), words.size()))
        return 0;
    for (bool pixel : { true, false }) {
        CShaderHandle handle;
        fuzzsupport::Loads([&] {
            if (pixel) {
                handle.CreatePixelShaderFromBuffer(manager.GetDevice(), words.data());
            } else {
                host::IDirect3DVertexShader9* shader = nullptr;
                if (host::SUCCEEDED(manager.GetDevice()->CreateVertexShader(words.data(), &shader)) && shader)
                    shader->Release();
            }
        });
    }
    return 0;
}
