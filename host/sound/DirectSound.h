// The DirectSound object: it opens the one audio output of the program. Nothing is played through it
// directly; the filter graphs (DirectShow.h) play into the same output.
#pragma once
#include "host/sound/Com.h"

namespace host {


constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078u);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

inline constexpr IID IID_IDirectSound8 = {0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};

struct IDirectSound8 : IUnknown {
    // Any window; the level must be one of DSSCL_NORMAL to DSSCL_WRITEPRIMARY.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};

// `device` must be null (the default output). Opens the audio output, or fails with DSERR_NODRIVER.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** directSound, IUnknown* outer);

// For tests: while one of these lives, DirectSoundCreate8 fails with the given result and opens nothing.
class ScopedDirectSoundFailure {
public:
    explicit ScopedDirectSoundFailure(HRESULT result = DSERR_NODRIVER);
    ~ScopedDirectSoundFailure();
    ScopedDirectSoundFailure(const ScopedDirectSoundFailure&) = delete;
    ScopedDirectSoundFailure& operator=(const ScopedDirectSoundFailure&) = delete;

private:
    HRESULT m_Previous;
};

} // namespace host
