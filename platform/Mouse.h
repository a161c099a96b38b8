// The buffered system mouse, read once per frame into a MouseState.
#pragma once
#include <cstdint>

#include "host/window/Win32.h"
#include "platform/Keyboard.h"

class CWindowDesc;

namespace host {
class IDirectInput8W;
class IDirectInputDevice8W;
} // namespace host

// Movement and wheel since the last reset, and the three buttons (0 primary, 1 secondary, 2 middle).
struct MouseState {
    int32_t m_X = 0;
    int32_t m_Y = 0; // positive downwards
    ButtonState m_Button[3] = { BUTTON_UP, BUTTON_UP, BUTTON_UP };
    int32_t m_Wheel = 0;
};

class CMouseDevice {
public:
    CMouseDevice();
    ~CMouseDevice();
    CMouseDevice(const CMouseDevice&) = delete;
    CMouseDevice& operator=(const CMouseDevice&) = delete;

    void Init(const CWindowDesc& desc);
    void Acquire();
    void Update();
    void Release();

    MouseState* GetState() { return &m_State; }

private:
    host::IDirectInput8W* m_Input;
    host::IDirectInputDevice8W* m_Device;
    host::HANDLE m_Event; // set by DirectInput's notification, never waited on
    bool m_Swapped;
    MouseState m_State;
};
