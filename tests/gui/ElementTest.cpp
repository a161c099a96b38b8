// Elements and their geometry, buttons and labels under the scripted mouse, the flow layout of
// containers, and windows: title-bar drags, the close button and modality.
#include "GuiTestSupport.h"

using namespace guitest;

namespace {

class ResizeCounter : public CGuiLabel {
public:
    ResizeCounter(const CVector4& rect) : CGuiElement(rect), CGuiLabel(rect, nullptr, -1) {}
    void OnResize() override { ++resizes; }
    int resizes = 0;
};

TEST(GuiElement, HitTestIncludesEveryEdge)
{
    PlacedMouse mouse;
    CGuiLabel label(CVector4(10, 20, 110, 70), u"a", 0);
    const CVector2 offset(100, 200); // the parent's content origin
    struct Case {
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        { 110, 220, true }, { 210, 270, true }, { 110, 270, true }, { 210, 220, true }, { 160, 245, true },
        { 109.5f, 245, false }, { 210.5f, 245, false }, { 160, 219, false }, { 160, 271, false }, { 0, 0, false },
    };
    for (const Case& c : cases) {
        mouse.Place(c.x, c.y);
        EXPECT_EQ(label.HitTest(offset, &mouse), c.hit) << c.x << ", " << c.y;
    }
    // One pixel below the bottom misses, whatever the top.
    CGuiLabel tall(CVector4(0, -1000, 10, 50), nullptr, -1);
    mouse.Place(5, 51);
    EXPECT_FALSE(tall.HitTest(CVector2(), &mouse));
}

TEST(GuiElement, SizePositionCentreAndMove)
{
    ResizeCounter e(CVector4(10, 20, 11, 21));
    e.SetSize(CVector2(30, 40));
    EXPECT_EQ(e.GetRect(), CVector4(10, 20, 40, 60));
    EXPECT_EQ(e.resizes, 1);
    e.SetPosition(CVector2(5, 5));
    EXPECT_EQ(e.GetRect(), CVector4(5, 5, 35, 45));
    EXPECT_EQ(e.resizes, 1);

    CGuiLabel c(CVector4(0, 0, 200, 100), nullptr, -1);
    c.CenterIn(CVector4(0, 0, 1024, 768));
    EXPECT_EQ(c.GetRect(), CVector4(412, 334, 612, 434));

    // Not movable until the owner says so.
    EXPECT_EQ(*c.MovableFlag(), 0);
    c.Move(CVector2(3, 4));
    EXPECT_EQ(c.GetRect(), CVector4(412, 334, 612, 434));
    *c.MovableFlag() = 1;
    c.Move(CVector2(3, 4));
    EXPECT_EQ(c.GetRect(), CVector4(415, 338, 615, 438));
    // A null caption is an empty one.
    EXPECT_EQ(std::u16string(c.GetCaption()), u"");
}

TEST(GuiContainer, FlowLayoutAndFit)
{
    struct Case {
        std::vector<std::pair<bool, CVector4>> added; // new row, rect built
        std::vector<CVector4> placed;
        CVector2 fitted;
    };
    const Case cases[] = {
        { { { true, { 0, 0, 200, 50 } }, { true, { 0, 0, 200, 50 } }, { true, { 0, 0, 200, 50 } } },
          { { 0, 0, 200, 50 }, { 0, 55, 200, 105 }, { 0, 110, 200, 160 } },
          { 220, 200 } },
        { { { true, { 0, 0, 95, 25 } }, { false, { 0, 0, 100, 25 } }, { false, { 0, 0, 95, 25 } },
            { true, { 0, 0, 300, 400 } } },
          { { 0, 0, 95, 25 }, { 100, 0, 200, 25 }, { 205, 0, 300, 25 }, { 0, 30, 300, 430 } },
          { 320, 470 } },
        // The first child starts a row even without being asked to; one built off the origin keeps its size.
        { { { false, { 0, 0, 10, 10 } }, { false, { 7, 8, 17, 28 } } }, { { 0, 0, 10, 10 }, { 15, 0, 25, 20 } }, { 45, 60 } },
        { {}, {}, { 20, 40 } },
    };
    for (const Case& c : cases) {
        CGuiWindow window(CVector4(0, 0, 0, 0), u"w", true, nullptr, false);
        for (const auto& [row, rect] : c.added)
            window.AddChildFlow(row, new CGuiLabel(rect, nullptr, -1));
        ASSERT_EQ(window.GetChildCount(), c.placed.size());
        for (size_t i = 0; i < c.placed.size(); ++i)
            EXPECT_EQ(window.GetChild(uint32_t(i))->GetRect(), c.placed[i]) << i;
        window.FitToChildren();
        EXPECT_EQ(window.GetRect(), CVector4(0, 0, c.fitted.x, c.fitted.y));
        // The title bar and the close button follow the width.
        EXPECT_EQ(window.GetTitleBar().GetRect(), CVector4(0, 0, c.fitted.x - 20, 20));
        EXPECT_EQ(window.GetCloseButton().GetRect(), CVector4(c.fitted.x - 20, 0, c.fitted.x, 20));
    }
}

TEST(GuiContainer, LaterChildIsOnTopAndTakesTheMouse)
{
    PlacedMouse mouse;
    Listener listener;
    CGuiContainer container;
    container.SetRect(CVector4(100, 100, 100, 100));
    container.AddChild(new CGuiButton(CVector4(0, 0, 50, 50), u"under", 0, new CGuiCallback(&listener, 1), nullptr));
    container.AddChild(new CGuiButton(CVector4(25, 25, 75, 75), u"over", 0, new CGuiCallback(&listener, 2), nullptr));
    container.AddChild(new CGuiLabel(CVector4(0, 0, 100, 100), u"label on top", -1));
    mouse.Buttons(BUTTON_RELEASED);
    mouse.Place(140, 140);
    EXPECT_TRUE(container.OnClick(CVector2(), &mouse));
    mouse.Place(110, 110);
    EXPECT_TRUE(container.OnClick(CVector2(), &mouse));
    mouse.Place(190, 190); // only the label: it never takes the mouse
    EXPECT_FALSE(container.OnClick(CVector2(), &mouse));
    EXPECT_EQ(listener.Ids(), (std::vector<int> { 2, 1 }));
}

// ---------------------------------------------------------------------------------------------------------
// Under the scripted mouse

class Buttons : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_Window = AddWindow(CVector4(100, 100, 400, 300), u"Buttons", false);
        // At (110, 130) on the screen: the window's content origin.
        m_Button = new CGuiButton(CVector4(0, 0, 100, 30), u"Go", 0, new CGuiCallback(&m_Listener, 7),
                                  new CGuiCallback(&m_Listener, 8));
        m_Window->AddChildFlow(true, m_Button);
    }
    Listener m_Listener;
    CGuiWindow* m_Window = nullptr;
    CGuiButton* m_Button = nullptr;
};

