/*
 * Checks names that come from data before they are joined to a folder. Contained refuses names
 * that could lead elsewhere, Lossless refuses those whose characters don't survive narrowing to
 * bytes, and BuildDataPath throws "File problem" when the chosen rule fails.
 */
#include "foundation/Paths.h"
#include "TestSupport.h"

using testsupport::ThrownText;

TEST(Paths, NamesTakenFromData)
{
    struct Case {
        std::u16string name;
        bool contained;
        bool lossless;
    };
    // Narrowing keeps the low byte, so U+022E turns into 0x2E, a dot, and U+022F into 0x2F, a
    // slash. Device names match in either case, in subfolders and before an extension, but only
    // whole, so console.lvl passes.
    const std::vector<Case> cases = {
        { u"a.lvl", true, true },
        { u"sub/a.lvl", true, true },
        { u"../a.lvl", false, true },
        { u"..\\a", false, true },
        { u"C:x", false, true },
        { u"/a", false, true },
        { u"\\a", false, true },
        { u"CON", false, true },
        { u"con.tarvikprop", false, true },
        { u"sub/lpt3.x", false, true },
        { u"COM0", true, true },
        { u"console.lvl", true, true },
        { u"\u022E\u022E\u022Fx", false, false }, // would narrow to "../x"
        { u"\u0430\u0430\u0430.lvl", false, false }, // would narrow to "000.lvl"
        { u"\u00E9.lvl", true, true },
        { std::u16string(1, char16_t(0xFFE9)) + u".lvl", true, true }, // a sign-extended byte
        { u"", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::Utf8(c.name));
        EXPECT_EQ(IsAcceptablePathName(c.name, PathRule::Contained), c.contained);
        EXPECT_EQ(IsAcceptablePathName(c.name, PathRule::Lossless), c.lossless);
    }
    EXPECT_EQ(BuildDataPath(u"levels/", u"sub/a.lvl", PathRule::Contained), "levels/sub/a.lvl");
    // One byte per character, not UTF-8.
    EXPECT_EQ(BuildDataPath(u"levels/", u"\u00E9", PathRule::Lossless), "levels/\xE9");
    EXPECT_EQ(ThrownText([] { BuildDataPath(u"data/", u"../x", PathRule::Contained); }), u"File problem");
    EXPECT_EQ(ThrownText([] { BuildDataPath(u"levels/", u"\u0430.lvl", PathRule::Lossless); }), u"File problem");
}
