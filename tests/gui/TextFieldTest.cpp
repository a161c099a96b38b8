// The text field and its edit popup under the scripted keyboard and mouse, the US key layout, the
// character classes and the hexadecimal parser.
#include "GuiTestSupport.h"
#include "host/core/Clock.h"
#include "host/window/DirectInput.h"

using namespace guitest;
using namespace host;

namespace {

// An expected 0 means the key gives no character. Besides keys such as backspace and return, that
// holds for codes at the ends of the byte range, 0x00 and 0xFF, so the lookup must cope with every
// value a uint8_t can hold.
TEST(GuiText, ScanCodesOfTheUsLayout)
{
    struct Case {
        bool shift;
        uint8_t code;
        char c;
    };
    const Case cases[] = {
        { false, DIK_1, '1' }, { false, DIK_0, '0' }, { true, DIK_1, '!' }, { true, DIK_2, '@' }, { true, DIK_6, '^' },
        { true, DIK_0, ')' }, { false, DIK_Q, 'q' }, { true, DIK_P, 'P' }, { false, DIK_A, 'a' }, { true, DIK_L, 'L' },
        { false, DIK_Z, 'z' }, { true, DIK_M, 'M' }, { false, DIK_COMMA, ',' }, { true, DIK_COMMA, '<' },
        { false, DIK_PERIOD, '.' }, { true, DIK_PERIOD, '>' }, { false, DIK_SPACE, ' ' }, { true, DIK_SPACE, ' ' },
        { false, DIK_MINUS, 0 }, { false, DIK_BACK, 0 }, { false, DIK_RETURN, 0 }, { true, DIK_SLASH, 0 },
        { false, 0x27, 0 }, { false, 0x00, 0 }, { false, 0xFF, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanCodeToChar(c.shift, c.code), c.c) << int(c.code) << (c.shift ? " shifted" : "");
}

// Class flags combine as a union: digits with dot accept both "0" and ".". The two shift flags are
// no classes, so alone they accept nothing. The hexadecimal class takes lower case only.
TEST(GuiText, CharacterClasses)
{
    struct Case {
        uint32_t flags;
        const char* accepted;
        const char* refused;
    };
    const Case cases[] = {
        { GUI_TEXT_DIGITS, "0123456789", "aA .!" },
        { GUI_TEXT_LETTERS, "azAZmQ", "09 .,@[`{" },
        { GUI_TEXT_PUNCTUATION, " !/:@[`{~.,<>", "09aZ\x7F" },
        { GUI_TEXT_HEX_LETTERS, "abcdef", "gABCF09." },
        { GUI_TEXT_DOT, ".", ",0a " },
        { GUI_TEXT_DIGITS | GUI_TEXT_DOT, "0.9", "a-" },
        { GUI_TEXT_FORCE_SHIFT | GUI_TEXT_NO_SHIFT, "", "0a. " },
    };
    for (const Case& c : cases) {
        for (const char* p = c.accepted; *p; ++p)
            EXPECT_TRUE(IsCharAccepted(c.flags, *p)) << c.flags << " '" << *p << "'";
        for (const char* p = c.refused; *p; ++p)
            EXPECT_FALSE(IsCharAccepted(c.flags, *p)) << c.flags << " '" << *p << "'";
        // The loops above stop at the terminator, so zero needs its own check. It is what
        // ScanCodeToChar gives for a key without a character, and must be refused whatever the
        // flags.
        EXPECT_FALSE(IsCharAccepted(c.flags, 0));
    }
    EXPECT_FALSE(IsCharAccepted(0xFFFFFFFFu, 0));
}

// Upper-case and other unknown characters count as a zero digit but still shift the value: "1F"
// gives 1, then 0x10. Reading stops after eight digits, so "1a2b3c4d5e" keeps its first eight and
// drops "5e".
TEST(GuiText, ParseHex)
{
    struct Case {
        const char16_t* text;
        uint32_t value;
    };
    const Case cases[] = {
        { u"ff", 255 }, { u"FF", 0 }, { u"10", 16 }, { u"1a2b3c4d5e", 0x1A2B3C4Du }, { u"", 0 }, { u"a0", 0xA0 },
        { u"x1", 1 }, { u"ffffffff", 0xFFFFFFFFu }, { u"1F", 0x10 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHex(c.text), c.value) << testsupport::Utf8(c.text);
}

TEST(GuiText, FieldCopiesWhatFitsOfItsInitialText)
{
    const struct {
        uint32_t max;
        const char16_t* initial;
        std::u16string text;
    } cases[] = { { 8, u"12", u"12" }, { 3, u"123", u"123" }, { 3, u"12345", u"123" }, { 4, nullptr, u"" }, { 0, u"1", u"" } };
    // A null initial text counts as empty, and a maximum of 0 still leaves the two extra cells
    // that the inner loop reads.
    for (const auto& c : cases) {
        CGuiTextField field(CVector4(0, 0, 100, 25), c.max, c.initial, GUI_TEXT_DIGITS, nullptr);
        EXPECT_EQ(std::u16string(field.GetBuffer()), c.text);
        // Room for the text, the caret cell and a terminator, all zero past the text.
        for (uint32_t i = uint32_t(c.text.size()); i < c.max + 2; ++i)
            EXPECT_EQ(field.GetBuffer()[i], 0) << i;
    }
}

class TextField : public GuiTest {
protected:
    CGuiTextField* AddField(uint32_t max, const char16_t* initial, uint32_t flags)
    {
        if (!m_Window)
            m_Window = AddWindow(CVector4(100, 100, 400, 300), u"Edit", true);
        // Destroys the field of an earlier call together with its callback, so a test can call
        // AddField once per case. An edit should be over by then, because StartEdit expects
        // exactly one popup.
        m_Window->DeleteAllChildren();
        m_Field = new CGuiTextField(CVector4(0, 0, 100, 25), max, initial, flags, new CGuiCallback(&m_Listener, 9));
        m_Window->AddChild(m_Field); // at (110, 130) on the screen
        return m_Field;
    }
    // A left release over the field starts the edit; its first update is in the next frame.
    void StartEdit()
    {
        // The point lies inside the field, which covers x 110 to 210 and y 130 to 155 on the
        // screen.
        ClickAt(150, 140);
        ASSERT_EQ(m_Gui->GetPopupCount(), 1u);
        Frame();
    }
    // During an edit the buffer also holds the caret cell, so the result ends in "|" or a space
    // until the edit is over.
    std::u16string Text() const { return m_Field->GetBuffer(); }

    // Time stands still unless a test sets it. At 0 the caret is in its visible phase, which is
    // why the other tests can expect "|" without touching the clock.
    host::ScopedFakeClock m_Clock { 0 };
    Listener m_Listener;
    // Hides the inherited m_Window that GuiTest::Frame pumps. Frame is compiled in the base class
    // and keeps using that one.
    CGuiWindow* m_Window = nullptr;
    CGuiTextField* m_Field = nullptr;
};

TEST_F(TextField, TypeAndReturn)
{
    AddField(8, u"12", GUI_TEXT_DIGITS);
    // The field never takes the mouse for itself; the window beneath it does.
    PlacedMouse mouse;
    mouse.Place(150, 140);
    mouse.Buttons(BUTTON_HELD);
    EXPECT_FALSE(m_Field->OnClick(CVector2(110, 130), &mouse));
    EXPECT_TRUE(MoveTo(150, 140));
    EXPECT_EQ(m_Gui->GetPopupCount(), 0u);

    StartEdit();
    EXPECT_EQ(Text(), u"12|"); // the caret in cell 2, shown in the first 600 ms of each 1.2 s
    // 600 is the first millisecond of the hidden half, where the caret cell holds a space. 1200
    // starts the next period, so the caret shows again for the checks that follow.
    m_Clock.Set(600);
    Frame();
    EXPECT_EQ(Text(), u"12 ");
    m_Clock.Set(1200);
    KeyTap(DIK_3);
    EXPECT_EQ(Text(), u"123|");
    KeyTap(DIK_A); // refused by the digits class
    EXPECT_EQ(Text(), u"123|");
    EXPECT_TRUE(m_Listener.calls.empty());
    KeyTap(DIK_RETURN);
    EXPECT_EQ(Text(), u"123");
    ASSERT_EQ(m_Listener.calls.size(), 1u);
    EXPECT_EQ(m_Listener.calls[0].first, static_cast<CGuiElement*>(m_Field));
    EXPECT_EQ(m_Gui->GetPopupCount(), 0u);
    // Further keys go nowhere; a new release starts a new edit.
    KeyTap(DIK_4);
    EXPECT_EQ(Text(), u"123");
    // The cursor is still over the field, so the move is by zero and the click alone reopens the
    // edit, with the caret after the existing text.
    StartEdit();
    EXPECT_EQ(Text(), u"123|");
}

TEST_F(TextField, BackspaceAndTheLengthLimit)
{
    // With a maximum of 3 the buffer has five cells: three characters, the caret and the
    // terminator. The caret therefore still fits when the text is full.
    AddField(3, u"123", GUI_TEXT_DIGITS);
    StartEdit();
    EXPECT_EQ(Text(), u"123|");
    KeyTap(DIK_4); // full
    EXPECT_EQ(Text(), u"123|");
    KeyTap(DIK_BACK);
    EXPECT_EQ(Text(), u"12|");
    KeyTap(DIK_BACK);
    KeyTap(DIK_BACK);
    EXPECT_EQ(Text(), u"|");
    KeyTap(DIK_BACK); // at the start: nothing
    EXPECT_EQ(Text(), u"|");
    KeyTap(DIK_9);
    KeyTap(DIK_8);
    KeyTap(DIK_7);
    KeyTap(DIK_6);
    EXPECT_EQ(Text(), u"987|");
    KeyTap(DIK_RETURN); // still ends the edit when full
    EXPECT_EQ(Text(), u"987");
    EXPECT_EQ(m_Listener.calls.size(), 1u);
}

TEST_F(TextField, CaseRulesAndShift)
{
    struct Case {
        uint32_t flags;
        bool shiftHeld;
        uint8_t key;
        std::u16string text;
    };
    // GUI_TEXT_NO_SHIFT wins over both a held shift and GUI_TEXT_FORCE_SHIFT. The class is checked
    // on the character after shifting: shifted 2 is "@", which digits refuse and punctuation
    // accepts, and a shifted period is ">", no longer a dot.
    const Case cases[] = {
        { GUI_TEXT_LETTERS, false, DIK_A, u"a" },
        { GUI_TEXT_LETTERS, true, DIK_A, u"A" },
        { GUI_TEXT_LETTERS | GUI_TEXT_FORCE_SHIFT, false, DIK_A, u"A" },
        { GUI_TEXT_LETTERS | GUI_TEXT_FORCE_SHIFT | GUI_TEXT_NO_SHIFT, true, DIK_A, u"a" },
        { GUI_TEXT_LETTERS | GUI_TEXT_NO_SHIFT, true, DIK_A, u"a" },
        { GUI_TEXT_HEX_LETTERS, false, DIK_F, u"f" },
        { GUI_TEXT_HEX_LETTERS, true, DIK_F, u"" }, // 'F' is not a hexadecimal letter of this class
        { GUI_TEXT_HEX_LETTERS, false, DIK_G, u"" },
        { GUI_TEXT_HEX_LETTERS, false, DIK_1, u"" },
        { GUI_TEXT_PUNCTUATION, true, DIK_2, u"@" },
        { GUI_TEXT_PUNCTUATION, false, DIK_SPACE, u" " },
        { GUI_TEXT_DIGITS, true, DIK_2, u"" },
        { GUI_TEXT_DOT, false, DIK_PERIOD, u"." },
        { GUI_TEXT_DOT, true, DIK_PERIOD, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " key " << int(c.key) << (c.shiftHeld ? " shift" : ""));
        AddField(8, nullptr, c.flags);
        StartEdit();
        // Shift goes down in a frame of its own, since it counts only when held since an earlier
        // frame.
        if (c.shiftHeld) {
            script::KeyDown(DIK_RSHIFT);
            Frame();
        }
        KeyTap(c.key);
        if (c.shiftHeld) {
            script::KeyUp(DIK_RSHIFT);
            Frame();
        }
        // Ends the edit, which removes the caret from the text and lets the popup go before the
        // next case replaces the field.
        KeyTap(DIK_RETURN);
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(TextField, ShiftPressedInTheSameFrameDoesNotCount)
{
    AddField(8, nullptr, GUI_TEXT_LETTERS);
    StartEdit();
    script::KeyDown(DIK_LSHIFT);
    script::KeyDown(DIK_Z); // the last key pressed in this frame is Z, the higher code
    Frame();
    EXPECT_EQ(Text(), u"z"); // the caret comes back in the next frame
    // Z has to come up first, so that the tap below is a new press while shift stays down.
    script::KeyUp(DIK_Z);
    Frame();
    KeyTap(DIK_Z); // now shift has been held since an earlier frame
    EXPECT_EQ(Text(), u"zZ|");
    script::KeyUp(DIK_LSHIFT);
    Frame();
}

TEST_F(TextField, AnyMouseButtonEndsTheEdit)
{
    for (int button : { 0, 1 }) {
        AddField(8, u"5", GUI_TEXT_DIGITS);
        // The listener outlives the fields, so calls from the previous button would spoil the
        // count below.
        m_Listener.calls.clear();
        StartEdit();
        KeyTap(DIK_6);
        MoveTo(900, 700); // far from the field
        Press(button);
        EXPECT_EQ(Text(), u"56");
        EXPECT_EQ(m_Gui->GetPopupCount(), 0u);
        EXPECT_EQ(m_Listener.calls.size(), 1u);
        // The button comes up while the cursor is still away from the field. A left release over
        // the field would start another edit.
        Release(button);
        MoveTo(150, 140);
    }
}

TEST_F(TextField, FieldDestroyedDuringAnEditEndsIt)
{
    AddField(8, u"1", GUI_TEXT_DIGITS);
    StartEdit();
    // The popup outlives the field here and must end without touching the freed buffer or
    // callback. m_Field dangles from now on, so the checks look only at the popup count and the
    // listener.
    m_Window->DeleteAllChildren(); // the buffer and the callback go with the field
    KeyTap(DIK_2);
    KeyTap(DIK_RETURN);
    EXPECT_EQ(m_Gui->GetPopupCount(), 0u);
    EXPECT_TRUE(m_Listener.calls.empty());
}

TEST_F(TextField, HexCallbackStoresTheTypedNumber)
{
    if (!m_Window)
        m_Window = AddWindow(CVector4(100, 100, 400, 300), u"Edit", true);
    // Starts at a value the typed text cannot produce, so the final check proves that the callback
    // stored something.
    uint32_t value = 7;
    auto* callback = new CGuiHexCallback(nullptr, &value);
    m_Field = new CGuiTextField(CVector4(0, 0, 100, 25), 8, nullptr, GUI_TEXT_DIGITS | GUI_TEXT_HEX_LETTERS, callback);
    // The field takes its callback at construction, but the buffer exists only afterwards, so the
    // callback learns the text address in this second step. It must be set before the edit ends.
    callback->SetText(m_Field->GetBuffer());
    m_Window->AddChild(m_Field);
    StartEdit();
    for (uint8_t key : { DIK_F, DIK_F, DIK_0 })
        KeyTap(key);
    KeyTap(DIK_RETURN);
    EXPECT_EQ(Text(), u"ff0");
    EXPECT_EQ(value, 0xFF0u);
}

TEST_F(TextField, DrawnInItsFrameWithTheTextInset)
{
    AddField(8, u"42", GUI_TEXT_DIGITS);
    DrawFrame();
    const auto& draws = m_Rec->Draws();
    ASSERT_FALSE(draws.empty());
    // The field is the last thing drawn, so the last draw and the last text are its own. Start
    // vertex 4 is frame quad 1, at four vertices a quad.
    const auto& d = draws.back();
    EXPECT_EQ(d.start, 4u);
    EXPECT_EQ(d.state.world.m[3][0], 110.0f);
    EXPECT_EQ(d.state.world.m[3][1], 130.0f);
    EXPECT_EQ(d.state.world.m[0][0], 100.0f);
    EXPECT_EQ(d.state.world.m[1][1], 25.0f);
    const auto& t = m_Rec->Texts().back();
    EXPECT_EQ(t.text, u"42");
    EXPECT_EQ(t.format, DWORD(DT_VCENTER));
    // The text rectangle is the field's (110, 130, 210, 155) drawn in by 5 pixels on each side.
    EXPECT_EQ(t.rect.left, 115);
    EXPECT_EQ(t.rect.top, 135);
    EXPECT_EQ(t.rect.right, 205);
    EXPECT_EQ(t.rect.bottom, 150);
}

} // namespace
