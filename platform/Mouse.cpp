/*
 * Collects buffered DirectInput mouse events into one MouseState per update. Unlike a snapshot,
 * the buffer reports only changes, so Update first ages the button states and clears the movement,
 * then applies events one by one. The wheel keeps adding up until a reader such as
 * CCursorController zeroes it. Init must come before Acquire and Update.
 */
#include "platform/Mouse.h"

#include "foundation/Assert.h"
#include "host/window/DirectInput.h"
#include "platform/Window.h"

using namespace host;

CMouseDevice::CMouseDevice() : m_Input(nullptr), m_Device(nullptr), m_Event(nullptr), m_Swapped(false) {}

CMouseDevice::~CMouseDevice() { Release(); }

void CMouseDevice::Init(const CWindowDesc& desc)
{
    Release();
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(&m_Input), nullptr)))
        throw WideString(u"Creating DirectInput8 failed.");
    if (FAILED(m_Input->CreateDevice(GUID_SysMouse, &m_Device, nullptr)))
        throw WideString(u"Creating DirectInput8 Mouse failed.");
    if (FAILED(m_Device->SetDataFormat(&c_dfDIMouse)))
        throw WideString(u"Setting dataformat for DirectInput8 Mouse failed.");
    if (FAILED(m_Device->SetCooperativeLevel(desc.GetWindowHandle(), DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
        throw WideString(u"Setting cooperative level for DirectInput8 Mouse failed.");
    m_Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_Event)
        throw WideString(u"Creating event for DirectInput8 Mouse failed.");
    // The notification and the buffer size below can be set only while the device is not acquired,
    // which is why Acquire comes last.
    if (FAILED(m_Device->SetEventNotification(m_Event)))
        throw WideString(u"Setting notification for DirectInput8 Mouse failed.");

    // DirectInput keeps up to 32 events between two reads.
    DIPROPDWORD property;
    property.diph.dwSize = sizeof(DIPROPDWORD);
    property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    property.diph.dwObj = 0;
    property.diph.dwHow = DIPH_DEVICE;
    // The default buffer size is 0, with which GetDeviceData would deliver no events.
    property.dwData = 32;
    if (FAILED(m_Device->SetProperty(DIPROP_BUFFERSIZE, &property.diph)))
        throw WideString(u"Setting properties for DirectInput8 Mouse failed.");

    // DirectInput reports physical buttons and ignores the Windows swap setting, so it is read
    // here; a later change takes effect at the next Init.
    m_Swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    m_State.m_X = 0;
    m_State.m_Y = 0;
    for (ButtonState& b : m_State.m_Button)
        b = BUTTON_UP;
    Acquire();
}

void CMouseDevice::Acquire()
{
    if (!m_Device)
        throw WideString(u"Trying to acquire a mouse that does not excist.");
    m_Device->Acquire();
}

void CMouseDevice::Update()
{
    Acquire();
    const DWORD primary = m_Swapped ? DIMOFS_BUTTON1 : DIMOFS_BUTTON0;
    const DWORD secondary = m_Swapped ? DIMOFS_BUTTON0 : DIMOFS_BUTTON1;
    const DWORD middle = DIMOFS_BUTTON2;

    // PRESSED and RELEASED last for one update. HELD and UP stay until an event changes them.
    for (ButtonState& b : m_State.m_Button) {
        if (b == BUTTON_PRESSED)
            b = BUTTON_HELD;
        else if (b == BUTTON_RELEASED)
            b = BUTTON_UP;
    }
    m_State.m_X = 0;
    m_State.m_Y = 0;

    for (;;) {
        DIDEVICEOBJECTDATA event;
        // On input the number of events wanted, on output the number read; 0 means that the buffer
        // is empty.
        DWORD count = 1;
        const HRESULT hr = m_Device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), &event, &count, 0);
        // The device is taken back now, but reading resumes only in the next update.
        if (hr == DIERR_INPUTLOST) {
            Acquire();
            break;
        }
        if (FAILED(hr) || count == 0)
            break;
        const ButtonState pressedOrReleased = (event.dwData & 0x80) ? BUTTON_PRESSED : BUTTON_RELEASED;
        if (event.dwOfs == DIMOFS_X) {
            // Movement is relative and signed although dwData is unsigned: 0xFFFFFFFD adds -3.
            m_State.m_X += int32_t(event.dwData);
        } else if (event.dwOfs == DIMOFS_Y) {
            m_State.m_Y += int32_t(event.dwData);
        } else if (event.dwOfs == DIMOFS_Z) {
            m_State.m_Wheel += int32_t(event.dwData);
        } else if (event.dwOfs == primary) {
            m_State.m_Button[0] = pressedOrReleased;
        } else if (event.dwOfs == secondary || event.dwOfs == middle) {
            // The events behind this one stay buffered for the next frame.
            m_State.m_Button[event.dwOfs == secondary ? 1 : 2] = pressedOrReleased;
            // A quick press and release thus shows as PRESSED in this update and RELEASED in the
            // next, instead of the release overwriting the press.
            break;
        }
    }
}

void CMouseDevice::Release()
{
    // The device goes before the DirectInput object that made it.
    if (m_Device) {
        m_Device->Unacquire();
        m_Device->Release();
    }
    if (m_Input)
        m_Input->Release();
    // Closed only after the device is gone, because the device signals this handle.
    if (m_Event)
        CloseHandle(m_Event);
    m_Input = nullptr;
    m_Device = nullptr;
    m_Event = nullptr;
}
