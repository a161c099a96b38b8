/*
 * Drives the program in-process, one turn at a time. ProgramRun::Run gives RunTarvik a hook for
 * intro turns and one for game turns; the game hook passes its turn to Script::RunTurn, which
 * advances the test clock and calls the current step until that step returns true. Building a
 * script only queues steps, and those that span turns keep their progress in shared counters. On
 * top of this sit helpers that turn GUI elements into screen points to click, and a text form for
 * recorded input.
 */
#include "GameRunSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "host/graphics/gl/GLDevice.h"
#include "host/window/ScriptedInput.h"
#include "host/window/Win32.h"

namespace gamerun {

namespace {

// Without a session bus, D-Bus would start one through the X display for SDL, and leak doing so.
const int kNoBusLaunch = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);

// The cursor's speed-up: a raw move of r counts goes s (1 + 1.07^s) pixels, s = 0.4 r.
float PixelsForCounts(float counts)
{
    const float s = 0.4f * counts;
    return s + s * std::pow(1.07f, s);
}

// Inverts PixelsForCounts by bisection, which works because that function rises steadily with the
// counts. For 150 pixels it settles at about 60.7 counts.
float CountsForPixels(float pixels)
{
    float low = 0.0f, high = 2000.0f;
    for (int i = 0; i < 60; ++i) {
        const float mid = (low + high) / 2.0f;
        (PixelsForCounts(mid) < pixels ? low : high) = mid;
    }
    return (low + high) / 2.0f;
}

// One turn of moving the cursor to the target: true once it is there (or after 200 turns, which fails).
bool StepCursorTowards(Turn& t, const CVector2& target, int& turns)
{
    const CVector2 at = t.game.GetCursor().GetPosition();
    const float dx = target.x - at.x, dy = target.y - at.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Moves are whole counts and a single count already gives about 0.8 pixels, so an exact hit
    // cannot be expected. Returning here also keeps a zero distance out of the divisions below.
    if (distance < 1.5f)
        return true;
    if (++turns > 200) {
        ADD_FAILURE() << "the cursor did not reach (" << target.x << ", " << target.y << "); it is at (" << at.x << ", "
                      << at.y << ")";
        return true;
    }
    // At most 150 pixels a turn; each move is seen by the game in this turn's frame.
    const float step = std::min(distance, 150.0f);
    const float counts = CountsForPixels(step);
    // The counts are worked out for the length of the step and then split by direction. For a
    // target 300 right and 400 down the distance is 500, the step 150 and the counts about 60.7,
    // which gives a move of 36 and 49.
    host::script::MouseMove(int32_t(std::lround(dx / distance * counts)), int32_t(std::lround(dy / distance * counts)));
    return false;
}

} // namespace

std::filesystem::path GameFolder() { return std::filesystem::path(TARVIK_GAME_DIR); }

// A file that cannot be opened gives an empty result, and one without "[end]" is read to its last
// line. Blank lines stay in as empty names.
std::vector<std::string> ListedLevelNames(const std::filesystem::path& list)
{
    std::ifstream in(list, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "[end]")
            break;
        names.push_back(line);
    }
    return names;
}

