// The level file: its records and the rules that its writer (the editor) and its two readers (play and the
// editor) share. Little-endian, no signature, no padding:
//
//   header        start point (2 x f32), bounds left, top, right, bottom (4 x f32), season (u8)    25 bytes
//   u32 S, then S shape records: u16 visible, u16 kind, u16 N, N x 36-byte CShapePoint,
//                                u16 K, K x { u16 C, C x u16 outline index }
//   u32 P, then P prop records:  wide string mesh name, position x, y, z (3 x f32), rotation (f32)
//   u32 J, then J objects:       u32 type, position x, y (2 x f32)
//
// Every reader below checks what it is about to read against the bytes left in the file, so a damaged or
// truncated file throws "File problem" instead of driving allocations or loops. The file's length 0 is the
// callers' case (play refuses it, the editor starts a new level) and must be handled before the header.
#pragma once
#include <cstdint>

#include "foundation/Assert.h"
#include "foundation/MathTypes.h"
#include "foundation/Serializer.h"
#include "level/LevelObject.h"
#include "level/Shape.h"

// Season scheme of a level, one byte. A file may hold a larger value; it is kept as read.
enum Season : uint8_t {
    SeasonSpring = 0,
    SeasonSummer = 1,
    SeasonAutumn = 2,
    SeasonWinter = 3,
};

// Smallest size of each record, used to check a count against the bytes left before anything is read.
inline constexpr uint32_t kLevelHeaderBytes = 25;
inline constexpr uint32_t kMinShapeRecordBytes = 8; // visible, kind, point count, piece count
inline constexpr uint32_t kShapePointBytes = 36;
inline constexpr uint32_t kCornerIndexBytes = 2;
inline constexpr uint32_t kMinPropRecordBytes = 17; // an empty name's one length byte, position, rotation
inline constexpr uint32_t kObjectRecordBytes = 12;

struct CLevelHeader {
    CVector2 m_Start;  // where the creature begins
    CVector4 m_Bounds; // left, top, right, bottom, y up
    uint8_t m_Season;  // a Season
};

// One placed prop as the file holds it. The mesh name is the name of a prop mesh file relative to "data/";
// the prop library builds the path from it.
struct CPropRecord {
    WideString m_MeshName;
    CVector3 m_Position;
    float m_Rotation = 0.0f; // about the z axis, radians
};

// Which reader takes a shape's pieces, and how.
enum class LevelReader {
    // Each corner keeps its outline index (reduced modulo the point count); pieces without corners are
    // dropped; the shape is marked built and not built again, so the file's normals, flags and pieces stand.
    Play,
    // Corners are taken without indices, then the shape is built, which recomputes everything from the
    // outline and replaces the read pieces.
    Editor,
};

// ---- Shared rules for stored values ----

// A stored visible value other than 0 gives 1.
inline uint8_t VisibleFromStored(uint16_t stored) { return stored != 0 ? 1 : 0; }
// The low byte of the stored kind, except that 0xFFFF gives 0.
inline uint8_t MaterialFromStored(uint16_t stored) { return stored == 0xFFFF ? 0 : uint8_t(stored & 0xFF); }

// ---- Writing (in file order) ----

void WriteLevelHeader(CSerializer& s, const CLevelHeader& header);
// A shape, prop or object count (u32).
void WriteRecordCount(CSerializer& s, uint32_t count);
// Visible and kind widened to 16 bits, the point count's low 16 bits, every point as its 36 bytes, the
// piece count's low 16 bits and per piece its corner count and, per corner, the low 16 bits of FindPoint
// of its position (0xFFFF for a corner that matches no outline point).
void WriteShapeRecord(CSerializer& s, const CShape& shape);
void WritePropRecord(CSerializer& s, const char16_t* meshName, const CVector3& position, float rotation);
void WriteLevelObject(CSerializer& s, const CLevelObject& object);

// ---- Reading (in file order); each throws "File problem" on a shortfall ----

void ReadLevelHeader(CSerializer& s, CLevelHeader& header);
// Each count is checked against the bytes left, taking every record at its smallest size.
uint32_t ReadShapeCount(CSerializer& s);
uint32_t ReadPropCount(CSerializer& s);
uint32_t ReadObjectCount(CSerializer& s);

// A whole shape record into an empty shape: ReadShapeOutline, then ReadShapePieces.
void ReadShapeRecord(CSerializer& s, CShape& shape, LevelReader reader);
// Visible, kind and the outline points, each appended as its whole 36-byte record, unchanged.
void ReadShapeOutline(CSerializer& s, CShape& shape);
// The pieces: each corner is a copy of the outline point at its stored index modulo the point count. A
// shape without points takes no pieces (their indices are read and dropped). Last, the reader's own step.
void ReadShapePieces(CSerializer& s, CShape& shape, LevelReader reader);

// The mesh name must be one that stays inside "data/" (the rule that BuildDataPath applies to names taken
// from data); a name that does not is refused as a damaged file.
void ReadPropRecord(CSerializer& s, CPropRecord& prop);
// The type is kept whatever its value.
CLevelObject ReadLevelObject(CSerializer& s);
