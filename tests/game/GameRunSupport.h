// Running the program in-process for tests: a copy of the game's working folder to run in, the test
// clock with fixed frame times, and a script of steps that feed the keyboard and the mouse through the
// same event queue a person's input takes, turn by turn, and look at what the game holds.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Opening.h"
#include "game/Program.h"
#include "GameFolder.h"
#include "host/core/Clock.h"
#include "host/window/HostTesting.h"
#include "TestSupport.h"

namespace gamerun {

// The game's working folder as the build made it (data/, levels/, shader files).
std::filesystem::path GameFolder();

// The level names of a level list up to its "[end]" line, as the file holds them (a line's closing
// carriage return dropped).
std::vector<std::string> ListedLevelNames(const std::filesystem::path& list = "levels/list");

// Works in a fresh copy of the game's working folder while it lives. With `display`, the OpenGL backend
// draws into a real window and frames are not paced (the clock is the test's); without it the process
// keeps the recording backend and SDL's dummy video driver.
class GameFolderCopy {
public:
    explicit GameFolderCopy(bool display);
    ~GameFolderCopy();
    const std::filesystem::path& Path() const { return m_Dir.Path(); }

private:
    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
};

// What a step sees in its turn.
struct Turn {
    CGame& game;
    CD3DManager& d3d;
    int number; // turns of the game loop so far
};

// A step of a script runs once per turn until it reports that it is done; the next step starts in the
// next turn.
using Step = std::function<bool(Turn&)>;

class Script {
public:
    explicit Script(uint32_t frameMilliseconds = 16) : m_FrameMs(frameMilliseconds) {}

    Script& Then(Step step)
    {
        m_Steps.push_back(std::move(step));
        return *this;
    }
    // Waits for that many turns (a step takes one turn at least).
    Script& Wait(int turns);
    // Down in one turn, up in the next.
    Script& Tap(uint8_t key);
    Script& KeyDown(uint8_t key);
    Script& KeyUp(uint8_t key);
    // Holds the key down for that many turns, then lets it go.
    Script& Hold(uint8_t key, int turns);
    // Moves the cursor to the screen point, in as many turns as it takes.
    Script& MoveTo(float x, float y);
    // The left (0) or right (1) button pressed in one turn and released two turns later.
    Script& Click(int button = 0);
    // Waits until the condition holds; fails the test after `limit` turns.
    Script& WaitUntil(std::function<bool(Turn&)> condition, int limit, std::string what);
    // Runs once.
    Script& Do(std::function<void(Turn&)> action);

    uint32_t FrameMilliseconds() const { return m_FrameMs; }
    bool Finished() const { return m_Next >= m_Steps.size(); }

    // Runs one turn of the script: advances the clock by one frame and runs the current step. The first
    // step waits until the game window has the keyboard focus. After the last step the script ends the
    // program as a quit message would, so that a run cannot go on for ever.
    void RunTurn(CGame& game, CD3DManager& d3d, int turn, host::ScopedFakeClock& clock);

private:
    uint32_t m_FrameMs;
    std::vector<Step> m_Steps;
    size_t m_Next = 0;
    bool m_Closed = false;
    bool m_Started = false; // the game window has had the keyboard focus
    int m_FocusWait = 0;
};

// The program run with the start-up flag and scripts for the intro's turns and the game's turns, on the
// test clock. Message boxes are captured; the return value of the program is kept.
class ProgramRun {
public:
    explicit ProgramRun(uint32_t clockStart = 5000) : m_Clock(clockStart) {}

    // Intro turns: called with the intro and the turn number before each pump.
    std::function<void(COpening&, CD3DManager&, int, host::ScopedFakeClock&)> intro;
    Script* game = nullptr;

    int Run(bool startupFlag);

    const std::vector<host::MessageBoxCall>& Boxes() const { return m_Boxes->Calls(); }
    host::ScopedFakeClock& Clock() { return m_Clock; }
    int GameTurns() const { return m_GameTurns; }
    bool GameStarted() const { return m_GameTurns > 0; }

private:
    host::ScopedFakeClock m_Clock;
    std::unique_ptr<host::MessageBoxRecorder> m_Boxes;
    int m_GameTurns = 0;
};

// Recorded input for a stretch of play: events at frames counted from the step's first turn.
//   "<frame>:K<code>"  key down (DirectInput code, decimal)     "<frame>:k<code>"  key up
//   "<frame>:B<n>"     mouse button n down (0 left, 1 right)     "<frame>:b<n>"     button up
//   "<frame>:M<dx>,<dy>"  mouse movement in counts
// separated by blanks or line breaks; "#" starts a comment to the end of the line.
struct InputEvent {
    int frame;
    char what;
    int a, b;
};
std::vector<InputEvent> ParseInputs(const std::string& text);
std::string FormatInputs(const std::vector<InputEvent>& events);
// Plays the events; the step ends after the last event's frame or when `until` holds (checked each turn,
// before that turn's events). `each`, if given, sees every turn with its frame number.
Script& PlayInputs(Script& script, std::vector<InputEvent> events, std::function<bool(Turn&)> until = nullptr,
                   std::function<void(Turn&, int frame)> each = nullptr);
// From the start picture into play of a level by the main menu's "Play Level" and the level choice.
Script& PlayLevelFromMenu(Script& script, const std::u16string& level);

// The window of the game's GUI with that title, or null.
CGuiWindow* FindWindow(CGame& game, const std::u16string& title);
// The screen point at the centre of a window's child (the content starts 10 right of and 30 below the
// window's top left).
CVector2 CentreOfChild(CGuiWindow* window, uint32_t child);
// A left click at a screen point found when the step begins.
Script& ClickAt(Script& script, std::function<CVector2(Turn&)> where);
// A left click on the child of a window, found by the window's title.
Script& ClickChild(Script& script, const std::u16string& window, uint32_t child);
// A left click on the row of the level-choice list that names the level.
Script& ClickLevelRow(Script& script, const std::u16string& level);

} // namespace gamerun