TEST_F(Buttons, FireOnTheFrameOfTheReleaseOverThem)
{
    MoveTo(150, 140);
    EXPECT_TRUE(Press());
    EXPECT_TRUE(Frame()); // held
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(m_Listener.calls.empty());
    EXPECT_TRUE(Release());
    ASSERT_EQ(m_Listener.Ids(), std::vector<int> { 7 });
    EXPECT_EQ(m_Listener.calls[0].first, static_cast<CGuiElement*>(m_Button));
    Frame();
    EXPECT_EQ(m_Listener.calls.size(), 1u);

    // The right button fires the right command.
    Press(1);
    Release(1);
    EXPECT_EQ(m_Listener.Ids(), (std::vector<int> { 7, 8 }));
}

TEST_F(Buttons, WherePressedDoesNotMatterOnlyWhereReleased)
{
    // Pressed on the button, let go beside it: nothing.
    MoveTo(150, 140);
    Press();
    MoveTo(300, 250);
    Release();
    EXPECT_TRUE(m_Listener.calls.empty());
    // Pressed beside it (still inside the window), let go over it: it fires.
    Press();
    MoveTo(150, 140);
    Release();
    EXPECT_EQ(m_Listener.Ids(), std::vector<int> { 7 });
}

TEST_F(Buttons, WithoutCallbackTakesTheMouseAndFiresNothing)
{
    auto* plain = new CGuiButton(CVector4(0, 0, 100, 30), nullptr, 0, nullptr, nullptr);
    m_Window->AddChildFlow(true, plain); // (110, 165) to (210, 195)
    PlacedMouse mouse;
    mouse.Buttons(BUTTON_RELEASED);
    mouse.Place(150, 170);
    EXPECT_TRUE(plain->OnClick(CVector2(110, 130), &mouse));
    mouse.Place(150, 200);
    EXPECT_FALSE(plain->OnClick(CVector2(110, 130), &mouse));
    ClickAt(150, 170);
    EXPECT_TRUE(m_Listener.calls.empty());
}

