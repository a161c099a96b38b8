/*
 * Counts each thread's CoInitialize calls and lets CoCreateInstance pass filter graph requests to
 * the sound layer only while the calling thread's count is above zero.
 */
#include "host/sound/Com.h"
#include "host/sound/DirectShow.h"
#include "host/sound/SoundInternal.h"

namespace host {

namespace {
thread_local int t_ComInitCount = 0;
}

HRESULT CoInitialize(void*)
{
    return t_ComInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // An unmatched call leaves the count at zero, so the next CoInitialize still gives S_OK.
    if (t_ComInitCount > 0)
        --t_ComInitCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (t_ComInitCount == 0)
        return CO_E_NOTINITIALIZED;
    if (!(clsid == CLSID_FilterGraph) || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return sound_detail::CreateFilterGraph(riid, object);
}

} // namespace host
