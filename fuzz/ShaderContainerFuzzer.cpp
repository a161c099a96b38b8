// Compiled shader code as the intro hands it over (its words with one end token appended, and only once
// no comment reaches past them), read by the device stand-in's shader container reader, with the length
// and then, as the device reads it, without, when a pixel or a vertex shader is created from it.
#include "FuzzSupport.h"

#include <cstring>
#include <vector>

#include "ShaderHandle.h"
#include "graphics/ShaderContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CD3DManager& manager = fuzzsupport::Manager();
    std::vector<host::DWORD> words(size / 4 + 1);
    std::memcpy(words.data(), data, size / 4 * 4);
    words.back() = host::kShaderEndToken;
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
