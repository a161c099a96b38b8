// A shader text file through the HLSL compiler of the D3DX stand-in, as CShaderHandle compiles the
// game's shader files: the entry points and profiles that play, the editor and the blur use. The compiler's
// front end runs in a child process of its own; what crashes there is a failed compile with a message.
#include "FuzzSupport.h"

#include "host/graphics/ShaderCompilerTesting.h"
#include "render/MessageBoxHook.h"
#include "render/ShaderHandle.h"

namespace {
int NoMessageBox(host::HWND, const char16_t*, const char16_t*, host::UINT) { return 1; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::EnterWorkingFolder();
    ShowMessageBox = NoMessageBox;
    // A front end that hangs is ended well within libFuzzer's time limit for the input's four compiles.
    host::SetShaderCompileTimeLimit(2000);
    CD3DManager& manager = fuzzsupport::Manager();
    fuzzsupport::WriteFile("FuzzShader.txt", data, size);
    struct Entry {
        const char* name;
        bool pixel;
    };
    for (const Entry& entry : { Entry { "VertexShader", false }, Entry { "PixelShader", true },
                                Entry { "VertexShader1", false }, Entry { "PixelShader2", true } }) {
        CShaderHandle handle;
        fuzzsupport::Loads([&] {
            if (entry.pixel)
                handle.CreatePixelShaderFromFile(manager.GetDevice(), u"FuzzShader.txt", entry.name, "ps_2_0", 0);
            else
                handle.CreateVertexShaderFromFile(manager.GetDevice(), u"FuzzShader.txt", entry.name, "vs_2_0", 0);
        });
    }
    return 0;
}
