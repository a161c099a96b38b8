/*
 * Gives widgets their place, parent and manager through one shared base, and their behaviour
 * through small roles that can be combined. A mouse pass tests the rect and then reads the button
 * state: a release runs a held command, a press starts a drag. Commands leave through callback
 * objects, which reach either a listener with an id or a window's close. Since a command can close
 * the widget that runs it, the widget asks the manager afterwards whether it has been removed.
 */
#include "gui/GuiElement.h"

#include "foundation/Strings.h"
#include "gui/GuiContainer.h"
#include "gui/GuiManager.h"
#include "host/graphics/D3DX9.h"

void CGuiCallback::Invoke(CGuiElement* sender)
{
    if (m_Target)
        m_Target->OnButton(sender, m_Id);
}

void CGuiCloseCallback::Invoke(CGuiElement*)
{
    if (m_Window)
        m_Window->OnClose();
}

// ---------------------------------------------------------------------------------------------------------

CGuiElement::CGuiElement(const CVector4& rect)
    : m_Manager(nullptr), m_Parent(nullptr), m_Rect(rect), m_Movable(0), m_Visible(0)
{
}

CGuiElement::~CGuiElement()
{
    // The virtual base is destroyed last, so the derived parts are already gone here and the
    // manager may only compare the address.
    if (m_Manager)
        m_Manager->ForgetElement(this);
}

void CGuiElement::SetParent(CGuiContainer* parent, CGuiManager* manager)
{
    // Only the links are stored; adding the element to the parent's list is AddChild's work.
    m_Parent = parent;
    m_Manager = manager;
}

void CGuiElement::Move(const CVector2& delta)
{
    if (m_Movable)
        m_Rect.Offset(delta);
}

bool CGuiElement::HitTest(const CVector2& parentOffset, CCursorController* mouse) const
{
    // The mouse is brought into the parent's coordinates instead of moving the rect: mouse (130,
    // 90) with offset (100, 50) is tested as (30, 40).
    const CVector2 point = mouse->GetPosition() - parentOffset;
    return point.IsInRect(m_Rect);
}

void CGuiElement::SetSize(const CVector2& size)
{
    m_Rect.z = m_Rect.x + size.x;
    m_Rect.w = m_Rect.y + size.y;
    OnResize();
}

// Only an offset is applied, so OnResize is not called.
void CGuiElement::SetPosition(const CVector2& point) { m_Rect.Offset(point - GetTopLeft()); }

void CGuiElement::CenterIn(const CVector4& area) { m_Rect.Offset(area.Center() - m_Rect.Center()); }

void CGuiElement::Close()
{
    // Outside the manager's Update this element may be destroyed when the call returns, so nothing
    // may use it afterwards.
    if (m_Parent)
        m_Parent->RemoveAndDeleteChild(this);
}

bool CGuiElement::IsRemoved() const { return m_Manager && m_Manager->IsRemoved(this); }

// ---------------------------------------------------------------------------------------------------------

CGuiCaption::CGuiCaption(const char16_t* caption, int frame)
    : m_Caption(WideDuplicate(caption ? caption : u"")), m_Frame(frame)
{
}

CGuiCaption::~CGuiCaption() { delete[] m_Caption; }

void CGuiCaption::Draw(const CVector2& parentOffset)
{
    if (!m_Manager)
        return;
    CVector4 r = m_Rect;
    r.Offset(parentOffset);
    // The frame goes first so that the text lies on top of it.
    if (m_Frame >= 0)
        m_Manager->DrawFrameQuad(m_Frame, r);
    m_Manager->DrawText(r, m_Caption, host::DT_CENTER | host::DT_VCENTER);
}

CGuiLabel::CGuiLabel(const CVector4& rect, const char16_t* caption, int frame)
    : CGuiElement(rect), CGuiCaption(caption, frame)
{
}

// Declining the mouse lets the pass go on to elements that lie under the label.
bool CGuiLabel::OnClick(const CVector2&, CCursorController*) { return false; }

// ---------------------------------------------------------------------------------------------------------

CGuiClickable::CGuiClickable(CGuiCallbackBase* left, CGuiCallbackBase* right) : m_Left(left), m_Right(right) {}

CGuiClickable::~CGuiClickable()
{
    delete m_Left;
    delete m_Right;
}

bool CGuiClickable::OnClick(const CVector2& parentOffset, CCursorController* mouse)
{
    if (!HitTest(parentOffset, mouse))
        return false;
    FireCallbacks(mouse);
    // The mouse is taken even when no button changed, so merely hovering here keeps it from
    // elements further down the pass.
    return true;
}

void CGuiClickable::SetLeftCallback(CGuiCallbackBase* callback)
{
    // Without this check, setting the callback already held would delete it and keep the dead
    // pointer.
    if (callback == m_Left)
        return;
    delete m_Left;
    m_Left = callback;
}

void CGuiClickable::FireCallbacks(CCursorController* mouse)
{
    // Only the release is looked at: a button pressed elsewhere and let go here fires as well.
    if (m_Left && *mouse->LeftButton() == BUTTON_RELEASED) {
        m_Left->Invoke(this);
        // A command that closed this button's window leaves the button waiting to be destroyed: it is
        // gone from this frame on and runs nothing more.
        if (IsRemoved())
            return;
    }
    if (m_Right && *mouse->RightButton() == BUTTON_RELEASED)
        m_Right->Invoke(this);
}

// Draw comes from the caption and OnClick from the clickable area; over the shared virtual base
// each is the single override, so the button needs none of its own.
CGuiButton::CGuiButton(const CVector4& rect, const char16_t* caption, int frame, CGuiCallbackBase* left,
                       CGuiCallbackBase* right)
    : CGuiElement(rect), CGuiCaption(caption, frame), CGuiClickable(left, right)
{
}

// ---------------------------------------------------------------------------------------------------------

CGuiDragArea::CGuiDragArea(CGuiElement* target) : m_Target(target ? target : this) {}

bool CGuiDragArea::OnClick(const CVector2& parentOffset, CCursorController* mouse)
{
    if (!HitTest(parentOffset, mouse))
        return false;
    BeginDrag(mouse);
    return true;
}

void CGuiDragArea::BeginDrag(CCursorController* mouse)
{
    // The popup follows the mouse in later Updates, so the drag goes on when the mouse leaves this
    // area. It is made even for a target that is not movable, whose Move then does nothing.
    if (*mouse->LeftButton() == BUTTON_PRESSED && m_Manager)
        m_Manager->AddPopup(new CGuiDragPopup(m_Target, mouse));
}

CGuiTitleBar::CGuiTitleBar(const CVector4& rect, const char16_t* caption, int frame, CGuiElement* target)
    : CGuiElement(rect), CGuiCaption(caption, frame), CGuiDragArea(target)
{
}