TEST_F(Buttons, UpdateReportsWhetherTheGuiTookTheMouse)
{
    EXPECT_TRUE(MoveTo(390, 290));  // anywhere over the window
    EXPECT_FALSE(MoveTo(90, 290));  // beside it
    *m_Window->VisibleFlag() = 0;
    EXPECT_FALSE(MoveTo(150, 140)); // hidden: neither asked nor drawn
    Press();
    Release();
    EXPECT_TRUE(m_Listener.calls.empty());
    DrawFrame();
    EXPECT_TRUE(m_Rec->Draws().empty());
}

TEST_F(Buttons, ModalWindowTakesTheMouseEverywhereWhileVisible)
{
    Listener other;
    auto* modal = AddWindow(CVector4(600, 600, 700, 700), u"Modal", true, true);
    EXPECT_TRUE(MoveTo(5, 5));
    // It shields the window beneath: the button does not fire.
    MoveTo(150, 140);
    Press();
    EXPECT_TRUE(Release());
    EXPECT_TRUE(m_Listener.calls.empty());
    *modal->VisibleFlag() = 0;
    EXPECT_FALSE(MoveTo(5, 5));
    ClickAt(150, 140);
    EXPECT_EQ(m_Listener.Ids(), std::vector<int> { 7 });
}

// ---------------------------------------------------------------------------------------------------------

TEST_F(GuiTest, TitleBarDragsAMovableWindow)
{
    auto* window = AddWindow(CVector4(100, 100, 300, 200), u"Drag me", true);
    *window->MovableFlag() = 1;
    MoveTo(150, 110);
    EXPECT_TRUE(Press());
    EXPECT_EQ(m_Gui->GetPopupCount(), 1u); // created in the press frame, first run in the next
    EXPECT_EQ(window->GetRect(), CVector4(100, 100, 300, 200));
    // Holding over the title bar starts no second drag.
    MoveTo(170, 110);
    MoveTo(180, 120);
    EXPECT_EQ(m_Gui->GetPopupCount(), 1u);
    EXPECT_EQ(window->GetRect(), CVector4(130, 110, 330, 210));
    // The release frame's motion is applied too, then the drag ends.
    host::script::MouseMove(5, 0);
    Release();
    EXPECT_EQ(window->GetRect(), CVector4(135, 110, 335, 210));
    EXPECT_EQ(m_Gui->GetPopupCount(), 0u);
    MoveTo(300, 300);
    EXPECT_EQ(window->GetRect(), CVector4(135, 110, 335, 210));
    // The window's content moves with it.
    auto* label = new CGuiLabel(CVector4(0, 0, 50, 20), u"in", -1);
    window->AddChild(label);
    DrawFrame();
    ASSERT_FALSE(m_Rec->Texts().empty());
    EXPECT_EQ(m_Rec->Texts().back().rect.left, 145);
    EXPECT_EQ(m_Rec->Texts().back().rect.top, 140);
}

