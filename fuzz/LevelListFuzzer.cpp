// The level list: "levels/list" read by the level's list reader, which Init runs (here on a level that
// was initialised once, so that each input costs the reading and not the level's resources), then the
// first names it gives loaded as the game walks the list, so that names from the list reach the path rule
// and the level reader.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"

#include "game/Cursor.h"
#include "host/sound/Com.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "render/PropLibrary.h"
// The list reader is the level's own; a harness of its own reaches it.
#define private public
#include "level/Level.h"
#undef private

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
    CLevel& level = play->level;
    fuzzsupport::WriteFile("levels/list", data, size);
    for (char16_t* name : level.m_LevelList)
        delete[] name;
    level.m_LevelList.Clear();
    level.SetLevelName(nullptr);
    if (!fuzzsupport::Loads([&] { level.ReadLevelList(); }))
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
