// The level list: "levels/list" read by a level's Init as the game does, then the first names it gives
// loaded as levels, so that names from the list reach the path rule and the level reader.
#include "FuzzSupport.h"

#include <filesystem>

#include "Cursor.h"
#include "Keyboard.h"
#include "Level.h"
#include "MediaPlayer.h"
#include "PropLibrary.h"
#include "sound/Com.h"

namespace {

struct Play {
    CTexture cursorTexture;
    CCursor cursor;
    CKeyStates keys;
    CPropLibrary props;
    CMediaPlayer music;

    Play()
    {
        fuzzsupport::EnterWorkingFolder(true);
        host::CoInitialize(nullptr);
        CD3DManager& manager = fuzzsupport::Manager();
        for (const auto& entry : std::filesystem::directory_iterator("data"))
            if (entry.path().extension() == ".tarvikprop")
                props.GetMesh(&manager, entry.path().filename().u16string().c_str());
        props.CreateResources(&manager);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Play* play = new Play();
    fuzzsupport::WriteFile("levels/list", data, size);
    CLevel level;
    if (!fuzzsupport::Loads([&] {
            level.Init(nullptr, &fuzzsupport::Manager(), &play->cursorTexture, &play->cursor, &play->keys,
                       &play->props, &play->music);
        }))
        return 0;
    // The way the game walks the list: the first level, then each next one, a few of them.
    for (int i = 0; i < 3; ++i) {
        bool more = false;
        fuzzsupport::Loads([&] { more = level.NextLevel(); });
        if (!more)
            break;
    }
    return 0;
}
