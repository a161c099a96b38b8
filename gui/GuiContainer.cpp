/*
 * Passes drawing and the mouse down the widget tree, adding each container's own top-left to the
 * offset it was given. A window keeps its title bar and close button as members outside the child
 * list, and places its content 10 across and 30 down in both passes. Destruction goes through the
 * manager where there is one, so that a child may close itself from inside its own mouse pass.
 */
#include "gui/GuiContainer.h"

#include "gui/GuiManager.h"

// This rect counts only for a plain container: in a window the virtual base is built from the
// window's own rect and this initialiser is skipped.
CGuiContainer::CGuiContainer() : CGuiElement(CVector4()) {}

CGuiContainer::~CGuiContainer() { m_Children.DeleteAll(); }

bool CGuiContainer::OnClick(const CVector2& parentOffset, CCursorController* mouse)
{
    const CVector2 p = parentOffset + GetTopLeft();
    // A command run by a child may close children: the count is read anew on every step.
    for (uint32_t i = m_Children.Count(); i > 0; --i) {
        // If the child at i = 5 declines the mouse but leaves only two children, i = 4 and 3 are
        // skipped and the pass resumes at 2.
        if (i > m_Children.Count())
            continue;
        if (m_Children[i - 1]->OnClick(p, mouse))
            return true;
    }
    return false;
}

void CGuiContainer::Draw(const CVector2& parentOffset)
{
    const CVector2 p = parentOffset + GetTopLeft();
    for (uint32_t i = 0; i < m_Children.Count(); ++i)
        m_Children[i]->Draw(p);
}

void CGuiContainer::AddChild(CGuiElement* child)
{
    m_Children.Append(child);
    // SetParent on a container does not walk the children it already holds, so a manager set later
    // would not reach this child.
    child->SetParent(this, m_Manager);
}

void CGuiContainer::AddChildFlow(bool newRow, CGuiElement* child)
{
    // The branch for the same row reads the last child, so an empty container has to start a row.
    if (m_Children.Count() == 0)
        newRow = true;
    CVector2 position;
    if (newRow) {
        float y = 0.0f;
        // The gap is added inside the maximum, so the first row starts at 0. With bottoms at 25
        // and 40 the next row starts at 45.
        for (CGuiElement* c : m_Children)
            y = MaxRef(y, c->GetRect().w + 5.0f);
        position = CVector2(0.0f, y);
    } else {
        const CVector4& last = m_Children.Last()->GetRect();
        position = CVector2(last.z + 5.0f, last.y);
    }
    CVector4 rect = child->GetRect();
    rect.Offset(position);
    child->SetRect(rect);
    // This has the last word on the place: a child built as (3, 4, 53, 24) and put at (0, 45) ends
    // as (0, 45, 50, 65), its own left and top dropped.
    child->SetPosition(position);
    AddChild(child);
}

void CGuiContainer::FitToChildren()
{
    float right = 0.0f, bottom = 0.0f;
    for (CGuiElement* c : m_Children) {
        right = MaxRef(right, c->GetRect().z);
        bottom = MaxRef(bottom, c->GetRect().w);
    }
    // The margins match a window's frame: 10 left and 10 right, 20 of title plus 10 above and 10
    // below. Children reaching (200, 100) give a size of 220 x 140.
    SetSize(CVector2(right + 20.0f, bottom + 40.0f));
}

void CGuiContainer::RemoveAndDeleteChild(CGuiElement* child)
{
    // The child leaves the list even when its destruction is put off, so the rest of the pass
    // cannot reach it.
    m_Children.RemoveValue(child);
    if (!child)
        return;
    if (m_Manager)
        m_Manager->DisposeElement(child);
    else
        delete child;
}

void CGuiContainer::DeleteAllChildren()
{
    // Taken out of the list first, so that nothing reaches a child while it is being destroyed.
    UtlVector<CGuiElement*> children(m_Children);
    m_Children.Clear();
    for (CGuiElement* child : children) {
        if (m_Manager)
            m_Manager->DisposeElement(child);
        else
            delete child;
    }
}