GameFolderCopy::GameFolderCopy(bool display)
{
    (void)kNoBusLaunch;
    // The final 1 in these calls replaces a driver already set in the environment, whereas the bus
    // address above is filled in only when it is unset.
    if (!display) {
        // No display and no sound card: SDL's dummy drivers stand in.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    m_OldPath = std::filesystem::current_path();
    CopyGameFolder(GameFolder(), m_Dir.Path());
    std::filesystem::current_path(m_Dir.Path());
    host::ResetHostForTests();
    if (display) {
        UseDisplayBackends();
        host::gl::SetFramePacing(false);
    }
}

GameFolderCopy::~GameFolderCopy()
{
    host::ResetHostForTests();
    // Steps out of the copy while it still exists: m_Dir is destroyed only after this body has
    // run.
    std::filesystem::current_path(m_OldPath);
}

// ---------------------------------------------------------------------------------------------------------
// Scripts

Script& Script::Wait(int turns)
{
    // The counter sits behind a shared pointer because a std::function may be copied, and all
    // copies must count down together. Wait(3) goes 2, 1, 0 and is done in its third turn.
    auto left = std::make_shared<int>(turns);
    return Then([left](Turn&) { return --*left <= 0; });
}

Script& Script::KeyDown(uint8_t key)
{
    return Then([key](Turn&) {
        EXPECT_TRUE(host::script::KeyDown(key));
        return true;
    });
}

Script& Script::KeyUp(uint8_t key)
{
    return Then([key](Turn&) {
        EXPECT_TRUE(host::script::KeyUp(key));
        return true;
    });
}

Script& Script::Tap(uint8_t key) { return KeyDown(key).KeyUp(key); }

// Hold(key, 3) presses in turn n, waits through n + 1 to n + 3 and releases in n + 4.
Script& Script::Hold(uint8_t key, int turns) { return KeyDown(key).Wait(turns).KeyUp(key); }

Script& Script::MoveTo(float x, float y)
{
    auto turns = std::make_shared<int>(0);
    return Then([target = CVector2(x, y), turns](Turn& t) { return StepCursorTowards(t, target, *turns); });
}

Script& Script::Click(int button)
{
    // Pressed in turn n and released in n + 2, with a turn after each, so that the next step
    // starts in n + 4 and not in the turn of the release.
    return Then([button](Turn&) {
               host::script::MouseButton(button, true);
               return true;
           })
        .Wait(1)
        .Then([button](Turn&) {
            host::script::MouseButton(button, false);
            return true;
        })
        .Wait(1);
}

Script& Script::WaitUntil(std::function<bool(Turn&)> condition, int limit, std::string what)
{
    auto turns = std::make_shared<int>(0);
    return Then([condition = std::move(condition), limit, what = std::move(what), turns](Turn& t) {
        // The condition is tested before the count, so one that comes true on the very last turn
        // still passes.
        if (condition(t))
            return true;
        if (++*turns > limit) {
            ADD_FAILURE() << "gave up waiting for " << what;
            // Later steps would act on a state that never came about, so the program is asked to
            // end.
            host::PostQuitMessage(0);
            return true;
        }
        return false;
    });
}

Script& Script::Do(std::function<void(Turn&)> action)
{
    return Then([action = std::move(action)](Turn& t) {
        action(t);
        return true;
    });
}

void Script::RunTurn(CGame& game, CD3DManager& d3d, int turn, host::ScopedFakeClock& clock)
{
    // The clock moves on even in turns that only wait for the focus, so the game does not stand
    // still meanwhile.
    clock.Advance(m_FrameMs);
    Turn t { game, d3d, turn };
    // On a display the window gets the keyboard focus when the window system says so, a few turns after
    // it opened: input before that would not reach the game.
    if (!m_Started) {
        const host::HWND window = d3d.GetPresentParameters().hDeviceWindow;
        // Only turns without the focus are counted. On the 400th the wait ends, the check below
        // records a failure and the script starts anyway.
        if (host::GetFocus() != window && ++m_FocusWait < 400)
            return;
        EXPECT_EQ(host::GetFocus(), window) << "the game window never got the keyboard focus";
        m_Started = true;
    }
    // At most one step runs in a turn, even when it finishes at once.
    if (m_Next < m_Steps.size()) {
        if (m_Steps[m_Next](t))
            ++m_Next;
    } else if (!m_Closed) {
        // The script has run out while the program still runs: end it as the window's close box would.
        m_Closed = true;
        host::PostQuitMessage(0);
    }
}

int ProgramRun::Run(bool startupFlag)
{
    // Kept as a member so that Boxes() can be read after the run. Boxes() dereferences this
    // pointer and must not be called before Run.
    m_Boxes = std::make_unique<host::MessageBoxRecorder>();
    ProgramHooks hooks;
    // An intro callback has to advance the clock itself; only without one does the hook add 16 ms
    // a turn, so that time passes for the intro.
    hooks.introTurn = [this](COpening& opening, CD3DManager& d3d, int turn) {
        if (intro)
            intro(opening, d3d, turn, m_Clock);
        else
            m_Clock.Advance(16);
    };
    hooks.gameTurn = [this](CGame& g, CD3DManager& d3d, int turn) {
        // Set before the script runs, so GameStarted() is true from the first game turn on, even
        // when there is no script and that turn just posts the quit.
        m_GameTurns = turn + 1;
        if (game)
            game->RunTurn(g, d3d, turn, m_Clock);
        else
            host::PostQuitMessage(0);
    };
    return RunTarvik(startupFlag, &hooks);
}

CGuiWindow* FindWindow(CGame& game, const std::u16string& title)
{
    // Only direct children of the top level are searched, and the first match wins. The title is
    // tested for null first because a string cannot be compared with a null pointer.
    CGuiContainer* top = game.GetGui().GetTopLevel();
    for (uint32_t i = 0; i < top->GetChildCount(); ++i)
        if (auto* window = dynamic_cast<CGuiWindow*>(top->GetChild(i)))
            if (window->GetTitle() && title == window->GetTitle())
                return window;
    return nullptr;
}

CVector2 CentreOfChild(CGuiWindow* window, uint32_t child)
{
    const CVector4& w = window->GetRect();
    const CVector2 centre = window->GetChild(child)->GetRect().Center();
    // The child's rectangle is relative to the window's content: with the window at (100, 50) and
    // a child centred on (40, 20), the result is (150, 100).
    return CVector2(w.x + 10.0f + centre.x, w.y + 30.0f + centre.y);
}

Script& ClickAt(Script& script, std::function<CVector2(Turn&)> where)
{
    // Shared by the two steps below: the first fills it in when it runs, the second steers towards
    // it.
    auto target = std::make_shared<CVector2>();
    auto turns = std::make_shared<int>(0);
    // Where the element is can only be known once it is there: look it up, then move there.
    script.Then([where = std::move(where), target](Turn& t) {
        *target = where(t);
        return true;
    });
    script.Then([target, turns](Turn& t) { return StepCursorTowards(t, *target, *turns); });
    return script.Click(0);
}

Script& ClickChild(Script& script, const std::u16string& window, uint32_t child)
{
    return ClickAt(script, [window, child](Turn& t) {
        CGuiWindow* w = FindWindow(t.game, window);
        EXPECT_NE(w, nullptr) << "no window " << testsupport::Utf8(window);
        // A missing window has already failed the test; the middle of a 1024 x 768 screen merely
        // gives the following steps a point to work with.
        return w ? CentreOfChild(w, child) : CVector2(512, 384);
    });
}

Script& ClickLevelRow(Script& script, const std::u16string& level)
{
    return ClickAt(script, [level](Turn& t) {
        CGuiWindow* w = t.game.GetLevelChoiceWindow();
        CGuiListBox* list = t.game.GetLevelList();
        EXPECT_TRUE(w && list) << "no level choice";
        if (!w || !list)
            return CVector2(512, 384);
        uint32_t row = 0;
        // Stops at the item count when the name is absent, which the check below reports; the
        // point then falls below the last row.
        while (row < list->GetItemCount() && level != list->GetItem(row))
            ++row;
        EXPECT_LT(row, list->GetItemCount()) << "no row " << testsupport::Utf8(level);
        const CVector4& r = list->GetRect();
        const float step = list->GetRowHeight() + list->GetRowSpacing();
        // The half step puts the point inside the row instead of on its upper edge. With a row
        // height of 20 and a spacing of 5, row 2 is clicked 62.5 below the top of the list.
        return CVector2(w->GetRect().x + 10.0f + r.x + 100.0f, w->GetRect().y + 30.0f + r.y + step * float(row) + step / 2.0f);
    });
}

// Reads "12:K30 14:M-5,3" as { 12, 'K', 30, 0 } and { 14, 'M', -5, 3 }. On a malformed entry it
// records a failure and returns the events read so far.
std::vector<InputEvent> ParseInputs(const std::string& text)
{
    std::vector<InputEvent> events;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++i;
            continue;
        }
        InputEvent e { 0, 0, 0, 0 };
        char* end = nullptr;
        e.frame = int(std::strtol(text.c_str() + i, &end, 10));
        // When no number can be read, strtol leaves end where it began, so a stray letter fails
        // the colon test below instead of looping for ever.
        i = size_t(end - text.c_str());
        if (i >= text.size() || text[i] != ':') {
            ADD_FAILURE() << "bad input at " << i;
            break;
        }
        e.what = text[i + 1];
        e.a = int(std::strtol(text.c_str() + i + 2, &end, 10));
        i = size_t(end - text.c_str());
        if (e.what == 'M' && i < text.size() && text[i] == ',') {
            e.b = int(std::strtol(text.c_str() + i + 1, &end, 10));
            i = size_t(end - text.c_str());
        }
        events.push_back(e);
    }
    // PlayInputs needs ascending frames. The sort is stable, so events of one frame keep their
    // written order, which matters for a press and release in the same frame.
    std::stable_sort(events.begin(), events.end(), [](const InputEvent& x, const InputEvent& y) { return x.frame < y.frame; });
    return events;
}

