// The program from start-up to tear-down: the window, the device, the input and sound devices, the
// opening intro, the game's loop, and the "Fatal Error" box for any failure. Both programs are this
// function with the start-up flag of their configuration; tests run it with hooks that feed input and
// look at the picture.
#pragma once
#include <functional>

class CD3DManager;
class CGame;
class COpening;

// Called at the start of every turn of a loop, before the message pump, with the number of the turn
// within that loop (0 first).
struct ProgramHooks {
    std::function<void(COpening& intro, CD3DManager& d3d, int turn)> introTurn;
    std::function<void(CGame& game, CD3DManager& d3d, int turn)> gameTurn;
};

// The window title of both programs.
extern const char16_t* const kProgramTitle;

// The start-up flag set: the window sized around a 1024 x 768 client area, the device full screen, the
// intro shown. Clear: a 1024 x 768 window that the device presents into, the intro loaded but not shown.
// The shader compiler's messages go to message boxes. Always returns 0.
int RunTarvik(bool startupFlag, const ProgramHooks* hooks = nullptr);

// Draws through OpenGL in the program's SDL window (the process otherwise records device calls without
// drawing) and takes the window to full screen for a full-screen device.
void UseDisplayBackends();
