// The game window: its description, shared with the device manager and the input devices, and the window
// itself with its message pump.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "host/window/Win32.h"

class CWindowDesc {
public:
    explicit CWindowDesc(host::HINSTANCE instance);

    void SetSize(int32_t width, int32_t height);
    CPoint2i GetSize() const; // (width, height)
    void SetTitle(const char16_t* title);
    const char16_t* GetTitle() const;
    void SetStartupFlag(bool flag);
    bool GetStartupFlag() const;
    void SetWindowHandle(host::HWND window);
    host::HINSTANCE GetInstanceHandle() const;
    host::HWND GetWindowHandle() const;

private:
    host::HINSTANCE m_Instance;
    host::HWND m_Window;
    int32_t m_Width;
    int32_t m_Height;
    const char16_t* m_Title; // not owned
    bool m_StartupFlag;
};

class CWindow {
public:
    CWindow();

    // Registers the class, creates and shows the window, and stores its handle in the description.
    void Create(CWindowDesc& desc);
    // Empties the message queue; false when it meets the quit message.
    bool Pump();
    void Destroy();

    host::HWND m_Handle;
};

// The window procedure: the window's destruction queues the quit message.
host::LRESULT WindowProc(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
