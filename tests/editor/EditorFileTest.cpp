// Opening levels in the editor and saving them: the bytes, the round trip through play's reader, and a save
// that fails part way.
#include "EditorTestSupport.h"

#include <algorithm>
#include <cstdio>

#ifdef TARVIK_EDITOR_TESTS_WITH_GAME
#include "game/Game.h"
#endif

using namespace editortest;
using testsupport::ReadFileBytes;
using testsupport::ThrownText;

namespace {

// A level as a level generator writes it: each shape built, then the level writer.
void WriteFixtureLevel(const std::string& path, const std::u16string& propName)
{
    // Writes the sections in the order the readers expect: header, shapes, props, objects, with a
    // record count before each list. An ASSERT in a helper leaves the helper and not the test that
    // called it.
    CFileStream stream(path, CFileStream::ModeWrite);
    CSerializer s(&stream);
    CLevelHeader header { CVector2(3.5f, -2.0f), CVector4(-80.0f, 40.0f, 120.0f, -60.0f), SeasonAutumn };
    WriteLevelHeader(s, header);

    UtlVector<CShape> shapes;
    // The first outline has its inner corner at (10, 4), so it cannot stay one convex piece. The
    // tests index the shapes in this order.
    const std::vector<std::vector<CVector2>> outlines = {
        // with a concave corner: split in two
        { { 0, 0 }, { 0, 10 }, { 10, 4 }, { 20, 10 }, { 20, 0 } },
        { { -30, -20 }, { -30, -10 }, { -20, -10 }, { -20, -20 } },
        { { 40, 0 }, { 50, 10 }, { 60, 0 } },
    };
    for (size_t i = 0; i < outlines.size(); ++i) {
        CShape& shape = shapes[shapes.AppendDefault()];
        for (const CVector2& p : outlines[i])
            shape.AddPoint(p);
        shape.Build();
        // Gives each shape its own pair of values: visible with kind 0, invisible with kind 2,
        // visible with kind 4. Flags or kinds that got swapped between shapes would be noticed.
        shape.VisibleFlag() = i == 1 ? 0 : 1;
        shape.Material() = uint8_t(i * 2);
    }
    WriteRecordCount(s, shapes.Count());
    for (const CShape& shape : shapes)
        WriteShapeRecord(s, shape);
    ClearShapes(shapes);

    // The count must match the records written after it, as the reader relies on it to find where
    // the objects begin.
    WriteRecordCount(s, 2);
    WritePropRecord(s, propName.c_str(), CVector3(5, 6, 0), 0.25f);
    WritePropRecord(s, propName.c_str(), CVector3(-12.5f, 3, 1.5f), -2.0f);

    // Type 9 stands between known types, so a reader that lost its place at it would also get the
    // last object wrong.
    const CLevelObject objects[] = { { LevelObjectStaticFlies, { 1, 2 } }, { LevelObjectExit, { 30, 5 } },
                                     { LevelObjectType(9), { -4, 4 } }, { LevelObjectFastFlies, { 0, -7 } } };
    WriteRecordCount(s, uint32_t(std::size(objects)));
    for (const CLevelObject& object : objects)
        WriteLevelObject(s, object);
    // The buffered bytes are flushed before the close, and the close is checked, so a test does
    // not go on with a fixture cut short.
    stream.FlushWriteBuffer();
    ASSERT_TRUE(stream.Close());
}

// Adds what the file tests share: a mesh name for the fixture's props and a list of the levels
// that were there before the test. With that list LevelFolder can show just what a test left
// behind, stray temporary files included.
class EditorFileTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Taken from the editor's own prop list, so the fixture names a mesh that the editor
        // offers.
        m_PropName = m_Editor->GetPropList()->GetItem(0);
        // This has to happen before a test writes its first level, or that level would count as
        // one of the folder's own.
        for (const auto& entry : fs::directory_iterator("levels"))
            m_DefaultLevels.push_back(entry.path().filename().string());
    }
    // "Save level" as a player presses it.
    void SaveByMenu() { Press(m_Editor->GetEditMenu(), u"Save level"); }
    // The names in "levels/" that the test added to the working folder's own.
    std::vector<std::string> LevelFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("levels")) {
            const std::string name = entry.path().filename().string();
            if (std::find(m_DefaultLevels.begin(), m_DefaultLevels.end(), name) == m_DefaultLevels.end())
                names.push_back(name);
        }
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared with an expected list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::u16string m_PropName;
    std::vector<std::string> m_DefaultLevels;
};

