// A prop mesh file through the prop library as the game loads the prop folder: the mesh read with its
// textures, next to one of the default props, the shared pool built, and the mesh drawn once.
#include "FuzzSupport.h"

#include <filesystem>
#include <memory>
#include <string>

#include "render/PropLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::u16string neighbour = [] {
        fuzzsupport::EnterWorkingFolder(true);
        std::u16string name;
        for (const auto& entry : std::filesystem::directory_iterator("data"))
            if (entry.path().extension() == ".tarvikprop" && (name.empty() || entry.path().filename().u16string() < name))
                name = entry.path().filename().u16string();
        return name;
    }();
    CD3DManager& manager = fuzzsupport::Manager();
    fuzzsupport::WriteFile("data/fuzz.tarvikprop", data, size);
    auto library = std::make_unique<CPropLibrary>();
    CPropMesh* mesh = nullptr;
    fuzzsupport::Loads([&] {
        if (!neighbour.empty())
            library->GetMesh(&manager, neighbour.c_str());
        mesh = library->GetMesh(&manager, u"fuzz.tarvikprop");
        library->CreateResources(&manager);
    });
    if (mesh && library->MeshCount() > 0) {
        manager.GetDevice()->BeginScene();
        fuzzsupport::Loads([&] { mesh->Draw(&manager); });
        manager.GetDevice()->EndScene();
    }
    library->Release();
    return 0;
}
