// The game's screens and the keys and commands that switch them, run through the program's own loop on
// the recording backend (no display), with scripted input and the test clock, in a copy of the game's
// working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameRunSupport.h"
#include "host/window/DirectInput.h"
#include "host/window/ScriptedInput.h"

using namespace gamerun;
using namespace host;

namespace {

std::vector<std::u16string> ListedLevels()
{
    std::vector<std::u16string> names;
    for (const std::string& name : ListedLevelNames())
        names.emplace_back(name.begin(), name.end());
    return names;
}

std::u16string LevelName(CGame& game)
{
    const char16_t* name = game.GetLevel().m_LevelName;
    return name ? std::u16string(name) : std::u16string();
}

Script& Expect(Script& script, ScreenState state, const char* when)
{
    return script.Do([state, when](Turn& t) { EXPECT_EQ(t.game.GetScreenState(), state) << when; });
}

class GameScreensTest : public ::testing::Test {
protected:
    GameFolderCopy m_Folder { false };
    ProgramRun m_Run;
    Script m_Script;

    // Marks that the script got this far: checks before it cannot have been skipped by an early end.
    void Checkpoint()
    {
        m_Script.Do([this](Turn&) { m_Checkpoint = true; });
    }

    bool m_Checkpoint = false;

    int Run()
    {
        m_Run.game = &m_Script;
        const int result = m_Run.Run(false);
        EXPECT_TRUE(m_Run.Boxes().empty()) << testsupport::Utf8(m_Run.Boxes().front().text);
        EXPECT_TRUE(m_Checkpoint) << "the script did not get to its last checks";
        return result;
    }
};

TEST_F(GameScreensTest, EscapeOnTheStartPictureEndsTheGame)
{
    m_Script.Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenStartPicture);
        EXPECT_TRUE(t.game.IsRunning());
        EXPECT_NE(t.game.GetPictureTexture().GetTexture(), nullptr);
    });
    Checkpoint();
    m_Script.Tap(DIK_ESCAPE).Wait(5);
    EXPECT_EQ(Run(), 0);
    // The game ended by itself in the frame after the press, long before the script ran out.
    EXPECT_LE(m_Run.GameTurns(), 4);
}

TEST_F(GameScreensTest, GraveAccentOpensTheCentredMainMenu)
{
    m_Script.KeyDown(DIK_GRAVE).KeyUp(DIK_GRAVE);
    // Seen pressed in one frame already: the menu, and a grave accent held does not start play.
    m_Script.Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenMainMenu);
        EXPECT_EQ(t.game.GetPictureTexture().GetTexture(), nullptr);
        CGuiContainer* top = t.game.GetGui().GetTopLevel();
        ASSERT_EQ(top->GetChildCount(), 1u);
        CGuiWindow* menu = FindWindow(t.game, u"Main Menu");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetRect(), CVector4(402, 284, 622, 484));
        EXPECT_FALSE(menu->IsMovable());
        EXPECT_FALSE(menu->IsClosable());
        EXPECT_TRUE(menu->IsModal());
        ASSERT_EQ(menu->GetChildCount(), 3u);
        const char16_t* captions[] = { u"Play Level", u"Edit Level", u"Quit" };
        for (uint32_t i = 0; i < 3; ++i) {
            auto* button = dynamic_cast<CGuiButton*>(menu->GetChild(i));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(std::u16string(button->GetCaption()), captions[i]);
            EXPECT_EQ(button->GetRect(), CVector4(0, 55.0f * float(i), 200, 55.0f * float(i) + 50));
            auto* command = dynamic_cast<CGuiCallback*>(button->GetLeftCallback());
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->GetId(), int(i + 1));
            EXPECT_EQ(command->GetTarget(), &t.game);
        }
    });
    m_Script.Hold(DIK_A, 4);
    Expect(m_Script, ScreenMainMenu, "a key held on the menu starts nothing");
    Checkpoint();
    m_Script.Tap(DIK_ESCAPE).Wait(5);
    EXPECT_EQ(Run(), 0);
}

