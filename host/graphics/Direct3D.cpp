// Direct3DCreate9: the entry to the device interface, served by the selected backend.
#include <utility>

#include "D3D9.h"
#include "Recording.h"

namespace host {
namespace {

std::function<IDirect3D9*(UINT)>& Factory()
{
    static std::function<IDirect3D9*(UINT)> factory;
    return factory;
}

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    const auto& factory = Factory();
    if (factory)
        return factory(sdkVersion);
    return recording::CreateDirect3D(sdkVersion);
}

void SetDirect3DFactory(std::function<IDirect3D9*(UINT sdkVersion)> factory) { Factory() = std::move(factory); }

} // namespace host
