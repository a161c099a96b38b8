// The DirectSound object, created with exclusive cooperation at start-up and held for the life of the
// program. No sound is played through it: every sound goes through a CMediaPlayer.
#pragma once
#include "host/sound/DirectSound.h"

class CSoundDevice {
public:
    CSoundDevice();
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // Throws "DirectSoundCreate8 failed!" when the object cannot be created.
    void Init(host::HWND window);

private:
    host::IDirectSound8* m_DirectSound;
};
