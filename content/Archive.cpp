// The intro's archive, "Shader.comp" compiled by our own shader compiler from content/shaders, and the
// copies of the four shader text files. Every entry point is compiled here too, so a shader that would
// stop the game with a message box stops the build instead.
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Generator.h"
#include "host/graphics/D3DX9.h"

namespace content {

namespace {

// Binary mode hands over the bytes unchanged, so the copies that CopyShaders writes match their
// sources byte for byte.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compiled code of one entry point; any message from the compiler is an error here.
std::vector<uint8_t> Compile(const std::string& path, const char* entry, const char* profile)
{
    const std::string text = ReadText(path);
    host::ID3DXBuffer* code = nullptr;
    host::ID3DXBuffer* errors = nullptr;
    const host::HRESULT hr = host::D3DXCompileShader(text.c_str(), host::UINT(text.size()), nullptr, nullptr, entry, profile, 0,
                                                     &code, &errors, nullptr);
    std::string messages;
    // The message text belongs to the buffer, so it is copied before Release.
    if (errors) {
        messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    std::vector<uint8_t> bytes;
    if (code) {
        const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        bytes.assign(p, p + code->GetBufferSize());
        code->Release();
    }
    // The check waits until both buffers are released, so the throw leaks neither. A compiler that
    // reports success but returns no code also ends here.
    if (host::FAILED(hr) || !messages.empty() || bytes.empty())
        throw std::runtime_error(path + " " + entry + ": " + (messages.empty() ? std::string("does not compile") : messages));
    return bytes;
}

// Appends the low `bytes` bytes of v, lowest first: 0x1234 in 2 bytes becomes 34 12. Higher bits
// are dropped without an error, and `bytes` may be at most 8.
void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

// All entry points compile before the first file is written, so a failing shader leaves no partial
// set of copies. The compiled code itself is thrown away.
void CopyShaders(const std::string& root, const std::string& shaderFolder)
{
    struct Entry {
        const char* file;
        const char* entry;
        const char* profile;
    };
    // An entry point is checked only if it is listed here.
    const Entry entries[] = {
        { "MainShader.txt", "VertexShader", "vs_2_0" },      { "MainShader.txt", "PixelShader", "ps_2_0" },
        { "BackdropShader.txt", "VertexShader", "vs_2_0" },  { "BackdropShader.txt", "PixelShader", "ps_2_0" },
        { "BlurShader.txt", "VertexShader1", "vs_2_0" },     { "BlurShader.txt", "PixelShader1", "ps_2_0" },
        { "BlurShader.txt", "VertexShader2", "vs_2_0" },     { "BlurShader.txt", "PixelShader2", "ps_2_0" },
        { "EditorShader.txt", "VertexShader", "vs_2_0" },    { "EditorShader.txt", "PixelShader", "ps_2_0" },
    };
    for (const Entry& e : entries)
        Compile(shaderFolder + "/" + e.file, e.entry, e.profile);
    for (const char* file : { "MainShader.txt", "BackdropShader.txt", "BlurShader.txt", "EditorShader.txt" })
        WriteFile(root, file, ReadText(shaderFolder + "/" + file));
}

// Layout: two zero bytes, a 2-byte entry count, the table, then the data of all entries back to
// back. A table row is a length byte, the name, an 8-byte offset and an 8-byte size.
void WriteArchive(const std::string& root, const std::string& shaderFolder)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> entries = {
        { "Shader.comp", Compile(shaderFolder + "/OpeningShader.txt", "PixelShader", "ps_2_0") },
        { "Kelvarone.tga", LogoImage().Tga() },
        { "Speck.tga", SpeckImage().Tga() },
    };
    std::vector<uint8_t> out;
    PutLe(out, 0, 2);
    PutLe(out, entries.size(), 2);
    // Offsets count from the start of the archive, so the table's size must be known first: 4 + (1
    // + 11 + 16) + (1 + 13 + 16) + (1 + 9 + 16) = 88, where the first entry's data begins.
    uint64_t offset = 4;
    for (const auto& [name, data] : entries)
        offset += 1 + name.size() + 16;
    for (const auto& [name, data] : entries) {
        // One length byte limits a name to 255 characters.
        out.push_back(uint8_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        PutLe(out, offset, 8);
        PutLe(out, data.size(), 8);
        offset += data.size();
    }
    // The data must follow in table order, since the offsets were summed in that order.
    for (const auto& [name, data] : entries)
        out.insert(out.end(), data.begin(), data.end());
    WriteFile(root, "data/Opening.arch", out);
}

} // namespace content
