// Picture files through the D3DX stand-in as CTexture loads them from memory (the intro's pictures) and
// from a file (every other texture), with a full mip chain and with one level.
#include "FuzzSupport.h"

#include <cstring>

#include "foundation/FileArchive.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::EnterWorkingFolder();
    CD3DManager& manager = fuzzsupport::Manager();
    {
        FileData record;
        record.m_SizeLow = uint32_t(size);
        record.m_Data = new uint8_t[size ? size : 1];
        if (size)
            std::memcpy(record.m_Data, data, size);
        CTexture texture;
        fuzzsupport::Loads([&] { texture.LoadFromMemory(manager.GetDevice(), record, 0); });
        texture.Release();
    }
    fuzzsupport::WriteFile("data/fuzz.img", data, size);
    CTexture texture;
    fuzzsupport::Loads([&] { texture.Load(manager.GetDevice(), u"data/fuzz.img", 1); });
    texture.Release();
    return 0;
}
