// The message box that shows a shader's compiler messages. The program connects it to the window
// layer's MessageBoxW; until then the text goes to the standard error stream.
#pragma once
#include "host/graphics/D3D9.h"

using MessageBoxFunction = int (*)(host::HWND owner, const char16_t* text, const char16_t* caption, host::UINT type);

extern MessageBoxFunction ShowMessageBox;

// The style of a box with an OK button only (MB_OK).
constexpr host::UINT kMessageBoxOk = 0;