TEST_F(EditorFileTest, AnEmptyFileOpensAsANewLevelAndSavesAsOne)
{
    WriteLevelFile("New.lvl", {});
    Open(u"New.lvl");
    EXPECT_EQ(m_Editor->GetStart(), CVector2(0, 0));
    EXPECT_EQ(m_Editor->GetBounds(), CVector4(-50, 50, 50, -50));
    // The counts are unsigned, so a sum of zero means that none of the three lists holds anything.
    EXPECT_EQ(m_Editor->GetShapes().Count() + m_Editor->GetProps().Count() + m_Editor->GetObjects().Count(), 0u);

    // The season is the one the scheme list shows: "Save level" closes "Edit scheme" first.
    m_Editor->GetSchemeList()->SetSelected(SeasonWinter);
    SaveByMenu();
    const std::vector<uint8_t> bytes = ReadFileBytes("levels/New.lvl");
    // A level with nothing in it is its header and three record counts of zero, 37 bytes in all.
    ASSERT_EQ(bytes.size(), 37u);
    CFileStream stream("levels/New.lvl", CFileStream::ModeRead);
    CSerializer s(&stream);
    CLevelHeader header;
    ReadLevelHeader(s, header);
    EXPECT_EQ(header.m_Start, CVector2(0, 0));
    EXPECT_EQ(header.m_Bounds, CVector4(-50, 50, 50, -50));
    EXPECT_EQ(header.m_Season, SeasonWinter);
    EXPECT_EQ(ReadShapeCount(s) + ReadPropCount(s) + ReadObjectCount(s), 0u);
    // The save leaves the level itself and no temporary file next to it.
    EXPECT_EQ(LevelFolder(), std::vector<std::string> { "New.lvl" });
}

// True when two files differ only in the sign of float zeros (0x00000000 against 0x80000000).
bool DifferOnlyInSignsOfZero(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // The OR being 0x80 and the AND being 0 leave one pair of bytes: 0x00 against 0x80. For
        // 1.0f and -1.0f the last bytes are 0x3F and 0xBF, whose OR is 0xBF, so a changed sign on
        // any other number is refused.
        if (i < 3 || (a[i] | b[i]) != 0x80 || (a[i] & b[i]) != 0)
            return false;
        // Floats are stored with the low byte first, so negative zero is 00 00 00 80. The three
        // bytes before the sign byte must be zero in both files; otherwise the float is not a
        // zero.
        for (size_t k = i - 3; k < i; ++k)
            if (a[k] != 0 || b[k] != 0)
                return false;
    }
    return true;
}

