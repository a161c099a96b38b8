// The intro's archive through COpening::Init: the table read, and its entries (two pictures and the
// compiled pixel shader) looked up and created; a loaded intro is started and run for a few frames.
#include "FuzzSupport.h"

#include "game/Opening.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::EnterWorkingFolder();
    CD3DManager& manager = fuzzsupport::Manager();
    fuzzsupport::WriteFile("fuzz.arch", data, size);
    COpening opening(&manager);
    if (fuzzsupport::Loads([&] { opening.Init("fuzz.arch", 0.5f, 0.5f, 0.5f, 0.5f); })) {
        fuzzsupport::Loads([&] {
            opening.Start();
            for (int i = 0; i < 3; ++i)
                opening.Frame();
        });
    }
    opening.Release();
    return 0;
}
