// Containers, which own other elements, lay them out in rows, draw them and hand them the mouse, and
// windows: containers with a title bar that drags them, a close button, a framed body and a close rule.
#pragma once
#include <cstdint>

#include "foundation/UtlVector.h"
#include "gui/GuiElement.h"

class CGuiContainer : public virtual CGuiElement {
public:
    CGuiContainer();
    // Destroys every child.
    ~CGuiContainer() override;

    // Children from the last to the first, each with the content origin; the first that takes the mouse
    // ends the pass. The container has no hit test of its own.
    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;
    // Children from the first to the last: later ones are drawn over earlier ones.
    void Draw(const CVector2& parentOffset) override;

    // Appends the child (owned from now on) and gives it this container and this container's manager.
    // A container must be in the tree before children are added to it, or they get no manager.
    void AddChild(CGuiElement* child);
    // Places the child in the flow layout, then AddChild: a new row starts 5 pixels below the lowest
    // child so far; otherwise the child goes 5 pixels right of the last child added, at its top.
    void AddChildFlow(bool newRow, CGuiElement* child);
    // SetSize(largest child right + 20, largest child bottom + 40).
    void FitToChildren();
    // Removes the child from the children, if it is there, and destroys it. Inside the manager's Update
    // the destruction waits until the Update has returned.
    void RemoveAndDeleteChild(CGuiElement* child);
    // Destroys every child and empties the list (with the same deferral inside the manager's Update).
    void DeleteAllChildren();

    uint32_t GetChildCount() const { return m_Children.Count(); }
    CGuiElement* GetChild(uint32_t index) const { return m_Children.At(index); }
    const UtlVector<CGuiElement*>& GetChildren() const { return m_Children; }

protected:
    UtlVector<CGuiElement*> m_Children; // owned, in drawing order
};

// What a window does when it is closed.
class CGuiCloseHandler {
public:
    virtual ~CGuiCloseHandler() = default;
    virtual void OnClose() = 0;
};

class CGuiWindow : public CGuiCloseHandler, public CGuiContainer {
public:
    static constexpr float kTitleHeight = 20.0f;
    static constexpr float kCloseButtonWidth = 20.0f;

    // The rect is relative to the top-level container (the screen). A closable window gets the close
    // button "x", which closes it; any other gets "o", which does nothing. The window owns its on-close
    // callback (may be null). A modal window takes the mouse wherever the mouse is.
    CGuiWindow(const CVector4& rect, const char16_t* title, bool closable, CGuiCallbackBase* onClose, bool modal);
    // Destroys the close button (with its callback), the title bar, the on-close callback and the content.
    ~CGuiWindow() override;

    void OnResize() override;
    void SetParent(CGuiContainer* parent, CGuiManager* manager) override;
    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;
    void Draw(const CVector2& parentOffset) override;

    // Runs the on-close callback; then a closable window hides (hide only set) or is destroyed; a window
    // that is not closable stays as it is.
    void OnClose() override;

    uint8_t* HideOnCloseFlag() { return &m_HideOnly; }

    CGuiTitleBar& GetTitleBar() { return m_TitleBar; }
    CGuiButton& GetCloseButton() { return m_CloseButton; }
    CGuiCallbackBase* GetOnCloseCallback() const { return m_OnClose; }
    bool IsClosable() const { return m_Closable != 0; }
    bool IsHideOnly() const { return m_HideOnly != 0; }
    bool IsModal() const { return m_Modal != 0; }
    const char16_t* GetTitle() const { return m_TitleBar.GetCaption(); }

private:
    CGuiTitleBar m_TitleBar;
    CGuiButton m_CloseButton;
    CGuiCallbackBase* m_OnClose; // owned
    uint8_t m_Closable;
    uint8_t m_HideOnly;
    uint8_t m_Modal;
};
