// The creature's animation file "data/Tarvik.ani" through CAnimatedMesh: loaded, both of play's
// animations chosen and run over a few frames, and drawn.
#include "FuzzSupport.h"

#include "render/AnimatedMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::EnterWorkingFolder();
    CD3DManager& manager = fuzzsupport::Manager();
    fuzzsupport::WriteFile("data/Tarvik.ani", data, size);
    CAnimatedMesh mesh;
    if (!fuzzsupport::Loads([&] { mesh.Load(&manager); }))
        return 0;
    fuzzsupport::Loads([&] {
        for (const char* name : { "TarvikWalking.dat", "TarvikHanging.dat" }) {
            mesh.SetAnimation(name);
            for (int i = 0; i < 3; ++i)
                mesh.Update(0.37f);
            manager.GetDevice()->BeginScene();
            mesh.Render(&manager);
            manager.GetDevice()->EndScene();
        }
    });
    return 0;
}