TEST_F(EditorFileTest, OpenAndSaveKeepsALevelByteForByte)
{
    // A level written as a generator writes it: the editor gives back the very bytes.
    WriteFixtureLevel("levels/Fixture.lvl", m_PropName);
    const std::vector<uint8_t> fixture = ReadFileBytes("levels/Fixture.lvl");
    Open(u"Fixture.lvl");
    SaveByMenu();
    EXPECT_EQ(ReadFileBytes("levels/Fixture.lvl"), fixture);

    // The default levels. An outline stored counter-clockwise was turned by its build, which leaves some
    // zero normal components negative where building the turned outline again gives positive zeros: those
    // bytes may change once, nothing else, and the editor's own file then stays as it is.
    for (const auto& entry : fs::directory_iterator("levels")) {
        if (entry.path().extension() != ".lvl")
            continue;
        const std::string name = entry.path().filename().string();
        // Each char becomes one UTF-16 unit, which is exact for ASCII file names.
        const std::u16string wide(name.begin(), name.end());
        const std::vector<uint8_t> before = ReadFileBytes("levels/" + name);
        Open(wide.c_str());
        SaveByMenu();
        const std::vector<uint8_t> saved = ReadFileBytes("levels/" + name);
        if (saved != before) {
            EXPECT_TRUE(DifferOnlyInSignsOfZero(saved, before)) << name;
            std::printf("%s: saved with positive zeros in place of negative ones\n", name.c_str());
        }
        // A second round must give the same bytes as the first. This catches a save that keeps
        // changing the file a little each time, which the comparison with the original alone would
        // let through.
        Open(wide.c_str());
        SaveByMenu();
        EXPECT_EQ(ReadFileBytes("levels/" + name), saved) << name;
    }
    // What the editor holds of the fixture.
    Open(u"Fixture.lvl");
    EXPECT_EQ(m_Editor->GetSeason(), SeasonAutumn);
    EXPECT_EQ(m_Editor->GetSchemeList()->GetSelected(), uint32_t(SeasonAutumn));
    EXPECT_EQ(m_Editor->GetStart(), CVector2(3.5f, -2.0f));
    ASSERT_EQ(m_Editor->GetShapes().Count(), 3u);
    EXPECT_EQ(m_Editor->GetShapes()[0]->BuildState(), CShape::Built);
    // The concave outline needs at least two pieces. The checks after it follow the fixture's
    // loop: shape 1 was written invisible, and shape 2 has the kind 2 * 2 = 4.
    EXPECT_GE(m_Editor->GetShapes()[0]->PieceCount(), 2u);
    EXPECT_EQ(m_Editor->GetShapes()[1]->VisibleFlag(), 0);
    EXPECT_EQ(m_Editor->GetShapes()[2]->Material(), 4);
    ASSERT_EQ(m_Editor->GetProps().Count(), 2u);
    EXPECT_EQ(m_Editor->GetProps()[1]->GetPosition(), CVector3(-12.5f, 3, 1.5f));
    // An object type that play skips stays.
    ASSERT_EQ(m_Editor->GetObjects().Count(), 4u);
    EXPECT_EQ(int(m_Editor->GetObjects()[2].m_Type), 9);
}

