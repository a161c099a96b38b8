/*
 * Moves typed values between memory and a file stream by copying their bytes unchanged. Fixed-size
 * reads share ReadBytes, which fills missing bytes with zeros, while ReadLine and ReadWideString
 * ask the stream directly because they must notice the end.
 */
#include "foundation/Serializer.h"

#include <cstring>

#include "foundation/Paths.h"
#include "foundation/Strings.h"

uint32_t CSerializer::ReadBytes(void* buffer, uint32_t n)
{
    const uint32_t got = m_Stream->ReadBytes(buffer, n);
    if (got < n)
        std::memset(static_cast<char*>(buffer) + got, 0, n - got);
    // The result is n even after a short read; only the stream's HitEnd tells the difference.
    return n;
}

int8_t CSerializer::ReadByte()
{
    int8_t v = 0;
    ReadBytes(&v, 1);
    return v;
}

int16_t CSerializer::ReadInt16()
{
    int16_t v = 0;
    ReadBytes(&v, 2);
    return v;
}

int32_t CSerializer::ReadInt32()
{
    int32_t v = 0;
    ReadBytes(&v, 4);
    return v;
}

float CSerializer::ReadFloat()
{
    float v = 0;
    ReadBytes(&v, 4);
    return v;
}

CVector2& CSerializer::ReadVector2(CVector2& out)
{
    ReadBytes(&out, 8);
    return out;
}

CVector3& CSerializer::ReadVector3(CVector3& out)
{
    ReadBytes(&out, 12);
    return out;
}

CVector4& CSerializer::ReadVector4(CVector4& out)
{
    ReadBytes(&out, 16);
    return out;
}

uint32_t CSerializer::ReadLine(char* buffer, uint32_t max, char delimiter)
{
    for (uint32_t i = 0;; ++i) {
        // Checked before reading, so no byte beyond max is consumed. No terminator is added to the
        // buffer.
        if (i == max)
            return max;
        char c = 0;
        if (m_Stream->ReadBytes(&c, 1) == 0)
            return i;
        if (buffer)
            buffer[i] = c;
        if (c == delimiter)
            return i;
    }
}

char16_t* CSerializer::ReadWideString()
{
    // Five groups hold 35 bits: a length of 2^32 or more is as impossible as a sixth group.
    uint64_t length = 0;
    uint32_t shift = 0;
    for (int group = 0;; ++group) {
        if (group == 5)
            ThrowFileProblem();
        uint8_t b = 0;
        if (m_Stream->ReadBytes(&b, 1) == 0)
            ThrowFileProblem();
        // The lowest seven bits come first: bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
        length += uint64_t(b & 127) << shift;
        shift += 7;
        if (!(b & 128))
            break;
    }
    if (length > 0xFFFFFFFFu)
        ThrowFileProblem();
    const uint32_t n = uint32_t(length);
    // Tested before allocating, so a damaged length cannot request a huge array. It also keeps n *
    // 2 within 32 bits, as Remaining never exceeds that.
    if (uint64_t(n) * 2 > m_Stream->Remaining())
        ThrowFileProblem();
    char16_t* s = new char16_t[size_t(n) + 1];
    m_Stream->ReadBytes(s, n * 2);
    s[n] = 0;
    return s;
}

void CSerializer::WriteWideString(const char16_t* s)
{
    // WideLength counts the terminator, which is not stored. An empty string is written as a
    // single zero byte.
    const uint32_t n = WideLength(s) - 1;
    uint32_t v = n;
    while (v >= 128) {
        WriteByte(int8_t((v & 127) + 128));
        v >>= 7;
    }
    WriteByte(int8_t(v));
    Write(s, n * 2);
}
