// The widget family: the shared base of every widget, the simple widgets built on it (captions, labels,
// clickable areas, buttons, drag areas, title bars) and the command callbacks through which a widget
// reports to its owner.
//
// Widgets live on the fixed 1024 x 768 screen (pixels as floats, origin at the top left, y down). A
// rectangle is (left, top, right, bottom) relative to the content origin of the parent, which the parent
// hands down as the parent offset when it draws its children or asks them about the mouse.
//
// Every widget class derives from CGuiElement as a virtual base, so a widget that combines two roles (a
// button is a caption and a clickable area) still has one rectangle, one parent, one manager and one pair
// of flags.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "platform/CursorController.h"

class CGuiContainer;
class CGuiManager;
class CGuiWindow;
class CGuiElement;

// Receives the command ids of buttons.
class CButtonListener {
public:
    virtual ~CButtonListener() = default;
    virtual void OnButton(CGuiElement* sender, int id) = 0;
};

// A command held by a clickable area or a window; owned by what holds it.
class CGuiCallbackBase {
public:
    virtual ~CGuiCallbackBase() = default;
    virtual void Invoke(CGuiElement* sender) = 0;
};

// Calls target->OnButton(sender, id).
class CGuiCallback : public CGuiCallbackBase {
public:
    CGuiCallback(CButtonListener* target, int id) : m_Id(id), m_Target(target) {}
    void Invoke(CGuiElement* sender) override;

    int GetId() const { return m_Id; }
    CButtonListener* GetTarget() const { return m_Target; }

private:
    int m_Id;
    CButtonListener* m_Target; // not owned
};

// Calls the window's OnClose; the sender is ignored.
class CGuiCloseCallback : public CGuiCallbackBase {
public:
    explicit CGuiCloseCallback(CGuiWindow* window) : m_Window(window) {}
    void Invoke(CGuiElement* sender) override;

    CGuiWindow* GetWindow() const { return m_Window; }

private:
    CGuiWindow* m_Window; // not owned
};

class CGuiElement {
public:
    // Every concrete widget names this constructor itself (the base is virtual, so the most derived
    // class builds it); there is deliberately no default, so that a widget cannot lose its rectangle.
    explicit CGuiElement(const CVector4& rect);
    CGuiElement(const CGuiElement&) = delete;
    CGuiElement& operator=(const CGuiElement&) = delete;

    virtual void Reserved() {}
    // Called by SetSize after the size changed.
    virtual void OnResize() {}
    // Owners destroy elements through CGuiElement*. Tells the manager, so that no popup goes on using
    // an element that no longer exists.
    virtual ~CGuiElement();
    virtual void SetParent(CGuiContainer* parent, CGuiManager* manager);
    // The per-frame mouse pass: true when the element takes the mouse (the mouse is over it).
    virtual bool OnClick(const CVector2& parentOffset, CCursorController* mouse) = 0;
    virtual void Draw(const CVector2& parentOffset) = 0;
    // Adds the delta to both corners of the rect, but only while the movable flag is set.
    virtual void Move(const CVector2& delta);

    // True when the mouse position minus the parent offset lies in the rect, edges included.
    bool HitTest(const CVector2& parentOffset, CCursorController* mouse) const;
    // right := left + size.x, bottom := top + size.y; then OnResize.
    void SetSize(const CVector2& size);
    // Moves the rect so that its top-left is the point, keeping its size.
    void SetPosition(const CVector2& point);
    // Moves the rect so that its centre is the area's centre.
    void CenterIn(const CVector4& area);
    // Asks the parent to remove this element and destroy it. Inside the manager's Update the element is
    // taken out of the tree at once and destroyed once the Update has returned, so a command may close
    // the widget whose mouse pass runs it. Nothing happens to an element without a parent.
    void Close();

    uint8_t* VisibleFlag() { return &m_Visible; }
    uint8_t* MovableFlag() { return &m_Movable; }

    const CVector4& GetRect() const { return m_Rect; }
    void SetRect(const CVector4& rect) { m_Rect = rect; }
    CVector2 GetTopLeft() const { return CVector2(m_Rect.x, m_Rect.y); }
    CGuiContainer* GetParent() const { return m_Parent; }
    CGuiManager* GetManager() const { return m_Manager; }
    bool IsVisible() const { return m_Visible != 0; }
    bool IsMovable() const { return m_Movable != 0; }
    // True once this element, or a container holding it, has been closed during the manager's Update:
    // it is out of the tree and waits to be destroyed.
    bool IsRemoved() const;

protected:
    CGuiManager* m_Manager;  // draws the frame quads and text, keeps the popups; null until SetParent
    CGuiContainer* m_Parent; // owns the element; null until SetParent
    CVector4 m_Rect;
    uint8_t m_Movable; // 0 until the owner sets it: elements cannot be dragged unless asked for
    uint8_t m_Visible; // only windows look at it
};

// A text drawn centred in the rect, over an optional frame quad.
class CGuiCaption : public virtual CGuiElement {
public:
    // A null text gives an empty caption; frame < 0 draws no frame.
    CGuiCaption(const char16_t* caption, int frame);
    ~CGuiCaption() override;

    void Draw(const CVector2& parentOffset) override;

    const char16_t* GetCaption() const { return m_Caption; }
    int GetFrame() const { return m_Frame; }

protected:
    char16_t* m_Caption; // owned
    int m_Frame;
};

// A caption that never takes the mouse.
class CGuiLabel : public CGuiCaption {
public:
    CGuiLabel(const CVector4& rect, const char16_t* caption, int frame);
    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;
};

// An area that fires its callbacks when a mouse button is released over it.
class CGuiClickable : public virtual CGuiElement {
public:
    // Takes ownership of both callbacks (either may be null).
    CGuiClickable(CGuiCallbackBase* left, CGuiCallbackBase* right);
    ~CGuiClickable() override;

    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;

    // Deletes the current left callback and keeps the new one.
    void SetLeftCallback(CGuiCallbackBase* callback);
    // Invokes the left callback on a left release, then the right one on a right release. When the left
    // command closes this element (or a window holding it), the right one does not run.
    void FireCallbacks(CCursorController* mouse);

    CGuiCallbackBase* GetLeftCallback() const { return m_Left; }
    CGuiCallbackBase* GetRightCallback() const { return m_Right; }

protected:
    CGuiCallbackBase* m_Left;  // owned
    CGuiCallbackBase* m_Right; // owned
};

class CGuiButton : public CGuiCaption, public CGuiClickable {
public:
    CGuiButton(const CVector4& rect, const char16_t* caption, int frame, CGuiCallbackBase* left,
               CGuiCallbackBase* right);
};

// An area that starts a drag of its target when the left button is pressed over it.
class CGuiDragArea : public virtual CGuiElement {
public:
    // A null target means this element itself.
    explicit CGuiDragArea(CGuiElement* target);

    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;
    // On a press of the left button: a drag popup for the target goes to the manager.
    void BeginDrag(CCursorController* mouse);

    CGuiElement* GetTarget() const { return m_Target; }

protected:
    CGuiElement* m_Target; // not owned
};

class CGuiTitleBar : public CGuiCaption, public CGuiDragArea {
public:
    CGuiTitleBar(const CVector4& rect, const char16_t* caption, int frame, CGuiElement* target);
};