TEST_F(EditorFileTest, ADrawnLevelReadsBackThroughPlaysReaderAsDrawn)
{
    WriteLevelFile("Drawn.lvl", {});
    Open(u"Drawn.lvl");
    CLevelEditor& e = *m_Editor;

    const std::vector<CVector2> corners = { OnPixel({ -10, -10 }), OnPixel({ -10, 10 }), OnPixel({ 10, 10 }),
                                            OnPixel({ 10, -10 }) };
    CShape* shape = DrawShape(corners);
    ASSERT_NE(shape, nullptr);
    Tool(u"Set shape settings", e.GetShapeSettingsWindow(), u"Set as slick");
    // The origin lies inside the drawn square, so this click gives that shape the slick kind.
    ClickWorld({ 0, 0 });
    ASSERT_EQ(shape->Material(), MaterialSlick);
    // A second outline, left unbuilt by a command.
    Tool(u"Edit shapes", e.GetBrushesWindow(), u"Create new shape");
    for (const CVector2& c : { OnPixel({ 20, -20 }), OnPixel({ 20, -10 }), OnPixel({ 30, -20 }) })
        ClickWorld(c);

    // Changing to the props also ends the second outline, which stays in the level with three
    // points and no pieces.
    Tool(u"Edit props", e.GetPropsWindow(), u"Create new prop");
    const CVector2 propAt = OnPixel({ 15, 15 });
    MoveTo(Screen(propAt).x, Screen(propAt).y);
    host::script::MouseButton(0, true);
    Frame();
    // Thirty pixels left and thirty up from the prop. With 0 straight up and angles growing
    // counter-clockwise, the upper left is +pi / 4.
    MoveTo(Screen(propAt).x - 30, Screen(propAt).y - 30);
    host::script::MouseButton(0, false);
    Frame();
    // Kept from the editor so that the value read from the file can be compared exactly; the
    // tolerance is needed just for the check against pi / 4.
    const float rotation = e.GetProps()[0]->GetRotation();

    Press(e.GetEditMenu(), u"Edit objects");
    const char16_t* tools[] = { u"Place static flies", u"Place moving flies", u"Place fast flies", u"Place hint A",
                                u"Place hint B",       u"Place hint C",       u"Place exit",       u"Place quicksave" };
    std::vector<CVector2> places;
    for (size_t i = 0; i < std::size(tools); ++i) {
        Press(e.GetObjectsWindow(), tools[i]);
        places.push_back(OnPixel({ -25.0f + 6.0f * float(i), -22.0f }));
        ClickWorld(places.back());
    }

    Press(e.GetEditMenu(), u"Set bounds");
    const CVector2 left = OnPixel({ -35, -20 }), top = OnPixel({ 0, 25 }), right = OnPixel({ 36, 0 }),
                   bottom = OnPixel({ 0, -27 });
    // The first element spells out std::pair so that the type of the list can be deduced; the
    // plain braces after it convert to the same type.
    for (const auto& [tool, at] : { std::pair { u"Set left bound", left }, { u"Set top bound ", top },
                                    { u"Set right bound", right }, { u"Set bottom bound", bottom } }) {
        Press(e.GetBoundsWindow(), tool);
        MoveTo(Screen(at).x, Screen(at).y);
        Click(0, 1);
    }
    Press(e.GetEditMenu(), u"Set starting point");
    const CVector2 start = OnPixel({ 4, -4 });
    ClickWorld(start);
    e.GetSchemeList()->SetSelected(SeasonSummer);
    SaveByMenu();

    PlayLevel level;
    ReadAsPlay("levels/Drawn.lvl", level);
    EXPECT_EQ(level.header.m_Start, start);
    EXPECT_EQ(level.header.m_Bounds, CVector4(left.x, top.y, right.x, bottom.y));
    EXPECT_EQ(level.header.m_Season, SeasonSummer);

    ASSERT_EQ(level.shapes.Count(), 2u);
    const CShape& drawn = level.shapes[0];
    EXPECT_EQ(drawn.VisibleFlag(), 1);
    EXPECT_EQ(drawn.Material(), MaterialSlick);
    ASSERT_EQ(drawn.PointCount(), 4u);
    // Compares the raw bytes of the points, which is stricter than comparing floats: 0.0f and
    // -0.0f are equal as numbers but differ here.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&drawn.m_Points[i], &shape->m_Points[i], sizeof(CShapePoint)), 0) << i;
    for (const CVector2& c : corners)
        EXPECT_NE(drawn.FindPoint(c), 0xFFFFFFFFu);
    // Asserted before the loops, which index the pieces of both shapes by the same number.
    ASSERT_EQ(drawn.PieceCount(), shape->PieceCount());
    for (uint32_t k = 0; k < drawn.PieceCount(); ++k)
        for (uint32_t j = 0; j < drawn.Piece(k).PointCount(); ++j)
            EXPECT_EQ(drawn.Piece(k).m_Points[j].m_Position, shape->Piece(k).m_Points[j].m_Position);
    // The outline ended by a command: its three points and no pieces.
    EXPECT_EQ(level.shapes[1].PointCount(), 3u);
    EXPECT_EQ(level.shapes[1].PieceCount(), 0u);

    ASSERT_EQ(level.props.size(), 1u);
    EXPECT_EQ(level.props[0].m_MeshName, e.GetProps()[0]->GetMesh()->GetName());
    EXPECT_EQ(level.props[0].m_Position, CVector3(propAt.x, propAt.y, 0));
    EXPECT_EQ(level.props[0].m_Rotation, rotation);
    EXPECT_NEAR(rotation, 3.14159265f / 4.0f, 1e-5f); // turned towards the upper left

    const LevelObjectType types[] = { LevelObjectStaticFlies, LevelObjectMovingFlies, LevelObjectFastFlies, LevelObjectHintA,
                                      LevelObjectHintB,       LevelObjectHintC,       LevelObjectExit,      LevelObjectQuicksave };
    ASSERT_EQ(level.objects.size(), std::size(types));
    for (size_t i = 0; i < std::size(types); ++i) {
        EXPECT_EQ(level.objects[i].m_Type, types[i]) << i;
        EXPECT_EQ(level.objects[i].m_Position, places[i]) << i;
    }

    // Opened again, the unbuilt outline is built.
    Open(u"Drawn.lvl");
    ASSERT_EQ(e.GetShapes().Count(), 2u);
    EXPECT_EQ(e.GetShapes()[1]->BuildState(), CShape::Built);
    // Opening the file builds the three stored points, and a triangle is already convex, so there
    // is one piece.
    EXPECT_EQ(e.GetShapes()[1]->PieceCount(), 1u);
}

