/*
 * Checks the level file format from both sides, as the editor and as play read it. Levels made in
 * memory go through the record functions to a file and back, while ByteWriter spells out files
 * byte by byte, so the layout is also tested without the writer. A file is a header, then shapes,
 * props and objects, each group led by its count; nothing marks where a record starts, so one
 * misread field shifts all that follows. The editor keeps the outlines and rebuilds the pieces,
 * play takes the stored pieces. Damaged input has to end in a thrown text.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "level/LevelFile.h"
#include "support/LevelRecords.h"
#include "TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::ThrownText;
using testsupport::WriteFileBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// The editor's level as far as the file holds it.
struct EditorLevel {
    CLevelHeader header {};
    std::vector<std::unique_ptr<CShape>> shapes;
    std::vector<CPropRecord> props;
    std::vector<CLevelObject> objects;
};

using testsupport::PlayLevel;

// A writer made of the shared record functions, in the order of the file.
void WriteLevel(const std::string& path, const EditorLevel& level)
{
    // Must be called from code that can go on after a failure: ASSERT_TRUE leaves only this
    // function, not the test that called it.
    CFileStream stream(path.c_str(), CFileStream::ModeWrite);
    CSerializer s(&stream);
    testsupport::WriteLevelRecords(s, level.header, level.shapes, level.props, level.objects);
    stream.FlushWriteBuffer();
    ASSERT_TRUE(stream.Close());
}

// The editor's reader: a file of length 0 is a new level.
void ReadEditorLevel(const std::string& path, EditorLevel& level)
{
    CFileStream stream(path.c_str(), CFileStream::ModeRead);
    // Set before the length is looked at, so a new level gets these bounds. The season is taken
    // over from the level passed in, since an empty file has none to offer.
    level.header = { { 0, 0 }, { -50, 50, 50, -50 }, level.header.m_Season };
    if (stream.GetLength() == 0)
        return;
    CSerializer s(&stream);
    ReadLevelHeader(s, level.header);
    const uint32_t shapes = ReadShapeCount(s);
    for (uint32_t i = 0; i < shapes; ++i) {
        // The shape is added first and filled in place. If reading throws, the level is left half
        // filled, and the tests then drop it.
        level.shapes.push_back(std::make_unique<CShape>());
        ReadShapeRecord(s, *level.shapes.back(), LevelReader::Editor);
    }
    testsupport::ReadPropAndObjectRecords(s, level.props, level.objects);
}

// Play's reader: a file of length 0 is refused.
void ReadPlayLevel(const std::string& path, PlayLevel& level)
{
    CFileStream stream(path.c_str(), CFileStream::ModeRead);
    // Unlike the editor, play has no use for a level without content. The truncation test compares
    // this text exactly.
    if (stream.GetLength() == 0)
        throw WideString(u"Empy level");
    CSerializer s(&stream);
    ReadLevelHeader(s, level.header);
    const uint32_t shapes = ReadShapeCount(s);
    // AppendDefault returns the index of the new shape, so the record is read straight into the
    // stored element.
    for (uint32_t i = 0; i < shapes; ++i)
        ReadShapeRecord(s, level.shapes[level.shapes.AppendDefault()], LevelReader::Play);
    testsupport::ReadPropAndObjectRecords(s, level.props, level.objects);
}

// Little-endian bytes for hand-made files.
struct ByteWriter {
    // The methods return the writer itself, so a record can be written as one chain in file order.
    Bytes bytes;
    ByteWriter& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // The low half goes first: 0x0103 becomes the bytes 03 01, and U32 builds on the same order.
    ByteWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    ByteWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    ByteWriter& F32(float f)
    {
        // Copies the bits of the float; a cast to uint32_t would convert the value, turning 0.5
        // into 0.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // 25 bytes: the start position, the four bounds and one byte for the season. Offsets in the
    // tests build on this size.
    ByteWriter& Header(uint8_t season = 1)
    {
        for (float f : { 1.0f, 2.0f, -50.0f, 50.0f, 50.0f, -50.0f })
            F32(f);
        return U8(season);
    }
    // A point record with recognisable normals and the given reserved bytes.
    ByteWriter& Point(float x, float y, uint8_t concave = 0, uint8_t reserved = 0)
    {
        // The record takes 36 bytes: two floats for the position, six for the three normals, the
        // concave flag and three reserved bytes.
        F32(x).F32(y);
        for (int i = 0; i < 6; ++i)
            F32(0.25f * float(i + 1));
        return U8(concave).U8(reserved).U8(reserved).U8(reserved);
    }
    // 124 bytes: 6 for visible, kind and point count, 108 for three points, and 10 for one piece,
    // that is piece count, corner count and three indices.
    ByteWriter& Triangle(uint16_t visible = 1, uint16_t kind = 0)
    {
        U16(visible).U16(kind).U16(3);
        Point(0, 0).Point(0, 1).Point(1, 0);
        return U16(1).U16(3).U16(0).U16(1).U16(2);
    }
    ByteWriter& Name(const std::u16string& name)
    {
        // The length takes a single byte only up to 127 units, because the top bit says that
        // another group of seven bits follows. The names written here are far shorter.
        U8(uint8_t(name.size()));
        for (char16_t u : name)
            U16(uint16_t(u));
        return *this;
    }
};

// With build set to false the shape keeps its outline but has no pieces, as if it was saved before
// it was built.
std::unique_ptr<CShape> BuiltShape(const std::vector<CVector2>& outline, uint8_t visible, uint8_t kind, bool build = true)
{
    auto shape = std::make_unique<CShape>();
    shape->m_Visible = visible;
    shape->m_Material = kind;
    for (const CVector2& p : outline)
        shape->AddPoint(p);
    if (build)
        shape->Build();
    return shape;
}

// A small level with every kind of record: a built triangle, an L drawn counter-clockwise, a hurt shape
// that is only felt, an outline that was never built, two props and objects of every type and one more.
EditorLevel SampleLevel()
{
    EditorLevel level;
    level.header = { { 3, 4 }, { -60, 40, 70, -30 }, SeasonAutumn };
    level.shapes.push_back(BuiltShape({ { 0, 0 }, { 0, 1 }, { 1, 0 } }, 1, MaterialNormal));
    level.shapes.push_back(BuiltShape({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }, 1, MaterialSmooth));
    level.shapes.push_back(BuiltShape({ { 5, 5 }, { 5, 9 }, { 9, 9 }, { 9, 5 } }, 0, MaterialHurt));
    level.shapes.push_back(BuiltShape({ { 20, 0 }, { 21, 3 }, { 24, 0 } }, 1, MaterialNormal, false));
    level.props.push_back({ u"Rock.tarvikprop", { 1, 2, 3 }, 0.5f });
    level.props.push_back({ u"sub/Tree.tarvikprop", { -4, 5, 2.5f }, -1.25f });
    // Eight objects, and the one of type 9 after them makes nine. That value lies outside the run
    // and has to survive writing and reading unchanged.
    for (int32_t type = 0; type <= 7; ++type)
        level.objects.emplace_back(LevelObjectType(type), CVector2(float(type), float(-type)));
    level.objects.emplace_back(LevelObjectType(9), CVector2(100, 200));
    return level;
}

// Reduces points to their positions, for comparing pieces where only the geometry matters.
std::vector<CVector2> Positions(const UtlVector<CShapePoint>& points)
{
    std::vector<CVector2> out;
    for (const CShapePoint& p : points)
        out.push_back(p.m_Position);
    return out;
}

// Compares field by field and not as raw bytes, because a rebuilt normal may hold -0 where the
// first had 0: equal values with different bytes.
bool SameValues(const CShapePoint& a, const CShapePoint& b)
{
    return a.m_Position == b.m_Position && a.m_NormalIn == b.m_NormalIn && a.m_CornerNormal == b.m_CornerNormal
        && a.m_NormalOut == b.m_NormalOut && a.m_Concave == b.m_Concave
        && std::memcmp(a.m_Reserved, b.m_Reserved, 3) == 0;
}

// Relies on the point in memory having the same 36-byte layout as the record in the file.
Bytes PointBytes(const CShapePoint& p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&p);
    return Bytes(b, b + 36);
}

} // namespace

TEST(LevelFile, RecordSizes)
{
    TempDir dir;
    const std::string path = dir.File("a.lvl");

    EditorLevel empty;
    empty.header = { { 1, 2 }, { -50, 50, 50, -50 }, SeasonWinter };
    WriteLevel(path, empty);
    const Bytes emptyBytes = ReadFileBytes(path);
    // 25 bytes of header and three counts of 4 bytes, all zero.
    ASSERT_EQ(emptyBytes.size(), 37u);
    EXPECT_EQ(emptyBytes, ByteWriter().Header(3).U32(0).U32(0).U32(0).bytes);

    EditorLevel triangle;
    triangle.shapes.push_back(BuiltShape({ { 0, 0 }, { 0, 1 }, { 1, 0 } }, 1, MaterialDeath));
    WriteLevel(path, triangle);
    const Bytes triangleBytes = ReadFileBytes(path);
    ASSERT_EQ(triangleBytes.size(), 37u + 124u);
    // The first shape starts at byte 29, after the header and the shape count.
    const Bytes record(triangleBytes.begin() + 29, triangleBytes.begin() + 29 + 124);
    Bytes expected = ByteWriter().U16(1).U16(4).U16(3).bytes;
    for (const CShapePoint& p : triangle.shapes[0]->m_Points) {
        const Bytes b = PointBytes(p);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    // The stored piece: one piece, three corners, and their indices into the outline.
    const Bytes tail = ByteWriter().U16(1).U16(3).U16(0).U16(1).U16(2).bytes;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(record, expected);
    // Reserved bytes of points made in memory are written as zero.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((Bytes(record.begin() + 6 + 36 * i + 33, record.begin() + 6 + 36 * i + 36)), Bytes(3, 0));

    EditorLevel prop;
    prop.props.push_back({ u"Stone", { 1, 2, 3 }, 0.5f });
    WriteLevel(path, prop);
    const Bytes propBytes = ReadFileBytes(path);
    // The record has 27 bytes: 1 for the length, 10 for five UTF-16 units, 12 for the position and
    // 4 for the rotation. It starts at 33, after the header, the shape count and the prop count.
    ASSERT_EQ(propBytes.size(), 37u + 27u);
    EXPECT_EQ(Bytes(propBytes.begin() + 33, propBytes.begin() + 33 + 27),
              ByteWriter().Name(u"Stone").F32(1).F32(2).F32(3).F32(0.5f).bytes);
}

TEST(LevelFile, WriteAndReadBack)
{
    TempDir dir;
    const std::string path = dir.File("level.lvl");
    const EditorLevel written = SampleLevel();
    WriteLevel(path, written);

    EditorLevel edited;
    ReadEditorLevel(path, edited);
    EXPECT_EQ(edited.header.m_Start, written.header.m_Start);
    EXPECT_EQ(edited.header.m_Bounds, written.header.m_Bounds);
    EXPECT_EQ(edited.header.m_Season, SeasonAutumn);
    ASSERT_EQ(edited.shapes.size(), written.shapes.size());
    for (size_t i = 0; i < written.shapes.size(); ++i) {
        SCOPED_TRACE(i);
        const CShape& a = *written.shapes[i];
        const CShape& b = *edited.shapes[i];
        EXPECT_EQ(b.m_Visible, a.m_Visible);
        EXPECT_EQ(b.m_Material, a.m_Material);
        // This holds for the shape written unbuilt too, because the editor's reader builds each
        // outline it reads.
        EXPECT_EQ(b.BuildState(), CShape::Built);
        ASSERT_EQ(b.PointCount(), a.PointCount());
        // Rebuilding a built outline gives the same values (a zero may change its sign: a counter-clockwise
        // outline got its normals by negation the first time).
        if (a.BuildState() == CShape::Built) {
            for (uint32_t p = 0; p < a.PointCount(); ++p)
                EXPECT_TRUE(SameValues(b.m_Points[p], a.m_Points[p])) << "point " << p;
        }
        // The editor never takes pieces from the file: it builds them.
        CShape rebuilt;
        // Only positions are handed over, so the pieces compared below owe nothing to stored
        // normals or flags.
        for (const CShapePoint& p : a.m_Points)
            rebuilt.AddPoint(p.m_Position);
        rebuilt.Build();
        ASSERT_EQ(b.PieceCount(), rebuilt.PieceCount());
        for (uint32_t k = 0; k < b.PieceCount(); ++k)
            EXPECT_EQ(Positions(b.Piece(k).m_Points), Positions(rebuilt.Piece(k).m_Points));
    }
    ASSERT_EQ(edited.props.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(edited.props[i].m_MeshName, written.props[i].m_MeshName);
        EXPECT_EQ(edited.props[i].m_Position, written.props[i].m_Position);
        EXPECT_EQ(edited.props[i].m_Rotation, written.props[i].m_Rotation);
    }
    ASSERT_EQ(edited.objects.size(), written.objects.size());
    for (size_t i = 0; i < written.objects.size(); ++i) {
        EXPECT_EQ(edited.objects[i].m_Type, written.objects[i].m_Type);
        EXPECT_EQ(edited.objects[i].m_Position, written.objects[i].m_Position);
    }

    // Saving what the editor read adds the pieces of the shape that was never built (one of three corners);
    // from then on opening and saving gives the same bytes.
    const std::string again = dir.File("again.lvl");
    WriteLevel(again, edited);
    // The 8 extra bytes are a corner count and three indices. The piece count was in the first
    // file already, as 0, and takes no new space.
    EXPECT_EQ(ReadFileBytes(again).size(), ReadFileBytes(path).size() + 2 + 3 * 2);
    EditorLevel reopened;
    ReadEditorLevel(again, reopened);
    const std::string third = dir.File("third.lvl");
    WriteLevel(third, reopened);
    EXPECT_EQ(ReadFileBytes(third), ReadFileBytes(again));

    // Play takes the stored pieces with their outline indices and does not build.
    PlayLevel played;
    // Reads the second file, as in the first one the fourth shape has no pieces and play would not
    // build them.
    ReadPlayLevel(again, played);
    ASSERT_EQ(played.shapes.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CShape& a = *edited.shapes[i];
        const CShape& b = played.shapes[i];
        EXPECT_EQ(b.BuildState(), CShape::Built);
        ASSERT_EQ(b.PieceCount(), a.PieceCount());
        for (uint32_t k = 0; k < a.PieceCount(); ++k) {
            const CShapePiece& pa = a.Piece(k);
            const CShapePiece& pb = b.Piece(k);
            ASSERT_EQ(pb.PointCount(), pa.PointCount());
            ASSERT_EQ(pb.m_Indices.Count(), pa.PointCount());
            for (uint32_t c = 0; c < pa.PointCount(); ++c) {
                // The stored index has to lead to the outline point at the corner's position, and
                // the corner itself must be a full copy of that point, normals included.
                EXPECT_EQ(pb.IndexWrapped(c), a.FindPoint(pa.m_Points[c].m_Position));
                EXPECT_EQ(PointBytes(pb.m_Points[c]), PointBytes(b.m_Points[pb.IndexWrapped(c)]));
            }
        }
    }
    EXPECT_EQ(played.objects.back().m_Type, LevelObjectType(9));
}

TEST(LevelFile, StoredValuesAsTheReadersTakeThem)
{
    TempDir dir;
    const std::string path = dir.File("values.lvl");
    // Visible 2, kind 0xFFFF; visible 0, kind 0x0103; points with reserved bytes and normals of their own;
    // an object of type 8 followed by an exit.
    ByteWriter w;
    // The values are odd but the structure is sound, so reading must succeed.
    w.Header(7).U32(2);
    w.U16(2).U16(0xFFFF).U16(3).Point(0, 0, 1, 0xAB).Point(0, 1, 0, 0xCD).Point(1, 0).U16(1).U16(4);
    w.U16(0).U16(2).U16(0xFFFF).U16(4);
    w.U16(0).U16(0x0103).U16(3).Point(5, 5).Point(5, 6).Point(6, 5).U16(0);
    // No props, then two objects. The exit comes after the unknown type to show that the reader
    // keeps its place in the file.
    w.U32(0).U32(2).U32(8).F32(1).F32(2).U32(1).F32(3).F32(4);
    WriteFileBytes(path, w.bytes);

    PlayLevel played;
    ReadPlayLevel(path, played);
    EXPECT_EQ(played.header.m_Season, 7);
    const CShape& first = played.shapes[0];
    EXPECT_EQ(first.m_Visible, 1);
    EXPECT_EQ(first.m_Material, 0);
    EXPECT_EQ(played.shapes[1].m_Visible, 0);
    // Only the low byte of 0x0103 is kept.
    EXPECT_EQ(played.shapes[1].m_Material, 3);
    // Points come in as whole records: normals, flag and reserved bytes as stored.
    EXPECT_EQ(PointBytes(first.m_Points[0]), Bytes(w.bytes.begin() + 35, w.bytes.begin() + 35 + 36));
    // Reserved bytes have no effect on the shape but are carried along as stored.
    EXPECT_EQ(first.m_Points[1].m_Reserved[2], 0xCD);
    // Index 0xFFFF selects point 0xFFFF mod 3 = 0, index 4 point 1, and play keeps the reduced index.
    ASSERT_EQ(first.PieceCount(), 1u);
    const CShapePiece& piece = first.Piece(0);
    ASSERT_EQ(piece.PointCount(), 4u);
    // 65535 is 3 times 21845, so the remainder is 0, and 4 mod 3 is 1. The indices 2 and 0 are in
    // range and stay as they are.
    EXPECT_EQ(std::vector<uint16_t>(piece.m_Indices.begin(), piece.m_Indices.end()), (std::vector<uint16_t> { 0, 2, 0, 1 }));
    EXPECT_EQ(PointBytes(piece.m_Points[2]), PointBytes(first.m_Points[0]));
    EXPECT_EQ(PointBytes(piece.m_Points[3]), PointBytes(first.m_Points[1]));
    // No pieces in the file means none in play, although the outline is a proper triangle; the
    // editor gets one from the same record.
    EXPECT_EQ(played.shapes[1].PieceCount(), 0u);
    ASSERT_EQ(played.objects.size(), 2u);
    EXPECT_EQ(played.objects[0].m_Type, LevelObjectType(8));
    EXPECT_EQ(played.objects[1].m_Type, LevelObjectExit);
    EXPECT_EQ(played.objects[1].m_Position, (CVector2 { 3, 4 }));

    // The editor rebuilds: its normals and flags are its own, and its pieces come from the outline.
    EditorLevel edited;
    ReadEditorLevel(path, edited);
    EXPECT_EQ(edited.shapes[0]->m_Visible, 1);
    // The file says 1. Building works the flag out anew from the outline, while the reserved byte
    // checked next passes through untouched.
    EXPECT_EQ(edited.shapes[0]->m_Points[0].m_Concave, 0);
    EXPECT_EQ(edited.shapes[0]->m_Points[0].m_Reserved[0], 0xAB);
    EXPECT_EQ(edited.shapes[0]->PieceCount(), 1u);
    // The stored piece had four corners; the three here show that it was read past and not used.
    EXPECT_EQ(edited.shapes[0]->Piece(0).PointCount(), 3u);
    EXPECT_EQ(edited.shapes[1]->PieceCount(), 1u);
}

TEST(LevelFile, OddPieceRecords)
{
    TempDir dir;
    const std::string path = dir.File("pieces.lvl");
    // A shape without points but with a piece; a shape with pieces of 0 and 1 corners; then a triangle.
    ByteWriter w;
    w.Header().U32(3);
    // No points, one piece with the corners 0 and 1. There is no outline to pick points from, so
    // the piece is dropped, but its indices still have to be read.
    w.U16(1).U16(0).U16(0).U16(1).U16(2).U16(0).U16(1);
    w.U16(1).U16(0).U16(3).Point(0, 0).Point(0, 1).Point(1, 0).U16(2).U16(0).U16(1).U16(2);
    // An ordinary shape at the end: it comes out right only if the odd records before it were read
    // to their exact length.
    w.Triangle();
    w.U32(0).U32(0);
    WriteFileBytes(path, w.bytes);

    PlayLevel played;
    ReadPlayLevel(path, played);
    ASSERT_EQ(played.shapes.Count(), 3u);
    EXPECT_EQ(played.shapes[0].PointCount(), 0u);
    EXPECT_EQ(played.shapes[0].PieceCount(), 0u);
    // The piece without corners is left out and the one with a single corner stays, so what was
    // second in the file is now piece 0.
    ASSERT_EQ(played.shapes[1].PieceCount(), 1u);
    EXPECT_EQ(played.shapes[1].Piece(0).PointCount(), 1u);
    EXPECT_EQ(played.shapes[1].Piece(0).IndexWrapped(0), 2);
    EXPECT_EQ(played.shapes[2].Piece(0).PointCount(), 3u);

    EditorLevel edited;
    ReadEditorLevel(path, edited);
    // An empty outline counts as built; it just has no pieces.
    EXPECT_EQ(edited.shapes[0]->BuildState(), CShape::Built);
    EXPECT_EQ(edited.shapes[0]->PieceCount(), 0u);
    EXPECT_EQ(edited.shapes[1]->PieceCount(), 1u);
    EXPECT_EQ(edited.shapes[1]->Piece(0).PointCount(), 3u);
}

TEST(LevelFile, DamagedFilesThrowFileProblem)
{
    TempDir dir;
    const std::string path = dir.File("bad.lvl");
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Puts the given bytes where a prop's name belongs and completes the file around them, so that
    // the name is the only thing wrong with it.
    auto prop = [](const Bytes& name) {
        ByteWriter w;
        w.Header().U32(0).U32(1);
        w.bytes.insert(w.bytes.end(), name.begin(), name.end());
        return w.F32(0).F32(0).F32(0).F32(0).U32(0).bytes;
    };
    // The huge counts are followed by only a few bytes. Reading has to stop at the end of the data
    // with the usual text, not with a failed allocation.
    const std::vector<Case> cases = {
        { "header of 24 bytes", [] {
             Bytes b = ByteWriter().Header().bytes;
             b.pop_back();
             return b;
         }() },
        { "huge shape count", ByteWriter().Header().U32(0xFFFFFFFF).U32(0).U32(0).bytes },
        { "huge point count", ByteWriter().Header().U32(1).U16(1).U16(0).U16(0xFFFF).U16(0).U32(0).U32(0).bytes },
        { "huge piece count", ByteWriter().Header().U32(1).U16(1).U16(0).U16(0).U16(0xFFFF).U32(0).U32(0).bytes },
        { "huge corner count", ByteWriter().Header().U32(1).U16(1).U16(0).U16(0).U16(1).U16(0xFFFF).U32(0).U32(0).bytes },
        { "huge prop count", ByteWriter().Header().U32(0).U32(0x10000000).U32(0).bytes },
        { "huge object count", ByteWriter().Header().U32(0).U32(0).U32(0x7FFFFFFF).F32(0).F32(0).bytes },
        { "name of 0xFFFFFFFF units", prop(ByteWriter().U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x0F).bytes) },
        { "name length of six groups", prop(ByteWriter().U8(0x81).U8(0x80).U8(0x80).U8(0x80).U8(0x80).U8(0x00).bytes) },
        { "name leaving data/", prop(ByteWriter().Name(u"../x").bytes) },
        { "name of a device", prop(ByteWriter().Name(u"CON").bytes) },
        { "name that does not narrow", prop(ByteWriter().Name(u"\u0430.x").bytes) },
        { "empty name", prop(ByteWriter().Name(u"").bytes) },
    };
    // Both readers run on the same bytes with a fresh level each, as they share the record
    // functions but treat shapes differently.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(ThrownText([&] {
            PlayLevel level;
            ReadPlayLevel(path, level);
        }),
                  u"File problem");
        EXPECT_EQ(ThrownText([&] {
            EditorLevel level;
            ReadEditorLevel(path, level);
        }),
                  u"File problem");
    }

    // A name in a subfolder stays allowed.
    WriteFileBytes(path, prop(ByteWriter().Name(u"sub/Rock.tarvikprop").bytes));
    // Shows that a slash alone is no reason to refuse a name; "../x" fails because it climbs out
    // of the folder.
    EditorLevel level;
    ReadEditorLevel(path, level);
    ASSERT_EQ(level.props.size(), 1u);
    EXPECT_EQ(level.props[0].m_MeshName, u"sub/Rock.tarvikprop");
}

TEST(LevelFile, EveryTruncationOfAValidLevelThrowsFileProblem)
{
    TempDir dir;
    const std::string full = dir.File("full.lvl");
    const std::string cut = dir.File("cut.lvl");
    WriteLevel(full, SampleLevel());
    const Bytes bytes = ReadFileBytes(full);
    ASSERT_GT(bytes.size(), 500u);

    // Runs up to and including the full length, so the last round proves that the uncut file is
    // accepted and the failures come from the cut.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFileBytes(cut, Bytes(bytes.begin(), bytes.begin() + long(length)));
        if (length == 0) {
            EXPECT_EQ(ThrownText([&] {
                PlayLevel level;
                ReadPlayLevel(cut, level);
            }),
                      u"Empy level");
            // The same empty file is a new level to the editor: default bounds and no shapes, and
            // nothing is thrown.
            EditorLevel level;
            ReadEditorLevel(cut, level);
            EXPECT_EQ(level.header.m_Bounds, (CVector4 { -50, 50, 50, -50 }));
            EXPECT_TRUE(level.shapes.empty());
        } else if (length < bytes.size()) {
            // No field at the end is optional, so a file short by a single byte has to fail as
            // well.
            EXPECT_EQ(ThrownText([&] {
                PlayLevel level;
                ReadPlayLevel(cut, level);
            }),
                      u"File problem");
            EXPECT_EQ(ThrownText([&] {
                EditorLevel level;
                ReadEditorLevel(cut, level);
            }),
                      u"File problem");
        } else {
            PlayLevel played;
            ReadPlayLevel(cut, played);
            // Types 0 to 7 and the extra type 9.
            EXPECT_EQ(played.objects.size(), 9u);
            EditorLevel edited;
            ReadEditorLevel(cut, edited);
            EXPECT_EQ(edited.shapes.size(), 4u);
        }
    }
}

TEST(LevelFile, StoredValueRules)
{
    struct Case {
        uint16_t stored;
        uint8_t visible;
        uint8_t kind;
    };
    // Visible is 1 for a stored value other than 0, even 0xFF00, whose low byte is 0. The kind is
    // the low byte, so 0xFFFE gives 0xFE, except that 0xFFFF gives 0 and not 0xFF.
    for (const Case& c : { Case { 0, 0, 0 }, Case { 1, 1, 1 }, Case { 2, 1, 2 }, Case { 5, 1, 5 },
                           Case { 0x0103, 1, 3 }, Case { 0xFF00, 1, 0 }, Case { 0xFFFE, 1, 0xFE },
                           Case { 0xFFFF, 1, 0 } }) {
        EXPECT_EQ(VisibleFromStored(c.stored), c.visible) << c.stored;
        EXPECT_EQ(MaterialFromStored(c.stored), c.kind) << c.stored;
    }
}
