// The list box: its rows filled from a folder search, drawn, scrolled and chosen with the scripted mouse.
#include <fstream>

#include "foundation/Paths.h"
#include "GuiTestSupport.h"

using namespace guitest;
using testsupport::IsAssertionText;
using testsupport::ThrownText;

namespace {

std::vector<std::u16string> Rows(const CGuiListBox& list)
{
    std::vector<std::u16string> rows;
    for (uint32_t i = 0; i < list.GetItemCount(); ++i)
        rows.emplace_back(list.GetItem(i));
    return rows;
}

void Touch(const std::filesystem::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

class ListBox : public GuiTest {
protected:
    // The game's level choice: the list at (0, 30) of a window whose content starts at (110, 130).
    void SetUp() override
    {
        GuiTest::SetUp();
        m_Window = AddWindow(CVector4(100, 100, 420, 570), u"Choose Level", true, true);
        m_Window->AddChildFlow(true, new CGuiButton(CVector4(0, 0, 95, 25), u"Select", 0, nullptr, nullptr));
        m_List = new CGuiListBox(CVector4(0, 0, 300, 400), 20.0f, 2.0f);
        m_Window->AddChildFlow(true, m_List);
    }
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::u16string text = u"row " + std::u16string(1, char16_t(u'A' + i));
            m_List->AddItem(text.c_str());
        }
    }
    // Screen point of a place in the list, which stands at (110, 160).
    static CVector2 InList(float x, float y) { return CVector2(110 + x, 160 + y); }
    void HoldAt(float x, float y)
    {
        const CVector2 p = InList(x, y);
        MoveTo(p.x, p.y);
    }

    CGuiWindow* m_Window = nullptr;
    CGuiListBox* m_List = nullptr;
};

TEST_F(ListBox, BuiltWithItsButtonsAndRowCount)
{
    EXPECT_EQ(m_List->GetRect(), CVector4(0, 30, 300, 430));
    EXPECT_EQ(m_List->GetVisibleRows(), 16u); // 400 / (20 + 5)
    EXPECT_EQ(m_List->GetScrollDownButton().GetRect(), CVector4(280, 0, 300, 20));
    EXPECT_EQ(m_List->GetScrollUpButton().GetRect(), CVector4(280, 20, 300, 40));
    EXPECT_EQ(std::u16string(m_List->GetScrollDownButton().GetCaption()), u"\u00BB");
    EXPECT_EQ(std::u16string(m_List->GetScrollUpButton().GetCaption()), u"\u00AB");
    // Its buttons report to the list box and share its parent and manager.
    EXPECT_EQ(m_List->GetScrollDownButton().GetParent(), m_List->GetParent());
    EXPECT_EQ(m_List->GetScrollUpButton().GetManager(), m_Gui.get());
    EXPECT_EQ(m_List->GetSelected(), 0u);
    EXPECT_EQ(m_List->GetFirst(), 0u);
}

TEST_F(ListBox, DrawsTheVisibleRowsAndTheSelectionMark)
{
    Fill(20);
    m_List->SetSelected(2);
    DrawFrame();
    std::vector<rec::TextRecord> rows;
    for (const auto& t : m_Rec->Texts())
        if (t.format == host::DT_VCENTER)
            rows.push_back(t);
    ASSERT_EQ(rows.size(), 16u);
    // The first row's text rectangle is (5, 5, 270, 20) in the list; rows are 22 pixels apart.
    EXPECT_EQ(rows[0].rect.left, 115);
    EXPECT_EQ(rows[0].rect.top, 165);
    EXPECT_EQ(rows[0].rect.right, 380);
    EXPECT_EQ(rows[0].rect.bottom, 180);
    EXPECT_EQ(rows[15].rect.top, 165 + 15 * 22);
    EXPECT_EQ(rows[15].text, u"row P");
    EXPECT_EQ(rows[0].color, 0xFFCFCFCFu);
    // One selection mark, frame quad 3 over the third row grown by 3 pixels.
    int marks = 0;
    for (const auto& d : m_Rec->Draws()) {
        if (d.start != 12)
            continue;
        ++marks;
        EXPECT_EQ(d.state.world.m[3][0], 112.0f);
        EXPECT_EQ(d.state.world.m[3][1], 165.0f + 44.0f - 3.0f);
        EXPECT_EQ(d.state.world.m[0][0], 271.0f);
        EXPECT_EQ(d.state.world.m[1][1], 21.0f);
    }
    EXPECT_EQ(marks, 1);

    // Scrolled past the selected row, no mark is drawn.
    for (int i = 0; i < 3; ++i)
        m_List->OnButton(nullptr, CGuiListBox::kScrollDown);
    DrawFrame();
    for (const auto& d : m_Rec->Draws())
        EXPECT_NE(d.start, 12u);
}