TEST_F(GameScreensTest, AKeyHeldStartsTheFirstLevelAndEscapeReturnsToTheStartPicture)
{
    const auto levels = ListedLevels();
    ASSERT_FALSE(levels.empty());
    // Down in one frame only: nothing.
    m_Script.Tap(DIK_D).Wait(2);
    Expect(m_Script, ScreenStartPicture, "after a tap");
    m_Script.Hold(DIK_D, 3);
    m_Script.Do([&levels](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenPlay);
        EXPECT_EQ(LevelName(t.game), levels[0]);
        EXPECT_EQ(t.game.GetPictureTexture().GetTexture(), nullptr);
    });
    m_Script.Wait(10).Tap(DIK_ESCAPE);
    m_Script.Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenStartPicture);
        EXPECT_EQ(LevelName(t.game), u"") << "the level is reset";
        EXPECT_NE(t.game.GetPictureTexture().GetTexture(), nullptr);
    });
    // Escape held into a second frame: one frame of the start picture, then the first level again.
    m_Script.Hold(DIK_D, 3).Wait(5).KeyDown(DIK_ESCAPE);
    Expect(m_Script, ScreenStartPicture, "after Escape in play");
    m_Script.Do([&levels](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenPlay);
        EXPECT_EQ(LevelName(t.game), levels[0]);
    });
    m_Script.KeyUp(DIK_ESCAPE).Wait(3).Tap(DIK_ESCAPE).Wait(2);
    Expect(m_Script, ScreenStartPicture, "after Escape in play");
    Checkpoint();
    m_Script.Tap(DIK_ESCAPE).Wait(5);
    EXPECT_EQ(Run(), 0);
}

TEST_F(GameScreensTest, LevelChoiceWindowsForPlayAndForEditing)
{
    m_Script.Tap(DIK_GRAVE).Wait(1);
    ClickChild(m_Script, u"Main Menu", 0);
    m_Script.Do([](Turn& t) {
        CGuiWindow* choice = FindWindow(t.game, u"Choose Level");
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice, t.game.GetLevelChoiceWindow());
        EXPECT_EQ(choice->GetRect(), CVector4(352, 149, 672, 619));
        EXPECT_TRUE(choice->IsMovable());
        EXPECT_TRUE(choice->IsClosable());
        ASSERT_EQ(choice->GetChildCount(), 4u);
        auto* middle = dynamic_cast<CGuiButton*>(choice->GetChild(1));
        ASSERT_NE(middle, nullptr);
        EXPECT_TRUE(middle->GetCaption() == nullptr || middle->GetCaption()[0] == 0);
        EXPECT_EQ(middle->GetLeftCallback(), nullptr);
        auto* select = dynamic_cast<CGuiButton*>(choice->GetChild(0));
        EXPECT_EQ(dynamic_cast<CGuiCallback*>(select->GetLeftCallback())->GetId(), CmdSelectForPlay);
        EXPECT_EQ(choice->GetChild(3)->GetRect(), CVector4(0, 30, 300, 430));
        CGuiListBox* list = t.game.GetLevelList();
        ASSERT_NE(list, nullptr);
        EXPECT_GT(list->GetItemCount(), 0u);
    });
    // The modal window takes the click on "Quit" behind it; the middle button does nothing.
    ClickChild(m_Script, u"Main Menu", 2);
    ClickChild(m_Script, u"Choose Level", 1);
    m_Script.Do([](Turn& t) {
        EXPECT_TRUE(t.game.IsRunning());
        EXPECT_NE(FindWindow(t.game, u"Choose Level"), nullptr);
    });
    // "Cancel" closes it; "Edit Level" opens one whose middle button is "New Level".
    ClickChild(m_Script, u"Choose Level", 2);
    m_Script.Do([](Turn& t) {
        EXPECT_EQ(FindWindow(t.game, u"Choose Level"), nullptr);
        EXPECT_EQ(t.game.GetLevelChoiceWindow(), nullptr);
        EXPECT_EQ(t.game.GetLevelList(), nullptr);
    });
    ClickChild(m_Script, u"Main Menu", 1);
    m_Script.Do([](Turn& t) {
        CGuiWindow* choice = FindWindow(t.game, u"Choose Level");
        ASSERT_NE(choice, nullptr);
        auto* middle = dynamic_cast<CGuiButton*>(choice->GetChild(1));
        ASSERT_NE(middle, nullptr);
        EXPECT_EQ(std::u16string(middle->GetCaption()), u"New Level");
        EXPECT_EQ(dynamic_cast<CGuiCallback*>(middle->GetLeftCallback())->GetId(), CmdSelectForEditing);
        EXPECT_EQ(dynamic_cast<CGuiCallback*>(
                      dynamic_cast<CGuiButton*>(choice->GetChild(0))->GetLeftCallback())->GetId(),
                  CmdSelectForEditing);
    });
    // "New Level" opens the selected row in the editor, with the wheel back at 0.
    m_Script.Do([](Turn&) { script::MouseWheel(3); }).Wait(2);
    m_Script.Do([](Turn& t) { EXPECT_NE(*t.game.GetCursor().GetWheel(), 0.0f); });
    ClickChild(m_Script, u"Choose Level", 1);
    m_Script.Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenEditor);
        EXPECT_EQ(FindWindow(t.game, u"Choose Level"), nullptr);
        EXPECT_EQ(*t.game.GetCursor().GetWheel(), 0.0f);
        ASSERT_NE(t.game.GetEditor().GetLevelName(), nullptr);
    });
    // Escape in the editor leads to the main menu, still open; Escape there ends the game.
    m_Script.Wait(2).Tap(DIK_ESCAPE);
    m_Script.Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenMainMenu);
        EXPECT_NE(FindWindow(t.game, u"Main Menu"), nullptr);
    });
    Checkpoint();
    m_Script.Tap(DIK_ESCAPE).Wait(5);
    EXPECT_EQ(Run(), 0);
}

