/*
 * Turns key codes into characters and edits a text field's buffer in place. A left release over
 * the field hands an edit popup to the manager, whose per-frame Update then writes the typed
 * characters and a blinking caret straight into the buffer that Draw shows. The popup only borrows
 * the buffer and the callback, so the field's destructor has to end it before freeing either.
 */
#include "gui/GuiTextField.h"

#include "foundation/Strings.h"
#include "host/core/Clock.h"
#include "host/graphics/D3DX9.h"

namespace {

// Rows of the US layout by DirectInput code: the unshifted and the shifted character.
struct KeyRow {
    uint8_t first;
    const char* plain;
    const char* shifted;
};

// The keys of a row have consecutive codes: 0x12 is two past 0x10, so it gives 'e', or 'E' with
// shift.
constexpr KeyRow kKeyRows[] = {
    { 0x02, "1234567890", "!@#$%^&*()" },
    { 0x10, "qwertyuiop", "QWERTYUIOP" },
    { 0x1E, "asdfghjkl", "ASDFGHJKL" },
    { 0x2C, "zxcvbnm,.", "ZXCVBNM<>" },
    { 0x39, " ", " " },
};

bool InRange(char c, char low, char high) { return c >= low && c <= high; }

uint32_t HexDigit(char16_t c)
{
    if (c >= u'1' && c <= u'9')
        return uint32_t(c - u'0');
    if (c >= u'a' && c <= u'f')
        return uint32_t(c - u'a') + 10;
    return 0;
}

} // namespace

char ScanCodeToChar(bool shift, uint8_t code)
{
    for (const KeyRow& row : kKeyRows) {
        const char* keys = shift ? row.shifted : row.plain;
        for (uint32_t i = 0; keys[i]; ++i)
            if (code == row.first + i)
                return keys[i];
    }
    return 0;
}

bool IsCharAccepted(uint32_t flags, char c)
{
    if (c == 0)
        return false;
    if ((flags & GUI_TEXT_DIGITS) && InRange(c, '0', '9'))
        return true;
    if ((flags & GUI_TEXT_LETTERS) && (InRange(c, 'a', 'z') || InRange(c, 'A', 'Z')))
        return true;
    if ((flags & GUI_TEXT_PUNCTUATION)
        && (InRange(c, 0x20, 0x2F) || InRange(c, 0x3A, 0x40) || InRange(c, 0x5B, 0x60) || InRange(c, 0x7B, 0x7E)))
        return true;
    if ((flags & GUI_TEXT_HEX_LETTERS) && InRange(c, 'a', 'f'))
        return true;
    if ((flags & GUI_TEXT_DOT) && c == '.')
        return true;
    return false;
}

uint32_t ParseHex(const char16_t* text)
{
    if (!text)
        return 0;
    uint32_t n = 0;
    while (n < 8 && text[n])
        ++n;
    // Each digit shifts the earlier ones up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31. The
    // limit of eight digits keeps the value within 32 bits.
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i)
        value = value * 16 + HexDigit(text[i]);
    return value;
}

// ---------------------------------------------------------------------------------------------------------

CGuiTextField::CGuiTextField(const CVector4& rect, uint32_t maxLength, const char16_t* initial, uint32_t flags,
                             CGuiCallbackBase* callback)
    : CGuiElement(rect), m_Buffer(nullptr), m_MaxLength(maxLength), m_Flags(flags), m_Callback(callback)
{
    // Zeroed, so the text is terminated whatever is copied. With a full text the caret sits at
    // index maxLength and the terminator behind it.
    m_Buffer = new char16_t[size_t(maxLength) + 2]();
    if (initial) {
        const uint32_t length = WideLength(initial); // the terminator included
        const uint32_t n = length < maxLength ? length : maxLength;
        for (uint32_t i = 0; i < n; ++i)
            m_Buffer[i] = initial[i];
    }
}

CGuiTextField::~CGuiTextField()
{
    // A running edit of this field must not write into the buffer once it is gone.
    if (m_Manager)
        m_Manager->ForgetElement(this);
    delete[] m_Buffer;
    delete m_Callback;
}

bool CGuiTextField::OnClick(const CVector2& parentOffset, CCursorController* mouse)
{
    if (m_Manager && HitTest(parentOffset, mouse) && *mouse->LeftButton() == BUTTON_RELEASED)
        m_Manager->AddPopup(new CGuiEditPopup(this, m_Buffer, m_Manager->GetKeys(), mouse, m_Callback));
    return false;
}

void CGuiTextField::Draw(const CVector2& parentOffset)
{
    if (!m_Manager)
        return;
    CVector4 r = m_Rect;
    r.Offset(parentOffset);
    m_Manager->DrawFrameQuad(GUI_FRAME_CLOSE, r);
    r.Inset(5.0f);
    m_Manager->DrawText(r, m_Buffer, host::DT_VCENTER);
}

// ---------------------------------------------------------------------------------------------------------

CGuiEditPopup::CGuiEditPopup(CGuiTextField* field, char16_t* buffer, CKeyStates* keys, CCursorController* mouse,
                             CGuiCallbackBase* callback)
    : m_Keys(keys), m_Mouse(mouse), m_Field(field), m_Buffer(buffer), m_Cursor(WideLength(buffer) - 1),
      m_MaxLength(field->GetMaxLength()), m_Flags(field->GetFlags()), m_Callback(callback)
{
}

bool CGuiEditPopup::Update()
{
    // The caret replaces the terminator at the cursor, and the zero in the next cell ends the text
    // meanwhile. It shows for 600 ms, then a space does for 600 ms.
    m_Buffer[m_Cursor] = (host::timeGetTime() % 1200u) < 600u ? u'|' : u' ';

    if (*m_Mouse->LeftButton() != BUTTON_UP || *m_Mouse->RightButton() != BUTTON_UP) {
        Finish();
        return false;
    }

    const int32_t last = m_Keys->LastPressed();
    if (last == kKeyBackspace && m_Cursor > 0) {
        // Clearing the old caret cell keeps a zero right behind the new one. The removed character
        // stays in the buffer until the next Update writes the caret over it, or Finish the
        // terminator.
        m_Buffer[m_Cursor] = 0;
        --m_Cursor;
    }

    // The cursor may reach m_MaxLength but not pass it. A full field takes no more characters,
    // while Backspace and Return still work.
    if (m_Cursor < m_MaxLength) {
        const bool shift = (m_Keys->ShiftHeld() || (m_Flags & GUI_TEXT_FORCE_SHIFT)) && !(m_Flags & GUI_TEXT_NO_SHIFT);
        const char c = ScanCodeToChar(shift, uint8_t(last));
        if (IsCharAccepted(m_Flags, c)) {
            m_Buffer[m_Cursor] = char16_t(uint8_t(c));
            ++m_Cursor;
            return true;
        }
    }

    if (last == kKeyReturn) {
        Finish();
        return false;
    }
    return true;
}

void CGuiEditPopup::Finish()
{
    // The caret has to go before the callback reads the text: ParseHex counts '|' as a 0 digit, so
    // "1f|" would give 496 and not 31.
    m_Buffer[m_Cursor] = 0;
    if (m_Callback)
        m_Callback->Invoke(m_Field);
}

void CGuiHexCallback::Invoke(CGuiElement*)
{
    if (m_Target)
        *m_Target = ParseHex(m_Text);
}