TEST_F(GuiTest, TitleBarOfAWindowThatIsNotMovableLeavesItInPlace)
{
    auto* window = AddWindow(CVector4(100, 100, 300, 200), u"Fixed", true);
    MoveTo(150, 110);
    Press();
    MoveTo(180, 120);
    MoveTo(200, 150);
    EXPECT_EQ(m_Gui->GetPopupCount(), 1u); // the drag runs
    Release();
    EXPECT_EQ(window->GetRect(), CVector4(100, 100, 300, 200));
}

TEST_F(GuiTest, CloseButtonRemovesHidesOrDoesNothing)
{
    int destroyed = 0;
    auto* closing = AddWindow(CVector4(0, 0, 200, 100), u"Closing", true);
    closing->AddChild(new CountedLabel(CVector4(0, 0, 10, 10), &destroyed));
    // Like the editor's scheme window: hidden on close, with a command of its own (owned by the window).
    Listener listener;
    auto* hiding = new CGuiWindow(CVector4(300, 0, 500, 100), u"Hiding", true, new CGuiCallback(&listener, 600), false);
    Top()->AddChild(hiding);
    *hiding->HideOnCloseFlag() = 1;
    auto* fixed = new CGuiWindow(CVector4(600, 0, 800, 100), u"Fixed", false, new CGuiCallback(&listener, 601), false);
    Top()->AddChild(fixed);
    EXPECT_EQ(std::u16string(closing->GetCloseButton().GetCaption()), u"x");
    EXPECT_EQ(std::u16string(fixed->GetCloseButton().GetCaption()), u"o");

    // The "x" of a closable window: gone in the frame of the release, the mouse taken.
    EXPECT_TRUE(ClickAt(190, 10));
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(Top()->GetChildCount(), 2u);
    EXPECT_EQ(Top()->GetChild(0), static_cast<CGuiElement*>(hiding));

    // With hide only set it is hidden and kept.
    ClickAt(490, 10);
    EXPECT_EQ(Top()->GetChildCount(), 2u);
    EXPECT_FALSE(hiding->IsVisible());
    ASSERT_EQ(listener.Ids(), std::vector<int> { 600 });
    EXPECT_EQ(listener.calls[0].first, static_cast<CGuiElement*>(hiding));
    *hiding->VisibleFlag() = 1;
    EXPECT_TRUE(MoveTo(400, 50));

    // The "o" does nothing; closed by its owner, a window that is not closable only runs its command.
    ClickAt(790, 10);
    EXPECT_EQ(Top()->GetChildCount(), 2u);
    EXPECT_TRUE(fixed->IsVisible());
    EXPECT_EQ(listener.Ids(), std::vector<int> { 600 });
    fixed->OnClose();
    EXPECT_EQ(Top()->GetChildCount(), 2u);
    EXPECT_EQ(listener.Ids(), (std::vector<int> { 600, 601 }));
}

// The game's level choice: "Cancel" closes the window through a close callback, "Select" runs a command
// that closes it; both from inside the window's own mouse pass.
class ClosingCommands : public GuiTest, public CButtonListener {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_Window = AddWindow(CVector4(0, 0, 0, 0), u"Choose Level", true, true);
        *m_Window->MovableFlag() = 1;
        m_Window->AddChildFlow(true, new CGuiButton(CVector4(0, 0, 95, 25), u"Select", 0, new CGuiCallback(this, 101),
                                                    new CGuiCallback(this, 102)));
        m_Window->AddChildFlow(false, new CGuiButton(CVector4(0, 0, 100, 25), nullptr, 0, nullptr, nullptr));
        m_Window->AddChildFlow(false, new CGuiButton(CVector4(0, 0, 95, 25), u"Cancel", 0,
                                                     new CGuiCloseCallback(m_Window), new CGuiCallback(this, 103)));
        m_Window->AddChildFlow(false, new CountedLabel(CVector4(0, 0, 5, 5), &m_Destroyed));
        m_Window->FitToChildren();
        m_Window->SetPosition(CVector2(300, 300));
    }
    void OnButton(CGuiElement*, int id) override
    {
        m_Ids.push_back(id);
        if (id == 101)
            m_Window->OnClose();
    }
    CVector2 At(float x, float y) const { return CVector2(m_Window->GetRect().x + 10 + x, m_Window->GetRect().y + 30 + y); }

    CGuiWindow* m_Window = nullptr;
    std::vector<int> m_Ids;
    int m_Destroyed = 0;
};