TEST_F(EditorFileTest, AShapeWithoutPointsDropsItsStoredPiecesAndIsWrittenEmpty)
{
    std::vector<uint8_t> bytes;
    {
        // The file is written by hand, since it needs a record whose pieces refer to points that
        // the shape does not have. The inner scope ends the stream's life before the editor opens
        // the file.
        CFileStream stream("levels/Empty.lvl", CFileStream::ModeWrite);
        CSerializer s(&stream);
        WriteLevelHeader(s, { CVector2(1, 1), CVector4(-5, 5, 5, -5), SeasonSummer });
        WriteRecordCount(s, 1);
        s.WriteInt16(1); // visible
        s.WriteInt16(3); // hurt
        s.WriteInt16(0); // no points
        s.WriteInt16(2); // two pieces of two corners each
        for (int piece = 0; piece < 2; ++piece) {
            // A piece is its corner count followed by the indices of its corners, here 0 and 1.
            // With no points stored, neither index refers to anything.
            s.WriteInt16(2);
            s.WriteInt16(0);
            s.WriteInt16(1);
        }
        // No props and no objects. Both counts must be there even when they are zero, or the file
        // would end too early for the reader.
        WriteRecordCount(s, 0);
        WriteRecordCount(s, 0);
        stream.FlushWriteBuffer();
        ASSERT_TRUE(stream.Close());
    }
    Open(u"Empty.lvl");
    ASSERT_EQ(m_Editor->GetShapes().Count(), 1u);
    const CShape* shape = m_Editor->GetShapes()[0];
    EXPECT_EQ(shape->PointCount(), 0u);
    EXPECT_EQ(shape->PieceCount(), 0u);
    // A shape without points still counts as built after loading, although it has no pieces.
    EXPECT_EQ(shape->BuildState(), CShape::Built);
    EXPECT_EQ(shape->Material(), MaterialHurt);
    m_Cursor.Place(CVector2(700, 600));
    m_Editor->Frame(); // drawn without any line of its own
    SaveByMenu();
    PlayLevel level;
    // The saved file has to read back with zero pieces: the stored ones are gone for good, while
    // the kind of the shape is kept.
    ReadAsPlay("levels/Empty.lvl", level);
    ASSERT_EQ(level.shapes.Count(), 1u);
    EXPECT_EQ(level.shapes[0].PointCount(), 0u);
    EXPECT_EQ(level.shapes[0].PieceCount(), 0u);
    EXPECT_EQ(level.shapes[0].Material(), MaterialHurt);
}

