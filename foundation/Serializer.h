// Typed little-endian reads and writes on a CFileStream (which it does not own).
// Reads past the end of the file yield zero bytes and leave the stream's HitEnd flag set.
#pragma once
#include <cstdint>

#include "foundation/FileStream.h"
#include "foundation/MathTypes.h"

class CSerializer {
public:
    explicit CSerializer(CFileStream* stream) : m_Stream(stream) {}

    int8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    float ReadFloat();
    CVector2& ReadVector2(CVector2& out);
    CVector3& ReadVector3(CVector3& out);
    CVector4& ReadVector4(CVector4& out);

    // A 36-byte shape point record, its bytes as stored.
    template <class TShapePoint>
    TShapePoint& ReadShapePoint(TShapePoint& out)
    {
        static_assert(sizeof(TShapePoint) == 36, "a shape point record is 36 bytes");
        ReadBytes(&out, 36);
        return out;
    }

    // A 56-byte normal-mapped vertex: fourteen floats.
    template <class TVertex>
    TVertex& ReadNormalMappedVertex(TVertex& out)
    {
        static_assert(sizeof(TVertex) == 56, "a normal-mapped vertex is 56 bytes");
        ReadBytes(&out, 56);
        return out;
    }

    // n bytes into buffer; the part past the end of the file is zeroed. Returns n.
    uint32_t ReadBytes(void* buffer, uint32_t n);

    // Reads bytes into buffer up to and including the delimiter; returns the delimiter's index, or max
    // when max bytes were read first, or the count read when the file ends first. A null buffer skips.
    uint32_t ReadLine(char* buffer, uint32_t max, char delimiter);

    // A 7-bit-grouped length and that many UTF-16 units; returns a new zero-terminated array (new[]).
    // Throws "File problem" for a length of more than five groups or one that does not fit in the file.
    char16_t* ReadWideString();

    void WriteByte(int8_t v) { Write(&v, 1); }
    void WriteInt16(int16_t v) { Write(&v, 2); }
    void WriteInt32(int32_t v) { Write(&v, 4); }
    void WriteFloat(float v) { Write(&v, 4); }
    void WriteVector2(const CVector2& v) { Write(&v, 8); }
    void WriteVector3(const CVector3& v) { Write(&v, 12); }
    void WriteVector4(const CVector4& v) { Write(&v, 16); }
    template <class TShapePoint>
    void WriteShapePoint(const TShapePoint& p)
    {
        static_assert(sizeof(TShapePoint) == 36, "a shape point record is 36 bytes");
        Write(&p, 36);
    }
    void WriteWideString(const char16_t* s);

    CFileStream* Stream() const { return m_Stream; }

private:
    void Write(const void* bytes, uint32_t n) { m_Stream->Write(bytes, n); }

    CFileStream* m_Stream;
};

static_assert(sizeof(CVector2) == 8 && sizeof(CVector3) == 12 && sizeof(CVector4) == 16);
