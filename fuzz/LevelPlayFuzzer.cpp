// A level file through play's whole loader: CLevel::LoadLevel reads it, loads its props from the prop
// library and sets up its physics world and meshes, on a level initialised with the game's default data.
#include "InitialisedLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* play = new fuzzsupport::InitialisedLevel();
    fuzzsupport::WriteFile("levels/fuzz.lvl", data, size);
    fuzzsupport::Loads([&] { play->level.LoadLevel(u"fuzz.lvl"); });
    return 0;
}
