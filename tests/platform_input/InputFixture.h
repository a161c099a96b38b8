// A game window on SDL's dummy video driver, with the keyboard and the mouse set up on it, and a frame
// that pumps the messages and reads both devices, as the game does.
#pragma once
#include <cstdlib>

#include "host/window/HostTesting.h"
#include "host/window/ScriptedInput.h"
#include "platform/CursorController.h"
#include "platform/Keyboard.h"
#include "platform/Mouse.h"
#include "platform/MouseManager.h"
#include "platform/Window.h"
#include "TestSupport.h"

// These tests need no display and must not find one: SDL's dummy video driver stands in for the screen.
inline const bool kDummyVideo = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

inline const char16_t* const kTitle = u"Tarvik (version built @ Nov  6 2006)";

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kDummyVideo;
        host::ResetHostForTests();
    }
    void TearDown() override { host::ResetHostForTests(); }
};

class InputFixture : public HostFixture {
protected:
    InputFixture() : m_Desc(host::GetModuleHandleW(nullptr)) {}

    void SetUp() override
    {
        HostFixture::SetUp();
        m_Desc.SetTitle(kTitle);
        m_Window.Create(m_Desc);
        m_Window.Pump();
    }

    void TearDown() override
    {
        m_Keyboard.Release();
        m_Mouse.Release();
        m_Window.Destroy();
        HostFixture::TearDown();
    }

    // One turn of the game for the keyboard or the mouse: the messages, then the device.
    void KeyFrame()
    {
        m_Window.Pump();
        m_Keyboard.Update();
    }
    void MouseFrame()
    {
        m_Window.Pump();
        m_Mouse.Update();
    }

    CWindowDesc m_Desc;
    CWindow m_Window;
    CMouseDevice m_Mouse;
    CKeyboard m_Keyboard;
};