TEST_F(ClosingCommands, SelectClosesItsWindowInsideThePass)
{
    const CVector2 select = At(40, 10);
    MoveTo(select.x, select.y);
    // Both buttons let go in one frame: the left command closes the window, so the right one is not run.
    host::script::MouseButton(1, true);
    Frame();
    Press();
    host::script::MouseButton(0, false);
    host::script::MouseButton(1, false);
    EXPECT_TRUE(Frame());
    Frame();
    EXPECT_EQ(m_Ids, std::vector<int> { 101 });
    EXPECT_EQ(m_Destroyed, 1);
    EXPECT_EQ(Top()->GetChildCount(), 0u);
    EXPECT_FALSE(MoveTo(5, 5)); // the modal window no longer takes the mouse
}

TEST_F(ClosingCommands, CancelClosesItInsideThePass)
{
    const CVector2 cancel = At(250, 10);
    EXPECT_TRUE(ClickAt(cancel.x, cancel.y));
    EXPECT_EQ(m_Destroyed, 1);
    EXPECT_EQ(Top()->GetChildCount(), 0u);
    EXPECT_TRUE(m_Ids.empty());
}

TEST_F(ClosingCommands, CloseButtonClosesItInsideThePass)
{
    EXPECT_TRUE(ClickAt(m_Window->GetRect().z - 10, m_Window->GetRect().y + 10));
    EXPECT_EQ(m_Destroyed, 1);
    EXPECT_EQ(Top()->GetChildCount(), 0u);
}

TEST_F(ClosingCommands, DragOfAWindowThatIsDestroyedEnds)
{
    MoveTo(m_Window->GetRect().x + 50, m_Window->GetRect().y + 10);
    Press();
    MoveTo(m_Window->GetRect().x + 60, m_Window->GetRect().y + 10);
    ASSERT_EQ(m_Gui->GetPopupCount(), 1u);
    // The owner empties the tree between two frames while the drag is still running.
    Top()->DeleteAllChildren();
    EXPECT_EQ(m_Destroyed, 1);
    MoveTo(700, 700);
    EXPECT_EQ(m_Gui->GetPopupCount(), 0u);
    Release();
}

TEST_F(ClosingCommands, ClosedTwiceInOnePassIsDestroyedOnce)
{
    class Twice : public CButtonListener {
    public:
        explicit Twice(CGuiWindow* w) : window(w) {}
        void OnButton(CGuiElement*, int) override
        {
            window->OnClose();
            window->OnClose();
        }
        CGuiWindow* window;
    } twice(m_Window);
    m_Window->AddChildFlow(true, new CGuiButton(CVector4(0, 0, 50, 20), u"2x", 0, new CGuiCallback(&twice, 1), nullptr));
    const CVector4 r = m_Window->GetChild(m_Window->GetChildCount() - 1)->GetRect();
    const CVector2 p = At(r.x + 5, r.y + 5);
    EXPECT_TRUE(ClickAt(p.x, p.y));
    EXPECT_EQ(m_Destroyed, 1);
    EXPECT_EQ(Top()->GetChildCount(), 0u);
}

} // namespace
