/*
 * Creates one DirectSound object in Init and releases it in the destructor, which does nothing
 * when Init was never called.
 */
#include "platform/SoundDevice.h"

#include "foundation/Assert.h"

CSoundDevice::CSoundDevice()
    : m_DirectSound(nullptr)
{
}

CSoundDevice::~CSoundDevice()
{
    if (m_DirectSound)
        m_DirectSound->Release();
}

void CSoundDevice::Init(host::HWND window)
{
    host::CoInitialize(nullptr);
    if (host::FAILED(host::DirectSoundCreate8(nullptr, &m_DirectSound, nullptr)))
        throw WideString(u"DirectSoundCreate8 failed!");
    // The cooperative level is tied to a window, so the window must exist before Init.
    m_DirectSound->SetCooperativeLevel(window, host::DSSCL_EXCLUSIVE);
}
