/*
 * Converts level records to and from the byte stream of a CSerializer, with the write and read
 * functions in the same field order. Nothing here seeks, so callers must go through header,
 * shapes, props and objects in sequence, with each count just before its records. On the reading
 * side, Need guards the fixed-size fields before they are consumed, and ReadCount bounds a loop
 * before it starts. Shapes are the one record with inner lists: their pieces refer to outline
 * points by index, so the outline has to be in place before the pieces are read.
 */
#include "level/LevelFile.h"

#include <memory>

#include "foundation/Paths.h"

namespace {

// Throws "File problem" unless `bytes` more can be read.
void Need(CSerializer& s, uint64_t bytes)
{
    // A stream that has already hit its end fails here even when `bytes` is 0, so a zero count
    // does not pass after an overrun.
    const CFileStream* stream = s.Stream();
    if (stream->HitEnd() || stream->Remaining() < bytes)
        ThrowFileProblem();
}

// The cast undoes the sign of the serializer's 16-bit read: stored 0xFFFF becomes 65535, not -1.
uint16_t ReadU16(CSerializer& s) { return uint16_t(s.ReadInt16()); }
uint32_t ReadU32(CSerializer& s) { return uint32_t(s.ReadInt32()); }
void WriteU16(CSerializer& s, uint32_t value) { s.WriteInt16(int16_t(uint16_t(value))); }

uint32_t ReadCount(CSerializer& s, uint32_t minRecordBytes)
{
    Need(s, 4);
    const uint32_t count = ReadU32(s);
    // The product is taken in 64 bits. A count of 0x20000000 with 8-byte records would wrap to 0
    // in 32 bits and pass the check.
    Need(s, uint64_t(count) * minRecordBytes);
    return count;
}

} // namespace

// ---- Writing ----

void WriteLevelHeader(CSerializer& s, const CLevelHeader& header)
{
    s.WriteVector2(header.m_Start);
    s.WriteVector4(header.m_Bounds);
    s.WriteByte(int8_t(header.m_Season));
}

void WriteRecordCount(CSerializer& s, uint32_t count) { s.WriteInt32(int32_t(count)); }

void WriteShapeRecord(CSerializer& s, const CShape& shape)
{
    WriteU16(s, shape.m_Visible);
    WriteU16(s, shape.m_Material);
    WriteU16(s, shape.PointCount());
    for (const CShapePoint& point : shape.m_Points)
        s.WriteShapePoint(point);
    WriteU16(s, shape.PieceCount());
    for (const CShapePiece& piece : shape.m_Pieces) {
        WriteU16(s, piece.PointCount());
        // Corners are matched to the outline by position alone; their other point data is not
        // written.
        for (const CShapePoint& corner : piece.m_Points)
            WriteU16(s, shape.FindPoint(corner.m_Position));
    }
}

void WritePropRecord(CSerializer& s, const char16_t* meshName, const CVector3& position, float rotation)
{
    s.WriteWideString(meshName);
    s.WriteVector3(position);
    s.WriteFloat(rotation);
}

void WriteLevelObject(CSerializer& s, const CLevelObject& object)
{
    s.WriteInt32(object.m_Type);
    s.WriteVector2(object.m_Position);
}

// ---- Reading ----

void ReadLevelHeader(CSerializer& s, CLevelHeader& header)
{
    Need(s, kLevelHeaderBytes);
    s.ReadVector2(header.m_Start);
    s.ReadVector4(header.m_Bounds);
    header.m_Season = uint8_t(s.ReadByte());
}

uint32_t ReadShapeCount(CSerializer& s) { return ReadCount(s, kMinShapeRecordBytes); }
uint32_t ReadPropCount(CSerializer& s) { return ReadCount(s, kMinPropRecordBytes); }
uint32_t ReadObjectCount(CSerializer& s) { return ReadCount(s, kObjectRecordBytes); }

void ReadShapeRecord(CSerializer& s, CShape& shape, LevelReader reader)
{
    ReadShapeOutline(s, shape);
    ReadShapePieces(s, shape, reader);
}

void ReadShapeOutline(CSerializer& s, CShape& shape)
{
    // Three 16-bit fields: visible, kind and point count.
    Need(s, 6);
    shape.m_Visible = VisibleFromStored(ReadU16(s));
    shape.m_Material = MaterialFromStored(ReadU16(s));
    const uint32_t n = ReadU16(s);
    // The points and the piece count that follows them.
    Need(s, uint64_t(n) * kShapePointBytes + 2);
    shape.m_Points.Reserve(shape.PointCount() + n);
    for (uint32_t i = 0; i < n; ++i) {
        CShapePoint point;
        shape.AddPoint(s.ReadShapePoint(point));
    }
}

void ReadShapePieces(CSerializer& s, CShape& shape, LevelReader reader)
{
    Need(s, 2);
    const uint32_t pieceCount = ReadU16(s);
    // Each piece takes at least its two-byte corner count, which bounds the loop before any piece
    // is added.
    Need(s, uint64_t(pieceCount) * 2);
    const uint32_t n = shape.PointCount();
    for (uint32_t k = 0; k < pieceCount; ++k) {
        // Checked again for each piece, because the corners of earlier pieces may have used up the
        // bytes counted above.
        Need(s, 2);
        const uint32_t corners = ReadU16(s);
        Need(s, uint64_t(corners) * kCornerIndexBytes);
        // Without points there is nothing for an index to select.
        if (n == 0 || (reader == LevelReader::Play && corners == 0)) {
            // The indices must still be consumed, or the next piece's corner count would be read
            // from the middle of this one.
            for (uint32_t c = 0; c < corners; ++c)
                ReadU16(s);
            continue;
        }
        CShapePiece& piece = shape.AddPiece();
        piece.m_Points.Reserve(corners);
        if (reader == LevelReader::Play)
            piece.m_Indices.Reserve(corners);
        for (uint32_t c = 0; c < corners; ++c) {
            // With 5 outline points, a stored 7 selects point 2, and 0xFFFF, written for an
            // unmatched corner, selects point 0.
            const uint32_t index = ReadU16(s);
            if (reader == LevelReader::Play)
                // The index itself becomes a vertex number of the shape's meshes: keep the one actually used.
                piece.AddVertex(shape.PointWrapped(index), uint16_t(index % n));
            else
                piece.AddPoint(shape.PointWrapped(index));
        }
    }
    if (reader == LevelReader::Play)
        shape.SetBuilt();
    else
        shape.Build();
}

void ReadPropRecord(CSerializer& s, CPropRecord& prop)
{
    // Owned here so that the name is also freed when a check below throws.
    const std::unique_ptr<char16_t[]> name(s.ReadWideString());
    prop.m_MeshName = name.get();
    if (!IsAcceptablePathName(prop.m_MeshName, PathRule::Contained))
        ThrowFileProblem();
    // Three position floats and the rotation; the name's length varies, so they can only be
    // checked after it.
    Need(s, 16);
    s.ReadVector3(prop.m_Position);
    prop.m_Rotation = s.ReadFloat();
}

CLevelObject ReadLevelObject(CSerializer& s)
{
    Need(s, kObjectRecordBytes);
    CLevelObject object;
    object.m_Type = LevelObjectType(s.ReadInt32());
    s.ReadVector2(object.m_Position);
    return object;
}