TEST_F(ListBox, HeldClickSelectsTheRowUnderTheMouse)
{
    Fill(20);
    // A press selects nothing on its own frame; the held button does from the next one on.
    HoldAt(50, 50);
    Press();
    EXPECT_EQ(m_List->GetSelected(), 0u);
    Frame();
    EXPECT_EQ(m_List->GetSelected(), 2u);
    // It follows the mouse while held, also in the strip below the scroll buttons.
    HoldAt(290, 100);
    EXPECT_EQ(m_List->GetSelected(), 4u);
    Release();
    HoldAt(50, 10);
    EXPECT_EQ(m_List->GetSelected(), 4u);

    // Scrolled down by three rows, the third row drawn is item 5.
    for (int i = 0; i < 3; ++i)
        ClickAt(InList(290, 10).x, InList(290, 10).y);
    EXPECT_EQ(m_List->GetFirst(), 3u);
    HoldAt(50, 50);
    Press();
    Frame();
    EXPECT_EQ(m_List->GetSelected(), 5u);
    // Below the last drawn row (16 rows end at 352) nothing is chosen: rows there are never shown.
    HoldAt(50, 380);
    EXPECT_EQ(m_List->GetSelected(), 5u);
    Release();
    EXPECT_EQ(std::u16string(m_List->GetSelectedItem()), u"row F");
}

TEST_F(ListBox, BelowTheLastItemNothingChanges)
{
    Fill(2);
    m_List->SetSelected(1);
    HoldAt(50, 100);
    Press();
    Frame();
    EXPECT_EQ(m_List->GetSelected(), 1u);
    // Outside the list the window takes the mouse but the list is not asked.
    HoldAt(305, 10);
    EXPECT_EQ(m_List->GetSelected(), 1u);
    Release();
}

TEST_F(ListBox, ScrollButtonsStopAtBothEnds)
{
    Fill(3);
    const CVector2 up = InList(290, 30), down = InList(290, 10);
    ClickAt(up.x, up.y);
    EXPECT_EQ(m_List->GetFirst(), 0u);
    for (int i = 0; i < 5; ++i)
        ClickAt(down.x, down.y);
    EXPECT_EQ(m_List->GetFirst(), 3u); // every row scrolled out of view, and no further
    ClickAt(up.x, up.y);
    EXPECT_EQ(m_List->GetFirst(), 2u);
    m_List->OnButton(nullptr, 7);
    EXPECT_EQ(m_List->GetFirst(), 2u);
    // Scrolling and emptying leave the selection alone.
    m_List->SetSelected(2);
    m_List->Clear();
    EXPECT_EQ(m_List->GetSelected(), 2u);
    EXPECT_EQ(m_List->GetItemCount(), 0u);
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { m_List->GetSelectedItem(); }), u"IsValidIndex(i)", u"UtlVector.h"));
}

TEST_F(ListBox, FillsFromAFolderInTheSearchsOrder)
{
    std::filesystem::create_directories("levels/sub.lvl"); // a folder that matches
    for (const char* name : { "b.lvl", "A.lvl", "c.LVL", "notes.txt", "d.lvl.bak" })
        Touch(std::filesystem::path("levels") / name);
    m_List->AddItem(u"kept");
    m_List->FillFromFolder(u"levels/*.lvl");
    EXPECT_EQ(Rows(*m_List), (std::vector<std::u16string> { u"kept", u"A.lvl", u"b.lvl", u"c.LVL" }));
    // The backslash form of the pattern finds the same.
    m_List->Clear();
    m_List->FillFromFolder(u"levels\\*.lvl");
    EXPECT_EQ(Rows(*m_List), (std::vector<std::u16string> { u"A.lvl", u"b.lvl", u"c.LVL" }));
}

TEST_F(ListBox, PlaceholderRows)
{
    std::filesystem::create_directories("only-folders/x.lvl");
    std::filesystem::create_directories("empty");
    struct Case {
        const char16_t* pattern;
        bool startEmpty;
        std::vector<std::u16string> rows;
    };
    const Case cases[] = {
        { u"empty/*.lvl", true, { u"[error with folder]" } },
        { u"missing/*.lvl", true, { u"[error with folder]" } },
        { u"only-folders/*.lvl", true, { u"[empty folder]" } },
        { u"empty/*.lvl", false, { u"row A", u"[error with folder]" } },
        { u"only-folders/*.lvl", false, { u"row A" } },
    };
    for (const Case& c : cases) {
        m_List->Clear();
        if (!c.startEmpty)
            Fill(1);
        m_List->FillFromFolder(c.pattern);
        EXPECT_EQ(Rows(*m_List), c.rows) << testsupport::Utf8(c.pattern);
    }
}

TEST_F(ListBox, RowsNameTheFilesOnDisk)
{
    // A Cyrillic name on disk: the row must narrow back to that very file, never to another one such
    // as "000.lvl", which keeping the low byte of U+0430 would give.
    std::filesystem::create_directories("levels");
    const std::string cyrillic = "\xD0\xB0\xD0\xB0\xD0\xB0.lvl";
    Touch(std::filesystem::path("levels") / cyrillic);
    Touch("levels/000.lvl");
    m_List->FillFromFolder(u"levels/*.lvl");
    ASSERT_EQ(m_List->GetItemCount(), 2u);
    std::vector<std::string> opened;
    for (uint32_t i = 0; i < m_List->GetItemCount(); ++i)
        opened.push_back(BuildDataPath(u"levels/", m_List->GetItem(i), PathRule::Lossless));
    EXPECT_EQ(opened, (std::vector<std::string> { "levels/000.lvl", "levels/" + cyrillic }));
}

} // namespace
