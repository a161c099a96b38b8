/*
 * Keeps rows as owned string copies and shows a run of them starting at m_First, which the two
 * scroll buttons shift through OnButton. A held left button selects the row under the mouse.
 * Picking and drawing both step by row height plus spacing, so a change to one needs the same
 * change in the other. The buttons are members rather than children of a container, so the list
 * passes them its parent, the mouse and the draw calls itself.
 */
#include "gui/GuiListBox.h"

#include <cmath>

#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "gui/GuiManager.h"
#include "host/window/Win32.h"

namespace {

// The most rows drawn at once: the rect's bottom over (row height + 5).
uint32_t VisibleRowsFor(const CVector4& rect, float rowHeight)
{
    // The bottom edge is used, not the height: a bottom of 300 with rows of 20 gives 300 / 25 =
    // 12.
    const float rows = std::floor(rect.w / (rowHeight + 5.0f));
    // Written as a negation so that NaN gives 0 rows too, as a zero or negative result does.
    if (!(rows > 0.0f))
        return 0;
    // Converting a float beyond the range of uint32_t is undefined, so large and infinite results
    // are capped first.
    return rows >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(rows);
}

} // namespace

CGuiListBox::CGuiListBox(const CVector4& rect, float rowHeight, float rowSpacing)
    : CGuiElement(rect),
      m_ScrollDown(CVector4(rect.Width() - 20.0f, 0.0f, rect.Width(), 20.0f), u"\u00BB", GUI_FRAME_WINDOW,
                   new CGuiCallback(this, kScrollDown), nullptr),
      m_ScrollUp(CVector4(rect.Width() - 20.0f, 20.0f, rect.Width(), 40.0f), u"\u00AB", GUI_FRAME_WINDOW,
                 new CGuiCallback(this, kScrollUp), nullptr),
      m_RowHeight(rowHeight), m_RowSpacing(rowSpacing), m_VisibleRows(VisibleRowsFor(rect, rowHeight)), m_Selected(0),
      m_First(0)
{
}

CGuiListBox::~CGuiListBox()
{
    Clear();
    m_Items.Free();
}

void CGuiListBox::SetParent(CGuiContainer* parent, CGuiManager* manager)
{
    CGuiElement::SetParent(parent, manager);
    // The list is not a container and cannot be their parent, so the buttons get the list's own
    // parent, while their rects stay relative to the list.
    m_ScrollDown.SetParent(parent, manager);
    m_ScrollUp.SetParent(parent, manager);
}

bool CGuiListBox::OnClick(const CVector2& parentOffset, CCursorController* mouse)
{
    if (!HitTest(parentOffset, mouse))
        return false;
    const CVector2 p = parentOffset + GetTopLeft();
    // The buttons are asked before the rows, so pressing one does not also select the row beside
    // it.
    if (m_ScrollDown.OnClick(p, mouse))
        return true;
    if (m_ScrollUp.OnClick(p, mouse))
        return true;
    // Held rather than released: the selection follows the mouse while it is dragged over the
    // rows.
    if (*mouse->LeftButton() == BUTTON_HELD) {
        const float y = mouse->GetPosition().y - p.y;
        // With height 20 and spacing 5, y = 60 gives row 2; with m_First at 3 that is item 5.
        const float row = std::floor(y / (m_RowHeight + m_RowSpacing));
        // Only the rows drawn can be chosen: the strip below the last drawn row selects nothing.
        if (row >= 0.0f && row < float(m_VisibleRows)) {
            // Added in 64 bits so that the sum cannot wrap round to a low index.
            const uint64_t index = uint64_t(m_First) + uint64_t(row);
            if (index < m_Items.Count())
                m_Selected = uint32_t(index);
        }
    }
    return true;
}

void CGuiListBox::Draw(const CVector2& parentOffset)
{
    if (!m_Manager)
        return;
    CVector4 r = m_Rect;
    r.Offset(parentOffset);
    const CVector2 topLeft(r.x, r.y);
    m_ScrollDown.Draw(topLeft);
    m_ScrollUp.Draw(topLeft);
    // The right edge leaves 20 for the scroll buttons and 10 of gap. With height 20 and spacing 5
    // the first text spans 5 to 20 and the second 30 to 45, inside the picking bands 0 to 25 and
    // 25 to 50.
    CVector4 row(r.x + 5.0f, r.y + 5.0f, r.z - 30.0f, r.y + m_RowHeight);
    const float step = m_RowHeight + m_RowSpacing;
    for (uint32_t i = m_First, k = 0; k < m_VisibleRows && i < m_Items.Count(); ++i, ++k) {
        if (i == m_Selected) {
            CVector4 mark = row;
            // A negative inset widens the mark: a spacing of 4 puts it 6 beyond the row on each
            // side. It is drawn before the text, which stays readable on it.
            mark.Inset(-1.5f * m_RowSpacing);
            m_Manager->DrawFrameQuad(GUI_FRAME_SELECTION, mark);
        }
        m_Manager->DrawText(row, m_Items[i], host::DT_VCENTER);
        row.y += step;
        row.w += step;
    }
}

void CGuiListBox::OnButton(CGuiElement*, int id)
{
    if (id == kScrollDown) {
        // The first row may go up to the count itself, where Draw shows no rows.
        if (m_First < m_Items.Count())
            ++m_First;
    } else if (id == kScrollUp) {
        if (m_First > 0)
            --m_First;
    }
}

void CGuiListBox::AddItem(const char16_t* text) { m_Items.Append(WideDuplicate(text ? text : u"")); }

void CGuiListBox::FillFromFolder(const char16_t* pattern)
{
    host::WIN32_FIND_DATAW data {};
    const host::HANDLE find = host::FindFirstFileW(pattern, &data);
    if (find == host::INVALID_HANDLE_VALUE) {
        // The notice is an ordinary row: it can be selected and comes back from GetSelectedItem
        // like a file name.
        AddItem(u"[error with folder]");
        return;
    }
    // The first entry is already in hand when the loop starts. A continue inside it jumps to the
    // condition, so skipping an entry still fetches the next.
    do {
        // The name as a terminated string, whatever the entry holds.
        data.cFileName[host::MAX_PATH - 1] = 0;
        const std::u16string_view name(data.cFileName);
        if (name == u"." || name == u"..")
            continue;
        if (data.dwFileAttributes & host::FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // A row is later narrowed to open its file; a name that would narrow to another file's name is
        // not offered.
        if (!IsAcceptablePathName(name, PathRule::Lossless))
            continue;
        AddItem(data.cFileName);
    } while (host::FindNextFileW(find, &data));
    host::FindClose(find);
    // Counts the whole list, so rows from before the search also keep the notice away.
    if (m_Items.Count() == 0)
        AddItem(u"[empty folder]");
}

void CGuiListBox::Clear()
{
    for (char16_t* item : m_Items)
        delete[] item;
    m_Items.Clear();
}

// The selection starts at 0, so an empty list fails here as well.
const char16_t* CGuiListBox::GetSelectedItem() const { return m_Items.At(m_Selected); }
