// The level list: "levels/list" read by the level's list reader, which Init runs (here on a level that
// was initialised once, so that each input costs the reading and not the level's resources), then the
// first names it gives loaded as the game walks the list, so that names from the list reach the path rule
// and the level reader.
#include <cstdint>

#include "FuzzSupport.h"

#include "game/Cursor.h"
#include "host/sound/Com.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "render/PropLibrary.h"
// The list reader is the level's own; a harness of its own reaches it. The holder of the level comes
// after, so that it sees the level this way too.
#define private public
#include "level/Level.h"
#undef private

#include "InitialisedLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* play = new fuzzsupport::InitialisedLevel();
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
