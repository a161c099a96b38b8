// The release program on the display, as a player goes through it: the start picture, the main menu by
// the grave accent key, "Play Level", the first level chosen and selected, play, Escape back to the start
// picture and Escape again to end the program. Screenshots: menu.png, level-choice.png, play.png.
#include "E2ESupport.h"

#include "host/window/DirectInput.h"

using namespace e2e;

namespace {

constexpr uint32_t kMenuBackground = 0x2D3612;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

TEST(Flow, StartPictureMenuLevelChoicePlayAndBack)
{
    DisplayFolder folder;
    Script script;
    bool reachedEnd = false;
    std::u16string firstRow;

    script.Wait(2).Do([](Turn& t) { EXPECT_EQ(t.game.GetScreenState(), ScreenStartPicture); });
    script.Tap(host::DIK_GRAVE).Wait(2).Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenMainMenu);
        const auto screen = ReadScreen(t.d3d);
        SavePng("menu.png", screen);
        // The menu's background around the centred window, and the window itself.
        EXPECT_EQ(Rgb(PixelAt(screen, 100, 100)), kMenuBackground);
        EXPECT_EQ(Rgb(PixelAt(screen, 900, 700)), kMenuBackground);
        EXPECT_NE(Rgb(PixelAt(screen, 512, 300)), kMenuBackground);
    });
    ClickChild(script, u"Main Menu", 0);
    script.Do([&firstRow](Turn& t) {
        ASSERT_NE(t.game.GetLevelList(), nullptr);
        ASSERT_GT(t.game.GetLevelList()->GetItemCount(), 0u);
        firstRow = t.game.GetLevelList()->GetItem(0);
    });
    // The first row of the list (the level files in folder order) is chosen by a click on it.
    ClickAt(script, [](Turn& t) {
        CGuiWindow* w = t.game.GetLevelChoiceWindow();
        const CVector4& r = t.game.GetLevelList()->GetRect();
        return CVector2(w->GetRect().x + 10.0f + r.x + 100.0f, w->GetRect().y + 30.0f + r.y + 11.0f);
    });
    script.Wait(1).Do([](Turn& t) {
        EXPECT_EQ(t.game.GetLevelList()->GetSelected(), 0u);
        SavePng("level-choice.png", ReadScreen(t.d3d));
    });
    ClickChild(script, u"Choose Level", 0);
    script.Do([&firstRow](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenPlay);
        ASSERT_NE(t.game.GetLevel().m_LevelName, nullptr);
        EXPECT_EQ(std::u16string(t.game.GetLevel().m_LevelName), firstRow);
    });
    // A second of play: the level has faded in, the creature stands in the middle of the picture.
    script.Wait(60).Do([](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenPlay);
        EXPECT_EQ(t.game.GetLevel().m_PlayState, PlayStatePlaying);
        const auto screen = ReadScreen(t.d3d);
        SavePng("play.png", screen);
        EXPECT_GT(MeanBrightness(screen), 30.0);
        EXPECT_NE(Rgb(PixelAt(screen, 100, 100)), kMenuBackground);
    });
    script.Tap(host::DIK_ESCAPE).Wait(1).Do([&reachedEnd](Turn& t) {
        EXPECT_EQ(t.game.GetScreenState(), ScreenStartPicture);
        EXPECT_EQ(t.game.GetLevel().m_LevelName, nullptr);
        reachedEnd = true;
    });
    script.Tap(host::DIK_ESCAPE).Wait(30);

    ProgramRun run;
    run.game = &script;
    EXPECT_EQ(run.Run(false), 0);
    EXPECT_TRUE(run.Boxes().empty()) << testsupport::Utf8(run.Boxes().front().text);
    EXPECT_TRUE(reachedEnd);
    // Escape on the start picture ended the program by itself.
    EXPECT_FALSE(script.Finished());
}

} // namespace