// ---------------------------------------------------------------------------------------------------------

CGuiWindow::CGuiWindow(const CVector4& rect, const char16_t* title, bool closable, CGuiCallbackBase* onClose,
                       bool modal)
    : CGuiElement(rect),
      m_TitleBar(CVector4(0.0f, 0.0f, rect.Width() - kCloseButtonWidth, kTitleHeight), title, GUI_FRAME_WINDOW, this),
      m_CloseButton(CVector4(rect.Width() - kCloseButtonWidth, 0.0f, rect.Width(), kTitleHeight), closable ? u"x" : u"o",
                    GUI_FRAME_CLOSE, closable ? new CGuiCloseCallback(this) : nullptr, nullptr),
      m_OnClose(onClose), m_Closable(closable ? 1 : 0), m_HideOnly(0), m_Modal(modal ? 1 : 0)
{
    // Elements start with this flag at 0, which would keep a window from drawing and from taking
    // the mouse.
    m_Visible = 1;
}

CGuiWindow::~CGuiWindow()
{
    delete m_OnClose;
    // The close button and the title bar go as members, the content with the container part.
}

void CGuiWindow::OnResize()
{
    const float width = m_Rect.Width();
    m_TitleBar.SetSize(CVector2(width - kCloseButtonWidth, kTitleHeight));
    m_CloseButton.SetPosition(CVector2(width - kCloseButtonWidth, 0.0f));
}

void CGuiWindow::SetParent(CGuiContainer* parent, CGuiManager* manager)
{
    CGuiElement::SetParent(parent, manager);
    // Neither part is in the child list, so both are linked here. With the window as parent, the
    // close button can find out through IsRemoved that its window was closed.
    m_TitleBar.SetParent(this, manager);
    m_CloseButton.SetParent(this, manager);
}

bool CGuiWindow::OnClick(const CVector2& parentOffset, CCursorController* mouse)
{
    if (!m_Visible)
        return false;
    // A modal window takes the mouse even on a miss, which ends the parent's pass before the
    // elements behind it are asked.
    if (!HitTest(parentOffset, mouse))
        return m_Modal != 0;
    CVector2 p = parentOffset + GetTopLeft();
    m_TitleBar.OnClick(p, mouse);
    m_CloseButton.OnClick(p, mouse);
    // Closed by its own close button: gone from this frame on, with the mouse taken.
    if (IsRemoved() || !m_Visible)
        return true;
    // Must equal the content origin in Draw: 20 of title and two insets of 5 down, two insets of 5
    // across.
    p += CVector2(10.0f, 30.0f);
    for (uint32_t i = m_Children.Count(); i > 0; --i) {
        if (i > m_Children.Count())
            continue;
        if (m_Children[i - 1]->OnClick(p, mouse))
            break;
    }
    return true;
}

void CGuiWindow::Draw(const CVector2& parentOffset)
{
    if (!m_Visible || !m_Manager)
        return;
    CVector4 r = m_Rect;
    r.Offset(parentOffset);
    // Kept before the title height is added below, since the title bar and the close button are
    // placed from the outer corner.
    const CVector2 topLeft(r.x, r.y);
    m_TitleBar.Draw(topLeft);
    m_CloseButton.Draw(topLeft);
    r.y += kTitleHeight;
    m_Manager->DrawFrameQuad(GUI_FRAME_WINDOW, r);
    r.Inset(5.0f);
    m_Manager->DrawFrameQuad(GUI_FRAME_INNER, r);
    r.Inset(5.0f);
    const CVector2 content(r.x, r.y);
    for (uint32_t i = 0; i < m_Children.Count(); ++i)
        m_Children[i]->Draw(content);
}

void CGuiWindow::OnClose()
{
    if (m_OnClose)
        m_OnClose->Invoke(this);
    if (!m_Closable)
        return;
    if (m_HideOnly)
        m_Visible = 0;
    else
        Close();
}
