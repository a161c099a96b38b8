// A level file through play's whole loader: CLevel::LoadLevel reads it, loads its props from the prop
// library and sets up its physics world and meshes, on a level initialised with the game's default data.
#include "FuzzSupport.h"

#include <filesystem>

#include "game/Cursor.h"
#include "host/sound/Com.h"
#include "level/Level.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "render/PropLibrary.h"

namespace {

struct Play {
    CTexture cursorTexture;
    CCursor cursor;
    CKeyStates keys;
    CPropLibrary props;
    CMediaPlayer music;
    CLevel level;

    Play()
    {
        fuzzsupport::EnterWorkingFolder(true);
        host::CoInitialize(nullptr);
        CD3DManager& manager = fuzzsupport::Manager();
        // The prop library as the game fills it: every prop file of "data/", then the shared resources.
        for (const auto& entry : std::filesystem::directory_iterator("data"))
            if (entry.path().extension() == ".tarvikprop")
                props.GetMesh(&manager, entry.path().filename().u16string().c_str());
        props.CreateResources(&manager);
        level.Init(nullptr, &manager, &cursorTexture, &cursor, &keys, &props, &music);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Play* play = new Play();
    fuzzsupport::WriteFile("levels/fuzz.lvl", data, size);
    fuzzsupport::Loads([&] { play->level.LoadLevel(u"fuzz.lvl"); });
    return 0;
}