std::string FormatInputs(const std::vector<InputEvent>& events)
{
    std::string out;
    int column = 0;
    for (const InputEvent& e : events) {
        std::string token = std::to_string(e.frame) + ":" + e.what + std::to_string(e.a);
        if (e.what == 'M')
            token += "," + std::to_string(e.b);
        // column is the length of the current line. It is 0 for the first token, so the output
        // does not begin with a line break.
        if (column + token.size() > 100) {
            out += "\n";
            column = 0;
        } else if (column) {
            out += " ";
            ++column;
        }
        out += token;
        column += int(token.size());
    }
    return out;
}

Script& PlayInputs(Script& script, std::vector<InputEvent> events, std::function<bool(Turn&)> until,
                   std::function<void(Turn&, int frame)> each)
{
    auto frame = std::make_shared<int>(0);
    auto next = std::make_shared<size_t>(0);
    return script.Then([events = std::move(events), until = std::move(until), each = std::move(each), frame,
                        next](Turn& t) {
        if (until && until(t))
            return true;
        if (each)
            each(t, *frame);
        // Plays whatever is due by this frame and stops at the first later event, so an event out
        // of order would be held back by the ones before it.
        for (; *next < events.size() && events[*next].frame <= *frame; ++*next) {
            const InputEvent& e = events[*next];
            switch (e.what) {
            case 'K': host::script::KeyDown(uint8_t(e.a)); break;
            case 'k': host::script::KeyUp(uint8_t(e.a)); break;
            case 'B': host::script::MouseButton(e.a, true); break;
            case 'b': host::script::MouseButton(e.a, false); break;
            case 'M': host::script::MouseMove(e.a, e.b); break;
            default: ADD_FAILURE() << "unknown input " << e.what; break;
            }
        }
        ++*frame;
        // With a condition to wait for, the step gives up a while after the last event.
        const int last = events.empty() ? 0 : events.back().frame;
        // Without a condition the step ends in the turn that plays the last event. With one and a
        // last event at frame 60, it goes on until the counter passes 460; giving up this way
        // records no failure, so the caller has to check the outcome.
        return *next >= events.size() && (!until || *frame > last + 400);
    });
}

Script& PlayLevelFromMenu(Script& script, const std::u16string& level)
{
    script.Tap(0x29).Wait(1);
    ClickChild(script, u"Main Menu", 0);
    ClickLevelRow(script, level);
    ClickChild(script, u"Choose Level", 0);
    return script.Do([level](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenPlay);
        const char16_t* name = t.game.GetLevel().m_LevelName;
        // A string cannot be built from a null pointer, so a missing name is compared as an empty
        // one.
        EXPECT_EQ(name ? std::u16string(name) : std::u16string(), level);
    });
}

} // namespace gamerun
