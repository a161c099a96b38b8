// Every level of "levels/list" finished from its start to its exit on the display, by recorded input that
// walks, leaps, fires a wire and pulls along it: each level is chosen in the main menu, played, and the
// next level of the list follows it; after the last one the end picture shows.
#include "E2ESupport.h"

#include "host/window/DirectInput.h"
#include "LevelScripts.h"

using namespace e2e;

namespace {

// Checks the level list from two sides: one plain test that each listed name has a recorded
// script, and one parameterised test that plays the level at a given list index. The playing test
// first queues menu choice, inputs and closing keys on a script, then runs the program, and only
// afterwards judges the flags its callbacks set.
std::vector<std::string> ListedLevels() { return ListedLevelNames(GameFolder() / "levels" / "list"); }

class Levels : public ::testing::TestWithParam<int> {};

TEST(LevelList, EveryListedLevelHasAScript)
{
    const auto levels = ListedLevels();
    ASSERT_FALSE(levels.empty());
    // The instances cover indices 0 to 3, so a fifth name would pass the script check here yet not
    // be played.
    EXPECT_LE(levels.size(), 4u) << "a fifth level needs its own instance of the test below";
    for (const auto& level : levels)
        EXPECT_NE(ScriptForLevel(level), nullptr) << level;
}

TEST_P(Levels, FinishedFromStartToExit)
{
    const auto levels = ListedLevels();
    const int index = GetParam();
    // With three listed levels, index 3 is skipped rather than failed, and the accesses below stay
    // in range.
    if (index >= int(levels.size()))
        GTEST_SKIP() << "the list has " << levels.size() << " levels";
    const LevelScript* recorded = ScriptForLevel(levels[size_t(index)]);
    ASSERT_NE(recorded, nullptr);
    const std::u16string level(levels[size_t(index)].begin(), levels[size_t(index)].end());
    const bool last = index + 1 == int(levels.size());
    const std::u16string next = last ? u"" : std::u16string(levels[size_t(index) + 1].begin(), levels[size_t(index) + 1].end());

    DisplayFolder folder;
    Script script(kLevelFrameMilliseconds);
    PlayLevelFromMenu(script, level);
    // The callbacks capture these by reference and run only inside run.Run, so they must outlive
    // it.
    bool finished = false, died = false, pulled = false, leapt = false;
    PlayInputs(
        script, ParseInputs(recorded->inputs),
        [&](Turn& t) {
            const char16_t* name = t.game.GetLevel().m_LevelName;
            // A null name is ruled out first, since comparing a string with a null pointer is
            // undefined.
            finished = last ? t.game.GetScreenState() == ScreenEndPicture
                            : (t.game.GetScreenState() == ScreenPlay && name && next == name);
            return finished;
        },
        [&](Turn& t, int) {
            CLevel& l = t.game.GetLevel();
            if (!l.m_Creature)
                return;
            // Dying is a passing state, so one sighting is kept for the check after the run.
            died = died || l.m_PlayState == PlayStateDying;
            const CKeyStates& keys = *l.m_KeyStates;
            const bool attached = l.m_WireSlots[0].m_State == WIRE_ATTACHED || l.m_WireSlots[1].m_State == WIRE_ATTACHED;
            // Holding space counts only in a turn where one of the two wires is attached.
            pulled = pulled || (attached && keys[host::DIK_SPACE] == BUTTON_HELD);
            leapt = leapt || keys[host::DIK_W] == BUTTON_HELD;
        });
    script.Do([&](Turn& t) {
        if (last)
            SavePng("end-picture.png", ReadScreen(t.d3d));
    });
    script.Tap(host::DIK_ESCAPE).Wait(2).Tap(host::DIK_ESCAPE).Wait(10);

    ProgramRun run;
    run.game = &script;
    EXPECT_EQ(run.Run(false), 0);
    // The message, with its front(), is evaluated only on failure, when there is at least one box.
    EXPECT_TRUE(run.Boxes().empty()) << testsupport::Utf8(run.Boxes().front().text);
    EXPECT_TRUE(finished) << (last ? "the end picture did not show" : "the next level did not follow");
    EXPECT_FALSE(died);
    EXPECT_TRUE(leapt);
    EXPECT_TRUE(pulled) << "no wire was pulled along";
}

INSTANTIATE_TEST_SUITE_P(EveryListed, Levels, ::testing::Range(0, 4));

} // namespace
