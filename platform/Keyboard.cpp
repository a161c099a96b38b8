/*
 * Reads the whole keyboard as a 256-byte DirectInput snapshot and derives a four-state code per
 * key by comparing it with the state from the previous update. CKeyboard owns the device and hands
 * each snapshot to its CKeyStates. Init has to succeed before Acquire or Update, which throw
 * without a device.
 */
#include "platform/Keyboard.h"

#include <cstring>

#include "foundation/Assert.h"
#include "host/window/DirectInput.h"
#include "platform/Window.h"

using namespace host;

namespace {
// DirectInput key codes, which index m_State directly; they are not Windows virtual-key codes.
const uint8_t kLeftShift = 0x2A;
const uint8_t kRightShift = 0x36;
} // namespace

CKeyStates::CKeyStates() : m_LastPressed(-1)
{
    for (ButtonState& s : m_State)
        s = BUTTON_UP;
}

bool CKeyStates::AnyHeld() const
{
    for (ButtonState s : m_State)
        if (s == BUTTON_HELD)
            return true;
    return false;
}

bool CKeyStates::ShiftHeld() const { return m_State[kLeftShift] == BUTTON_HELD || m_State[kRightShift] == BUTTON_HELD; }

// A key that is down for three updates and then let go reads PRESSED, HELD, HELD, RELEASED, UP.
// One that goes down again straight after RELEASED counts as newly pressed.
void CKeyStates::Update(const uint8_t keys[256])
{
    m_LastPressed = -1;
    for (int key = 0; key < 256; ++key) {
        ButtonState& s = m_State[key];
        if (keys[key] & 0x80) {
            if (s == BUTTON_PRESSED || s == BUTTON_HELD) {
                s = BUTTON_HELD;
            } else {
                s = BUTTON_PRESSED;
                m_LastPressed = key;
            }
        } else {
            s = (s == BUTTON_PRESSED || s == BUTTON_HELD) ? BUTTON_RELEASED : BUTTON_UP;
        }
    }
}

CKeyboard::CKeyboard() : m_Input(nullptr), m_Device(nullptr) {}

CKeyboard::~CKeyboard() { Release(); }

// Can be called again, since it releases the old device first. When a step throws, whatever was
// already created stays in the members until the next Release.
void CKeyboard::Init(const CWindowDesc& desc)
{
    Release();
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(&m_Input), nullptr)))
        throw WideString(u"Creating DirectInput8 failed.");
    if (FAILED(m_Input->CreateDevice(GUID_SysKeyboard, &m_Device, nullptr)))
        throw WideString(u"Creating DirectInput8 Keyboard failed.");
    if (FAILED(m_Device->SetDataFormat(&c_dfDIKeyboard)))
        throw WideString(u"Setting dataformat for DirectInput8 Keyboard failed.");
    if (FAILED(m_Device->SetCooperativeLevel(desc.GetWindowHandle(), DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
        throw WideString(u"Setting cooperative level for DirectInput8 Keyboard failed.");
    Acquire();
}

void CKeyboard::Acquire()
{
    if (!m_Device)
        throw WideString(u"Trying to acquire a keyboard that does not excist.");
    // Not in the foreground: the keys simply read as up.
    m_Device->Acquire();
}

void CKeyboard::Update()
{
    // Exclusive foreground access is lost whenever the window loses focus, so the device is
    // acquired anew for each read.
    Acquire();
    uint8_t keys[256];
    // A failed read counts as all keys up, so a held key passes through RELEASED instead of
    // sticking.
    if (FAILED(m_Device->GetDeviceState(sizeof(keys), keys)))
        std::memset(keys, 0, sizeof(keys));
    m_KeyStates.Update(keys);
}

void CKeyboard::Release()
{
    // The device goes before the DirectInput object that made it.
    if (m_Device) {
        m_Device->Unacquire();
        m_Device->Release();
    }
    if (m_Input)
        m_Input->Release();
    // Init and the destructor both call Release; the null pointers make a repeated call do
    // nothing.
    m_Device = nullptr;
    m_Input = nullptr;
}
