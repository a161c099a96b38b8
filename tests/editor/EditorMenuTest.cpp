// The editor's menu tree and commands, and its camera.
#include "EditorTestSupport.h"

using namespace editortest;

namespace {

using Ed = CLevelEditor;

// Describes a window's direct children in order, one string per child, so a test can check
// captions, order and gaps with one vector comparison. Whatever is neither a button nor a list box
// is reported as a spacer, so a new kind of element would appear under that name.
std::vector<std::u16string> Captions(CGuiWindow* window)
{
    std::vector<std::u16string> out;
    for (CGuiElement* child : window->GetChildren())
        if (auto* button = dynamic_cast<CGuiButton*>(child))
            out.push_back(button->GetCaption());
        else if (dynamic_cast<CGuiListBox*>(child))
            out.push_back(u"<list>");
        else
            out.push_back(u"<spacer>");
    return out;
}

// The sequence matters: it matches the order in which these windows follow "Edit Menu" in the
// top-level container, and Open() reports visible windows in this same sequence.
std::vector<CGuiWindow*> SubMenus(CLevelEditor& e)
{
    return { e.GetBrushesWindow(), e.GetSchemeWindow(), e.GetPropsWindow(), e.GetObjectsWindow(), e.GetBoundsWindow(),
             e.GetShapeSettingsWindow() };
}

// Adds a visibility query to the shared fixture. Each test gets a fresh editor from SetUp, with
// every sub-menu still hidden.
class EditorMenuTest : public EditorTest {
protected:
    // The sub-menus that are visible.
    std::vector<CGuiWindow*> Open()
    {
        // This Open() hides the base fixture's Open(name), which loads a level, so a test in this
        // class has to write EditorTest::Open to reach that one.
        std::vector<CGuiWindow*> out;
        for (CGuiWindow* w : SubMenus(*m_Editor))
            if (w->IsVisible())
                out.push_back(w);
        return out;
    }
};

// Reads the tree straight after SetUp, before a frame has run, so the values are those that Init
// leaves behind.
TEST_F(EditorMenuTest, TheTreeAsBuilt)
{
    CLevelEditor& e = *m_Editor;
    CGuiContainer* top = e.GetGui().GetTopLevel();
    // An assertion that stops the test, because the loop below indexes children 0 to 6.
    ASSERT_EQ(top->GetChildCount(), 7u);
    const std::vector<CGuiWindow*> order = { e.GetEditMenu(), e.GetBrushesWindow(), e.GetSchemeWindow(), e.GetPropsWindow(),
                                             e.GetObjectsWindow(), e.GetBoundsWindow(), e.GetShapeSettingsWindow() };
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(top->GetChild(i), order[i]) << i;

    EXPECT_EQ(std::u16string(e.GetEditMenu()->GetTitle()), u"Edit Menu");
    EXPECT_EQ(e.GetEditMenu()->GetTopLeft(), CVector2(5, 5));
    EXPECT_TRUE(e.GetEditMenu()->IsVisible());
    EXPECT_FALSE(e.GetEditMenu()->IsClosable());
    // Spacers are children too and take up an index, so "Edit objects" is child 3, not 2. The
    // indices used below depend on this.
    EXPECT_EQ(Captions(e.GetEditMenu()),
              (std::vector<std::u16string> { u"Edit shapes", u"Set shape settings", u"<spacer>", u"Edit objects", u"Edit props",
                                              u"<spacer>", u"Set bounds", u"Set scheme", u"Set starting point", u"<spacer>",
                                              u"Save level", u"Main menu" }));
    // One column, 5 pixels apart, fitted with 10 pixels to spare.
    EXPECT_EQ(e.GetEditMenu()->GetChild(1)->GetRect(), CVector4(0, 30, 130, 55));
    // The button above ends at y = 55, so with the 5 pixel gap the spacer starts at 60. It is
    // itself 5 pixels high.
    EXPECT_EQ(e.GetEditMenu()->GetChild(2)->GetRect(), CVector4(0, 60, 5, 65));
    // The buttons are 130 wide, and 10 pixels on either side make 150.
    EXPECT_EQ(e.GetEditMenu()->GetRect().Width(), 150.0f);

    const std::vector<std::pair<CGuiWindow*, std::u16string>> titles = {
        { e.GetBrushesWindow(), u"Edit brushes" }, { e.GetSchemeWindow(), u"Edit scheme" },
        { e.GetPropsWindow(), u"Edit props" },     { e.GetObjectsWindow(), u"Edit objects" },
        { e.GetBoundsWindow(), u"Edit bounds" },   { e.GetShapeSettingsWindow(), u"Edit shape settings" },
    };
    for (const auto& [window, title] : titles) {
        EXPECT_EQ(std::u16string(window->GetTitle()), title);
        // "Edit Menu" starts at x = 5 and is 150 wide, so 155 is its right edge. The sub-menus
        // open beside it and leave its buttons free to be clicked.
        EXPECT_EQ(window->GetTopLeft(), CVector2(155, 5)) << testsupport::Utf8(title);
        EXPECT_FALSE(window->IsVisible());
        EXPECT_TRUE(window->IsClosable());
        // Closing must only hide the window, since the editor keeps using the same window objects
        // when a menu entry opens them again.
        EXPECT_TRUE(window->IsHideOnly());
        EXPECT_FALSE(window->IsMovable());
    }
    EXPECT_EQ(Captions(e.GetBrushesWindow()),
              (std::vector<std::u16string> { u"Create new shape", u"Move point", u"Remove shape" }));
    EXPECT_EQ(Captions(e.GetPropsWindow()), (std::vector<std::u16string> { u"Create new prop", u"<list>", u"Move prop",
                                                                            u"Rotate prop", u"Remove prop" }));
    EXPECT_EQ(Captions(e.GetObjectsWindow()),
              (std::vector<std::u16string> { u"Place static flies", u"Place moving flies", u"Place fast flies", u"Place hint A",
                                              u"Place hint B", u"Place hint C", u"Place exit", u"Place quicksave", u"Move",
                                              u"Remove" }));
    // Captions are compared exactly, including the space at the end of "Set top bound ". Press()
    // matches captions in the same exact way.
    EXPECT_EQ(Captions(e.GetBoundsWindow()), (std::vector<std::u16string> { u"Set left bound", u"Set top bound ",
                                                                             u"Set right bound", u"Set bottom bound" }));
    EXPECT_EQ(Captions(e.GetShapeSettingsWindow()),
              (std::vector<std::u16string> { u"Flag as invisible", u"Flag as visible", u"Set as normal", u"Set as smooth",
                                              u"Set as slick", u"Set as hurt", u"Set as death", u"Set as drop" }));

    CGuiListBox* seasons = e.GetSchemeList();
    // Must hold before GetItem(3) is read below.
    ASSERT_EQ(seasons->GetItemCount(), 4u);
    EXPECT_EQ(std::u16string(seasons->GetItem(3)), u"Winter");
    EXPECT_EQ(seasons->GetSelected(), 0u);
    EXPECT_EQ(seasons->GetRect(), CVector4(0, 0, 150, 100));
    // The 150 x 100 list plus 10 pixels left and right gives a width of 170, from 155 to 325. With
    // 30 above for the title and 10 below, the height is 140, from 5 to 145.
    EXPECT_EQ(e.GetSchemeWindow()->GetRect(), CVector4(155, 5, 325, 145));
    // The prop list holds the prop files of the data folder.
    CGuiListBox* props = e.GetPropList();
    ASSERT_GE(props->GetItemCount(), 1u);
    // Items are bare file names, and "data" is found relative to the working folder that SetUp
    // switched to.
    for (uint32_t i = 0; i < props->GetItemCount(); ++i)
        EXPECT_TRUE(fs::exists(fs::path("data") / fs::path(props->GetItem(i)))) << testsupport::Utf8(props->GetItem(i));
}

TEST_F(EditorMenuTest, EachMenuEntryOpensItsSubMenuAloneAndTheOthersCloseThem)
{
    CLevelEditor& e = *m_Editor;
    const std::vector<std::pair<std::u16string, CGuiWindow*>> entries = {
        { u"Edit shapes", e.GetBrushesWindow() },   { u"Set shape settings", e.GetShapeSettingsWindow() },
        { u"Edit objects", e.GetObjectsWindow() },  { u"Edit props", e.GetPropsWindow() },
        { u"Set bounds", e.GetBoundsWindow() },     { u"Set scheme", e.GetSchemeWindow() },
    };
    for (const auto& [caption, window] : entries) {
        Press(e.GetEditMenu(), caption);
        // Comparing with a one-element vector checks two things at once: the new window opened,
        // and the one from the previous turn closed.
        EXPECT_EQ(Open(), std::vector<CGuiWindow*> { window }) << testsupport::Utf8(caption);
    }
    // This entry has no sub-menu, so it closes the last one opened and leaves none visible.
    Press(e.GetEditMenu(), u"Set starting point");
    EXPECT_TRUE(Open().empty());
    EXPECT_EQ(e.GetMode(), EditSetStart);

    // A sub-menu's own commands leave it open.
    Tool(u"Edit objects", e.GetObjectsWindow(), u"Place exit");
    // Press() asserts that the window is visible, so this click already depends on "Place exit"
    // having left it open.
    Press(e.GetObjectsWindow(), u"Place hint A");
    EXPECT_EQ(Open(), std::vector<CGuiWindow*> { e.GetObjectsWindow() });

    // Its close button hides it.
    const CVector4 r = e.GetObjectsWindow()->GetRect();
    // The close button is hit 10 pixels in from the window's top right corner.
    ClickAt(r.z - 10, r.y + 10);
    EXPECT_TRUE(Open().empty());
    // Still seven children: the closed window was hidden and not taken out of the container.
    EXPECT_EQ(e.GetGui().GetTopLevel()->GetChildCount(), 7u);
}

TEST_F(EditorMenuTest, CommandsSetTheirModes)
{
    // One command id and the state expected after it. The sub-mode carries the visibility flag,
    // the material or the object type, depending on the mode.
    struct Case {
        int id;
        int mode;
        int subMode; // -1: not looked at
    };
    const Case cases[] = {
        { Ed::CmdCreateShape, EditDrawShape, -1 },
        { Ed::CmdMovePoint, EditMovePoint, -1 },
        { Ed::CmdRemoveShape, EditRemoveShape, -1 },
        { Ed::CmdSetStart, EditSetStart, -1 },
        { Ed::CmdFlagInvisible, EditSetVisibility, 0 },
        { Ed::CmdFlagVisible, EditSetVisibility, 1 },
        { Ed::CmdSetNormal, EditSetKind, MaterialNormal },
        { Ed::CmdSetSmooth, EditSetKind, MaterialSmooth },
        { Ed::CmdSetSlick, EditSetKind, MaterialSlick },
        { Ed::CmdSetHurt, EditSetKind, MaterialHurt },
        { Ed::CmdSetDeath, EditSetKind, MaterialDeath },
        { Ed::CmdSetDrop, EditSetKind, MaterialDrop },
        // The command ids do not follow the type numbers.
        { Ed::CmdPlaceStaticFlies, EditPlaceObject, LevelObjectStaticFlies },
        { Ed::CmdPlaceHintA, EditPlaceObject, LevelObjectHintA },
        { Ed::CmdPlaceExit, EditPlaceObject, LevelObjectExit },
        { Ed::CmdPlaceQuicksave, EditPlaceObject, LevelObjectQuicksave },
        { Ed::CmdPlaceHintB, EditPlaceObject, LevelObjectHintB },
        { Ed::CmdPlaceHintC, EditPlaceObject, LevelObjectHintC },
        { Ed::CmdPlaceMovingFlies, EditPlaceObject, LevelObjectMovingFlies },
        { Ed::CmdPlaceFastFlies, EditPlaceObject, LevelObjectFastFlies },
        { Ed::CmdMoveObject, EditMoveObject, -1 },
        { Ed::CmdRemoveObject, EditRemoveObject, -1 },
        { Ed::CmdLeftBound, EditLeftBound, -1 },
        { Ed::CmdTopBound, EditTopBound, -1 },
        { Ed::CmdRightBound, EditRightBound, -1 },
        { Ed::CmdBottomBound, EditBottomBound, -1 },
        { Ed::CmdCreateProp, EditCreateProp, -1 },
        { Ed::CmdMoveProp, EditMoveProp, -1 },
        { Ed::CmdRotateProp, EditRotateProp, -1 },
        { Ed::CmdRemoveProp, EditRemoveProp, -1 },
        { Ed::CmdEditShapes, EditNone, -1 },
        { 12345, EditNone, -1 },
    };
    for (const Case& c : cases) {
        // Starts each case from a known mode other than EditNone. Otherwise the unknown id 12345
        // would pass merely because "Edit shapes" before it had already left EditNone.
        m_Editor->OnButton(nullptr, Ed::CmdSetStart);
        m_Editor->OnButton(nullptr, c.id);
        EXPECT_EQ(m_Editor->GetMode(), c.mode) << c.id;
        if (c.subMode >= 0) {
            EXPECT_EQ(m_Editor->GetSubMode(), c.subMode) << c.id;
        }
    }
}

TEST_F(EditorMenuTest, TheSeasonTakesEffectWhenTheSchemeWindowCloses)
{
    CLevelEditor& e = *m_Editor;
    Press(e.GetEditMenu(), u"Set scheme");
    // Hold the button on the fourth row ("Winter"): rows are 22 pixels apart.
    const CVector2 list = e.GetSchemeWindow()->GetTopLeft() + CVector2(10, 30) + e.GetSchemeList()->GetTopLeft();
    // Row 3 covers 66 to 88 pixels below the list's top, so an offset of 3 * 22 + 10 = 76 falls
    // inside it.
    MoveTo(list.x + 40, list.y + 3 * 22 + 10);
    Click(0, 1);
    EXPECT_EQ(e.GetSchemeList()->GetSelected(), 3u);
    // Selecting a row changes only the list; the editor's season waits for the window to close.
    EXPECT_EQ(e.GetSeason(), 0u);
    // The close button applies it.
    const CVector4 r = e.GetSchemeWindow()->GetRect();
    ClickAt(r.z - 10, r.y + 10);
    EXPECT_FALSE(e.GetSchemeWindow()->IsVisible());
    EXPECT_EQ(e.GetSeason(), 3u);

    // So does any "Edit Menu" command, whether or not the window is open.
    e.GetSchemeList()->SetSelected(1);
    // The window is hidden by now and the selection was set directly, so only the menu command can
    // have carried season 1 over.
    Press(e.GetEditMenu(), u"Set starting point");
    EXPECT_EQ(e.GetSeason(), 1u);
}

TEST_F(EditorMenuTest, EdgesScrollAndTheWheelZooms)
{
    CLevelEditor& e = *m_Editor;
    EXPECT_EQ(e.GetCamera(), CVector3(0, 0, 50));
    // The centre of the screen is the camera's position; the top right corner maps to (41, 30.75).
    EXPECT_EQ(e.ScreenToWorld(CVector2(512, 384)), CVector2(0, 0));
    // Half the screen height spans 50 * 0.615 = 30.75 units, and half the width 30.75 * 512 / 384
    // = 41. Screen y grows downwards and world y upwards, so the top edge is positive.
    const CVector2 corner = e.ScreenToWorld(CVector2(1024, 0));
    EXPECT_NEAR(corner.x, 41.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 30.75f, 1e-4f);

    struct Case {
        float x, y;
        CVector2 move; // of the camera in one frame, at distance 50
    };
    // The scrolling border is 10 pixels wide, and the cases sit on both sides of its limits: x = 9
    // scrolls and 10 does not, 1015 scrolls and 1014 does not. In a corner both axes move
    // together.
    const Case cases[] = { { 9, 400, { -1, 0 } }, { 10, 400, { 0, 0 } }, { 500, 9, { 0, 1 } }, { 1015, 400, { 1, 0 } },
                           { 1014, 400, { 0, 0 } }, { 500, 759, { 0, -1 } }, { 500, 758, { 0, 0 } }, { 1020, 765, { 1, -1 } } };
    for (const Case& c : cases) {
        MoveTo(512, 384);
        // Drops the step left by the previous case. MoveTo() runs exactly one frame, so the next
        // call yields a single step from the origin.
        e.SetCamera(CVector3(0, 0, 50));
        MoveTo(c.x, c.y); // one frame at the edge
        EXPECT_NEAR(e.GetCamera().x, c.move.x, 1e-5f) << c.x << ", " << c.y;
        EXPECT_NEAR(e.GetCamera().y, c.move.y, 1e-5f) << c.x << ", " << c.y;
    }

    MoveTo(512, 384);
    e.SetCamera(CVector3(0, 0, 50));
    host::script::MouseWheel(1); // 120
    Frame();
    // One notch is 120 counts, each scaling the distance by 0.995: 50 * 0.548 is about 27.4.
    EXPECT_NEAR(e.GetCamera().z, 50.0f * std::pow(0.995f, 120.0f), 1e-3f);
    // The frame must use up the wheel value, or the next one would zoom again by the same amount.
    EXPECT_EQ(*m_Cursor.GetWheel(), 0.0f);
    host::script::MouseWheel(-1);
    Frame();
    // Zooming out multiplies by 2 - 0.548 = 1.452 and not by the inverse, so one notch in and one
    // out ends near 39.8 instead of 50.
    EXPECT_NEAR(e.GetCamera().z, 50.0f * std::pow(0.995f, 120.0f) * (2.0f - std::pow(0.995f, 120.0f)), 1e-3f);

    // Over the menus the wheel waits.
    MoveTo(20, 40);
    const float before = e.GetCamera().z;
    host::script::MouseWheel(2);
    Frame();
    EXPECT_EQ(e.GetCamera().z, before);
    // Both notches, 2 * 120 counts, are still held in the cursor, neither used nor cleared by the
    // frame.
    EXPECT_EQ(*m_Cursor.GetWheel(), 240.0f);
}

} // namespace
