// The keyboard, read once per frame, and the four-state code shared by keys and mouse buttons.
#pragma once
#include <cstdint>

class CWindowDesc;

namespace host {
class IDirectInput8W;
class IDirectInputDevice8W;
} // namespace host

// 0 up, 1 pressed in this frame, 2 held (down in this frame and the one before), 3 released in this frame.
enum ButtonState : int32_t {
    BUTTON_UP = 0,
    BUTTON_PRESSED = 1,
    BUTTON_HELD = 2,
    BUTTON_RELEASED = 3,
};

class CKeyStates {
public:
    CKeyStates();

    // The state of a key by its DirectInput code.
    const ButtonState& operator[](uint8_t key) const { return m_State[key]; }
    // The key that went down in the last update (the highest code when several did), -1 for none.
    int32_t LastPressed() const { return m_LastPressed; }
    bool AnyHeld() const;
    // The left or right shift key held; one that went down in this very frame does not count.
    bool ShiftHeld() const;

    // Advances every key from a 256-byte key state in which bit 7 of byte k means key k is down.
    void Update(const uint8_t keys[256]);

private:
    ButtonState m_State[256];
    int32_t m_LastPressed;
};

class CKeyboard {
public:
    CKeyboard();
    ~CKeyboard();
    CKeyboard(const CKeyboard&) = delete;
    CKeyboard& operator=(const CKeyboard&) = delete;

    void Init(const CWindowDesc& desc);
    void Acquire();
    void Update();
    void Release();

    CKeyStates* GetKeyStates() { return &m_KeyStates; }

private:
    host::IDirectInput8W* m_Input;
    host::IDirectInputDevice8W* m_Device;
    CKeyStates m_KeyStates;
};
