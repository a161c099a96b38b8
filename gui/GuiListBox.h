// A list of text rows with a selected row and two scroll buttons; it can fill itself with the names of
// the files that match a folder pattern.
#pragma once
#include <cstdint>

#include "foundation/UtlVector.h"
#include "gui/GuiElement.h"

class CGuiListBox : public virtual CGuiElement, public CButtonListener {
public:
    // Ids of the scroll buttons' commands, which come back to OnButton.
    static constexpr int kScrollDown = 0;
    static constexpr int kScrollUp = 1;

    // The most rows shown is the rect's bottom divided by (row height + 5), rounded down.
    CGuiListBox(const CVector4& rect, float rowHeight, float rowSpacing);
    // Frees the rows; the scroll buttons go with their callbacks.
    ~CGuiListBox() override;

    void SetParent(CGuiContainer* parent, CGuiManager* manager) override;
    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;
    void Draw(const CVector2& parentOffset) override;
    // Scroll down (0): one row further while first is below the count; scroll up (1): one row back
    // while first is above 0.
    void OnButton(CGuiElement* sender, int id) override;

    // Appends a copy of the text.
    void AddItem(const char16_t* text);
    // Appends the bare names of the files (not folders) that match the pattern, in the order the file
    // search gives them; "[error with folder]" when the search finds nothing, "[empty folder]" when the
    // list is empty afterwards. Names that would not narrow back to the same file are left out.
    void FillFromFolder(const char16_t* pattern);
    // Frees every row; selected and first stay as they are.
    void Clear();

    uint32_t GetSelected() const { return m_Selected; }
    void SetSelected(uint32_t index) { m_Selected = index; }
    // The selected row's text; an index past the end fails with the array's assertion.
    const char16_t* GetSelectedItem() const;

    uint32_t GetItemCount() const { return m_Items.Count(); }
    const char16_t* GetItem(uint32_t index) const { return m_Items.At(index); }
    uint32_t GetFirst() const { return m_First; }
    uint32_t GetVisibleRows() const { return m_VisibleRows; }
    float GetRowHeight() const { return m_RowHeight; }
    float GetRowSpacing() const { return m_RowSpacing; }
    CGuiButton& GetScrollDownButton() { return m_ScrollDown; }
    CGuiButton& GetScrollUpButton() { return m_ScrollUp; }

private:
    CGuiButton m_ScrollDown;
    CGuiButton m_ScrollUp;
    float m_RowHeight;
    float m_RowSpacing;
    uint32_t m_VisibleRows;
    uint32_t m_Selected;
    uint32_t m_First;
    UtlVector<char16_t*> m_Items; // owned copies
};