TEST_F(EditorFileTest, AFailedSaveLeavesTheOldLevelAndNoTemporaryFile)
{
    WriteFixtureLevel("levels/Keep.lvl", m_PropName);
    const std::vector<uint8_t> before = ReadFileBytes("levels/Keep.lvl");
    // The write faults are counted in buffer blocks. More than three full blocks make sure that a
    // fault after two good writes still falls inside the file.
    ASSERT_GT(before.size(), 3 * CFileStream::kWriteCapacity);
    Open(u"Keep.lvl");
    // Something to lose: the level without its objects.
    Tool(u"Edit objects", m_Editor->GetObjectsWindow(), u"Remove");
    // The fixture has four objects and each click removes the nearest one, so four clicks at the
    // same spot empty the list.
    for (int i = 0; i < 4; ++i)
        ClickWorld({ 0, 0 });
    ASSERT_EQ(m_Editor->GetObjects().Count(), 0u);

    struct Case {
        // The step that is to fail, and how many calls of that kind succeed first: Write with 2
        // lets two blocks through and fails on the third.
        CFileStream::Fault fault;
        uint32_t skip;
        const char* what;
    };
    const Case cases[] = { { CFileStream::Fault::Write, 0, "the first block" },
                           { CFileStream::Fault::Write, 2, "a block in the middle" },
                           { CFileStream::Fault::Flush, 0, "the closing sync" },
                           { CFileStream::Fault::Close, 0, "the close" } };
    for (const Case& c : cases) {
        // Armed again for each case, just before the save, so that no other file access can use it
        // up.
        CFileStream::FailForTesting(c.fault, c.skip);
        const std::u16string text = ThrownText([&] { m_Editor->SaveLevel(); });
        // Searching backwards from position 0 can match at the very start alone, so this checks
        // that the message begins with these words.
        EXPECT_EQ(text.rfind(u"File problem", 0), 0u) << c.what << ": " << testsupport::Utf8(text);
        EXPECT_NE(text.find(u"levels/Keep.lvl"), std::u16string::npos) << testsupport::Utf8(text);
        // The old file must be whole after each kind of failure, so the new bytes may not replace
        // it before the write, the sync and the close have succeeded.
        EXPECT_EQ(ReadFileBytes("levels/Keep.lvl"), before) << c.what;
        EXPECT_EQ(LevelFolder(), std::vector<std::string> { "Keep.lvl" }) << c.what;
    }
    // Disarms the test fault, so that the next failure can come from the system itself.
    CFileStream::FailForTesting(CFileStream::Fault::None);
    {
        // A disk that is really full: the temporary file is the system's always-full device.
        std::filesystem::create_symlink("/dev/full", "levels/Keep.lvl.tmp");
        // Writing to /dev/full fails with "no space left on device". The folder check below also
        // requires the link to be gone, as a link left there would make the next save fail too.
        const std::u16string text = ThrownText([&] { m_Editor->SaveLevel(); });
        EXPECT_EQ(text.rfind(u"File problem", 0), 0u) << "a full disk: " << testsupport::Utf8(text);
        EXPECT_EQ(ReadFileBytes("levels/Keep.lvl"), before) << "a full disk";
        EXPECT_EQ(LevelFolder(), std::vector<std::string> { "Keep.lvl" }) << "a full disk";
    }
    // Once the disk behaves, the save goes through.
    m_Editor->SaveLevel();
    // The objects were removed above, so a save that worked must change the file. Had the level
    // not been changed, this could not be told from a save that did nothing.
    EXPECT_NE(ReadFileBytes("levels/Keep.lvl"), before);
    EXPECT_EQ(LevelFolder(), std::vector<std::string> { "Keep.lvl" });
    PlayLevel level;
    ReadAsPlay("levels/Keep.lvl", level);
    EXPECT_TRUE(level.objects.empty());
    EXPECT_EQ(level.shapes.Count(), 3u);
}