TEST_F(GameScreensTest, SelectStartsPlayAndQuitEndsTheGame)
{
    const auto levels = ListedLevels();
    ASSERT_GE(levels.size(), 1u);
    m_Script.Tap(DIK_GRAVE).Wait(1);
    ClickChild(m_Script, u"Main Menu", 0);
    // "Select" without touching the list plays the first row.
    std::u16string firstRow;
    m_Script.Do([&firstRow](Turn& t) { firstRow = t.game.GetLevelList()->GetSelectedItem(); });
    ClickChild(m_Script, u"Choose Level", 0);
    m_Script.Do([&firstRow](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenPlay);
        EXPECT_EQ(LevelName(t.game), firstRow);
        EXPECT_EQ(FindWindow(t.game, u"Choose Level"), nullptr);
        EXPECT_EQ(t.game.GetLevelChoiceWindow(), nullptr);
    });
    m_Script.Wait(5).Tap(DIK_ESCAPE).Tap(DIK_GRAVE).Wait(1);
    Expect(m_Script, ScreenMainMenu, "back on the menu");
    Checkpoint();
    ClickChild(m_Script, u"Main Menu", 2);
    m_Script.Wait(5);
    EXPECT_EQ(Run(), 0);
    // "Quit" ended the game at the end of its frame.
    EXPECT_LT(m_Run.GameTurns(), 200);
}

TEST_F(GameScreensTest, EveryPropFileIsLoadedAndAMatchingFolderIsSkipped)
{
    std::filesystem::create_directory("data/Folder.tarvikprop");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("data"))
        files += entry.is_regular_file() && entry.path().extension() == ".tarvikprop" ? 1 : 0;
    ASSERT_GT(files, 0u);
    m_Script.Do([files](Turn& t) { EXPECT_EQ(t.game.GetPropLibrary().MeshCount(), files); });
    Checkpoint();
    m_Script.Tap(DIK_ESCAPE).Wait(5);
    EXPECT_EQ(Run(), 0);
}

} // namespace
