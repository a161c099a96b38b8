// A short editable text in a framed box. Releasing the left button over it starts an edit popup, which
// takes the keyboard until Return or a mouse button ends the edit, and then reports through the field's
// callback. Typed characters come from DirectInput key codes with a fixed US layout and are filtered by
// the field's character classes.
#pragma once
#include <cstdint>

#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "platform/Keyboard.h"

// Character classes and case rules of a text field (bits of its flags).
enum GuiTextFlags : uint32_t {
    GUI_TEXT_DIGITS = 1,       // '0' to '9'
    GUI_TEXT_LETTERS = 2,      // 'a' to 'z', 'A' to 'Z'
    GUI_TEXT_PUNCTUATION = 4,  // the space and the punctuation of 0x20-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E
    GUI_TEXT_FORCE_SHIFT = 8,  // the shifted character even without a shift key
    GUI_TEXT_NO_SHIFT = 16,    // the unshifted character even with a shift key held; wins over FORCE_SHIFT
    GUI_TEXT_HEX_LETTERS = 32, // the lower-case 'a' to 'f'
    GUI_TEXT_DOT = 64,         // the full stop
};

// DirectInput key codes the edit reads.
constexpr uint8_t kKeyBackspace = 0x0E;
constexpr uint8_t kKeyReturn = 0x1C;

// The character of a DirectInput key code on a US layout, 0 for none.
char ScanCodeToChar(bool shift, uint8_t code);
// Whether any class set in the flags accepts the character (0 is never accepted).
bool IsCharAccepted(uint32_t flags, char c);
// The first eight characters as a hexadecimal number: '1'-'9' and 'a'-'f' are digits, every other
// character (also '0' and 'A'-'F') counts as 0 in its place.
uint32_t ParseHex(const char16_t* text);

class CGuiTextField : public CGuiElement {
public:
    // The buffer holds maxLength characters, the caret cell and a terminator; the initial text (may be
    // null) is copied as far as it fits. The field owns its callback (may be null).
    CGuiTextField(const CVector4& rect, uint32_t maxLength, const char16_t* initial, uint32_t flags,
                  CGuiCallbackBase* callback);
    // Ends a running edit of this field first; frees the buffer and the callback.
    ~CGuiTextField() override;

    // Never takes the mouse; a left release over it starts an edit.
    bool OnClick(const CVector2& parentOffset, CCursorController* mouse) override;
    void Draw(const CVector2& parentOffset) override;

    char16_t* GetBuffer() const { return m_Buffer; }
    uint32_t GetMaxLength() const { return m_MaxLength; }
    uint32_t GetFlags() const { return m_Flags; }
    CGuiCallbackBase* GetCallback() const { return m_Callback; }

private:
    char16_t* m_Buffer; // owned, m_MaxLength + 2 units
    uint32_t m_MaxLength;
    uint32_t m_Flags;
    CGuiCallbackBase* m_Callback; // owned
};

// Takes the keyboard for a text field: one typed character per frame, Backspace, Return or a mouse
// button to end; the caret blinks in the cell after the text.
class CGuiEditPopup : public CGuiPopup {
public:
    CGuiEditPopup(CGuiTextField* field, char16_t* buffer, CKeyStates* keys, CCursorController* mouse,
                  CGuiCallbackBase* callback);
    bool Update() override;
    // Ends the text at the caret cell, then invokes the callback with the field.
    void Finish();
    CGuiElement* GetTarget() const override { return m_Field; }

    uint32_t GetCursor() const { return m_Cursor; }

private:
    CKeyStates* m_Keys;
    CCursorController* m_Mouse;
    CGuiTextField* m_Field;
    char16_t* m_Buffer; // the field's
    uint32_t m_Cursor;  // the caret cell, one past the last character
    uint32_t m_MaxLength;
    uint32_t m_Flags;
    CGuiCallbackBase* m_Callback; // the field's
};

// Stores ParseHex(text) into the target; the sender is ignored.
class CGuiHexCallback : public CGuiCallbackBase {
public:
    CGuiHexCallback(char16_t* text, uint32_t* target) : m_Text(text), m_Target(target) {}
    void Invoke(CGuiElement* sender) override;
    // The field is built with its callback, so the field's buffer can only be named afterwards.
    void SetText(char16_t* text) { m_Text = text; }

private:
    char16_t* m_Text;   // a text field's buffer, not owned
    uint32_t* m_Target; // not owned
};