TEST_F(EditorFileTest, ANameThatDoesNotNarrowBackOpensAndOverwritesNothing)
{
    // U+0430 keeps the low byte 0x30 ('0'): narrowed, "ааа.lvl" would be "000.lvl".
    WriteFixtureLevel("levels/000.lvl", m_PropName);
    const std::vector<uint8_t> other = ReadFileBytes("levels/000.lvl");
    m_Editor->SetLevelFileName(u"\u0430\u0430\u0430.lvl");
    // LoadLevel is called directly inside ThrownText, because here the exception is the expected
    // result.
    EXPECT_EQ(ThrownText([&] { m_Editor->LoadLevel(); }), u"File problem");
    EXPECT_EQ(m_Editor->GetShapes().Count(), 0u);
    EXPECT_EQ(ThrownText([&] { m_Editor->SaveLevel(); }), u"File problem");
    EXPECT_EQ(ReadFileBytes("levels/000.lvl"), other);
    // Neither call may create a file, under the given name or under the narrowed one.
    EXPECT_EQ(LevelFolder(), std::vector<std::string> { "000.lvl" });

    // A level that was open is not written under such a name either.
    Open(u"000.lvl");
    // The name changes after a good load, so the refusal has to come from the name and not from
    // the lack of an opened level.
    m_Editor->SetLevelFileName(u"\u0430\u0430\u0430.lvl");
    EXPECT_EQ(ThrownText([&] { m_Editor->SaveLevel(); }), u"File problem");
    EXPECT_EQ(ReadFileBytes("levels/000.lvl"), other);
}

TEST_F(EditorFileTest, ADamagedLevelThrowsAndIsNeverSavedOver)
{
    WriteFixtureLevel("levels/Whole.lvl", m_PropName);
    const std::vector<uint8_t> whole = ReadFileBytes("levels/Whole.lvl");
    // Every shorter length either reads (the cut falls after the last record) or throws "File problem".
    for (size_t length = 1; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        WriteLevelFile("Cut.lvl", cut);
        m_Editor->SetLevelFileName(u"Cut.lvl");
        EXPECT_EQ(ThrownText([&] { m_Editor->LoadLevel(); }), u"File problem") << length;
        // Records read before the cut must not stay behind; the failed load leaves the three lists
        // empty.
        EXPECT_EQ(m_Editor->GetShapes().Count() + m_Editor->GetProps().Count() + m_Editor->GetObjects().Count(), 0u);
        // The damaged file is not saved over.
        EXPECT_EQ(ThrownText([&] { m_Editor->SaveLevel(); }), u"File problem") << length;
        // The save is refused after the failed load. Otherwise the emptied level would replace the
        // bytes that could still be read.
        EXPECT_EQ(ReadFileBytes("levels/Cut.lvl"), cut) << length;
    }
    // A missing file.
    m_Editor->SetLevelFileName(u"Missing.lvl");
    EXPECT_EQ(ThrownText([&] { m_Editor->LoadLevel(); }), u"File problem");
}

#ifdef TARVIK_EDITOR_TESTS_WITH_GAME
// Runs the editor with a game behind it. The pointer is set in the constructor, which runs before
// SetUp, so it is already there when the base fixture sets up the editor.
class EditorInGameTest : public EditorFileTest {
protected:
    EditorInGameTest() { m_Game = &m_Owner; }
    CGame m_Owner;
};

TEST_F(EditorInGameTest, MainMenuHandsTheScreenBackAndKeepsTheLevel)
{
    WriteFixtureLevel("levels/Stay.lvl", m_PropName);
    Open(u"Stay.lvl");
    // Makes sure the game is not in the main menu yet; otherwise the check after the press would
    // prove nothing.
    ASSERT_NE(m_Owner.GetScreenState(), ScreenMainMenu);
    // Opens the brushes window first, so that leaving for the main menu has a window to close and
    // a mode to end.
    Press(m_Editor->GetEditMenu(), u"Edit shapes");
    Press(m_Editor->GetEditMenu(), u"Main menu");
    EXPECT_EQ(m_Owner.GetScreenState(), ScreenMainMenu);
    EXPECT_FALSE(m_Editor->GetBrushesWindow()->IsVisible());
    EXPECT_EQ(m_Editor->GetShapes().Count(), 3u);
    EXPECT_EQ(m_Editor->GetMode(), EditNone);
}
#endif

} // namespace
