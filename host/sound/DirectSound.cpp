/*
 * Hands out reference-counted objects that each hold one use of the shared audio output.
 * DirectSoundCreate8 takes that use before it makes the object, and the object's destructor gives
 * it back. A failure set through ScopedDirectSoundFailure is checked before the output is touched,
 * so a forced failure leaves no use to return.
 */
#include "host/sound/DirectSound.h"

#include <atomic>

#include "host/sound/SoundInternal.h"

namespace host {

namespace {

std::atomic<HRESULT> g_CreateFailure{DS_OK};

class DirectSound final : public IDirectSound8 {
public:
    // Pairs with the AcquireOutput in DirectSoundCreate8. The device closes here only if no graph
    // or other object still uses it.
    ~DirectSound() override { sound_detail::Mixer::Get().ReleaseOutput(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (!(riid == IID_IUnknown) && !(riid == IID_IDirectSound8)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDirectSound8*>(this);
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_References; }

    ULONG Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        m_Window = window;
        m_Level = level;
        return DS_OK;
    }

private:
    // Starts at the creator's own reference, which DirectSoundCreate8 hands over without an
    // AddRef.
    std::atomic<ULONG> m_References{1};
    HWND m_Window = nullptr;
    DWORD m_Level = DSSCL_NORMAL;
};

} // namespace

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** directSound, IUnknown* outer)
{
    if (!directSound)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (device)
        return DSERR_NODRIVER; // only the default output is known
    if (const HRESULT failure = g_CreateFailure.load(); FAILED(failure))
        return failure;
    if (!sound_detail::Mixer::Get().AcquireOutput())
        return DSERR_NODRIVER;
    *directSound = new DirectSound;
    return DS_OK;
}

// Keeping the replaced value lets scopes nest: when the inner one ends, the outer one's failure
// applies again.
ScopedDirectSoundFailure::ScopedDirectSoundFailure(HRESULT result)
    : m_Previous(g_CreateFailure.exchange(result))
{
}

ScopedDirectSoundFailure::~ScopedDirectSoundFailure() { g_CreateFailure.store(m_Previous); }

} // namespace host
