/*
 * Writes values through CSerializer into temporary files, then checks the raw bytes and reads them
 * back, whole, cut short or damaged. CSerializer turns values into bytes and CFileStream moves
 * them, with a write buffer that the caller must flush before the stream goes away. Short input
 * shows up in two ways: fixed-size reads set HitEnd on the stream, while a wide string that can't
 * be read in full throws "File problem". A reader therefore has to handle both.
 */
#include <cstring>
#include <memory>

#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "foundation/Strings.h"
#include "TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::ThrownText;
using testsupport::WriteFileBytes;

namespace {

// The inner scope closes the stream before the file is read back.
std::vector<uint8_t> WrittenBytes(const std::string& path, const std::function<void(CSerializer&)>& write)
{
    {
        CFileStream stream(path.c_str(), CFileStream::ModeWrite);
        CSerializer s(&stream);
        write(s);
        // Destroying the stream doesn't write what is still buffered, so without this call the
        // tail of the data would be missing.
        stream.FlushWriteBuffer();
    }
    return ReadFileBytes(path);
}

// Cycles through A to Z, so no unit is zero and the string can't end early.
std::u16string Units(size_t n)
{
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s += char16_t(0x41 + i % 26);
    return s;
}

} // namespace

TEST(Serializer, WideStringLengthGroups)
{
    TempDir dir;
    struct Case {
        size_t units;
        std::vector<uint8_t> head;
    };
    // The length is stored in groups of 7 bits, lowest first, with the top bit set when another
    // follows. 200 is 1 * 128 + 72, so it becomes 72 + 0x80 = 0xC8 and then 0x01. 127 and 128 lie
    // on either side of the step to two bytes.
    for (const Case& c : { Case { 0, { 0x00 } }, Case { 127, { 0x7F } }, Case { 128, { 0x80, 0x01 } },
                           Case { 200, { 0xC8, 0x01 } }, Case { 16384, { 0x80, 0x80, 0x01 } } }) {
        const std::u16string text = Units(c.units);
        const auto bytes = WrittenBytes(dir.File("s.bin"), [&](CSerializer& s) { s.WriteWideString(text.c_str()); });
        // Two bytes per unit and no terminator in the file; the reader adds the zero checked
        // below. This is an ASSERT because the next line slices that many bytes.
        ASSERT_EQ(bytes.size(), c.head.size() + 2 * c.units);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(c.head.size())), c.head);

        CFileStream in(dir.File("s.bin").c_str(), CFileStream::ModeRead);
        CSerializer reader(&in);
        std::unique_ptr<char16_t[]> back(reader.ReadWideString());
        EXPECT_EQ(std::u16string(back.get()), text);
        EXPECT_EQ(back[c.units], 0);
        EXPECT_FALSE(in.HitEnd());
    }
}

TEST(Serializer, TypedValuesRoundTripLittleEndian)
{
    TempDir dir;
    const auto bytes = WrittenBytes(dir.File("v.bin"), [](CSerializer& s) {
        s.WriteByte(-2);
        s.WriteInt16(0x1234);
        s.WriteInt32(-5);
        s.WriteFloat(1.5f);
        s.WriteVector2({ 1, 2 });
        s.WriteVector3({ 3, 4, 5 });
        s.WriteVector4({ 6, 7, 8, 9 });
    });
    // 47 bytes leave no room for padding or type tags, so values must be read in the order they
    // were written.
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 8 + 12 + 16);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);

    CFileStream in(dir.File("v.bin").c_str(), CFileStream::ModeRead);
    EXPECT_EQ(in.GetLength(), bytes.size());
    CSerializer s(&in);
    EXPECT_EQ(s.ReadByte(), -2);
    EXPECT_EQ(s.ReadInt16(), 0x1234);
    EXPECT_EQ(s.ReadInt32(), -5);
    EXPECT_EQ(s.ReadFloat(), 1.5f);
    CVector2 v2;
    CVector3 v3;
    CVector4 v4;
    EXPECT_EQ(s.ReadVector2(v2), CVector2(1, 2));
    EXPECT_EQ(s.ReadVector3(v3), CVector3(3, 4, 5));
    EXPECT_EQ(s.ReadVector4(v4), CVector4(6, 7, 8, 9));
    // Reading exactly up to the end doesn't count as hitting it; that takes one more read.
    EXPECT_FALSE(in.HitEnd());
    // Past the end: zeros, and the stream notices.
    EXPECT_EQ(s.ReadInt32(), 0);
    EXPECT_TRUE(in.HitEnd());
}

TEST(Serializer, ReadLineStoresTheDelimiterAndStopsAtMaxOrTheEnd)
{
    TempDir dir;
    const std::string text = "ab\r\ncd\nabc\nxy";
    WriteFileBytes(dir.File("l.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    CFileStream in(dir.File("l.txt").c_str(), CFileStream::ModeRead);
    CSerializer s(&in);
    char buffer[100];
    // The count covers "ab" and the CR but not the LF, which is stored as a fourth character and
    // needs room in the buffer.
    EXPECT_EQ(s.ReadLine(buffer, 100, '\n'), 3u);
    EXPECT_EQ(std::string(buffer, 4), "ab\r\n");
    EXPECT_EQ(s.ReadLine(nullptr, 100, '\n'), 2u); // skipped
    EXPECT_EQ(s.ReadLine(buffer, 2, '\n'), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(s.ReadByte(), 'c'); // the position stayed at "c"
    EXPECT_EQ(s.ReadLine(buffer, 100, '\n'), 0u); // a lone LF
    EXPECT_EQ(s.ReadLine(buffer, 100, '\n'), 2u); // the file ends before a delimiter
    EXPECT_EQ(std::string(buffer, 2), "xy");
    // 0 also stands for an empty line, so the count alone can't tell a caller that the file is
    // over.
    EXPECT_EQ(s.ReadLine(buffer, 100, '\n'), 0u); // and keeps ending
}

TEST(FileStream, WritesInBlocksOf128)
{
    TempDir dir;
    const std::string path = dir.File("w.bin");
    std::vector<uint8_t> data(300);
    // With a factor of 7, bytes 128 places apart differ, so a repeated or swapped block would
    // show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    {
        CFileStream out(path.c_str(), CFileStream::ModeWrite);
        out.Write(data.data(), 300);
        out.pubsync(); // whatever the stream handed over is now in the file
        EXPECT_EQ(ReadFileBytes(path).size(), 256u); // two blocks; 44 bytes wait in the buffer
        out.FlushWriteBuffer();
        EXPECT_TRUE(out.Close());
    }
    EXPECT_EQ(ReadFileBytes(path), data);

    // Without the flush the buffered bytes are lost, as callers are told.
    {
        CFileStream out(path.c_str(), CFileStream::ModeWrite);
        const uint8_t few[3] = { 1, 2, 3 };
        // Opening for writing has already emptied the file, and three bytes don't fill a block, so
        // nothing is handed over.
        out.Write(few, 3);
    }
    EXPECT_TRUE(ReadFileBytes(path).empty());
}

TEST(FileStream, ModesAndFailures)
{
    TempDir dir;
    const std::string path = dir.File("e.bin");
    WriteFileBytes(path, { 1, 2, 3, 4 });
    {
        CFileStream out(path.c_str(), CFileStream::ModeWrite);
        EXPECT_EQ(out.GetLength(), 0u);
    }
    EXPECT_TRUE(ReadFileBytes(path).empty()); // emptied
    EXPECT_EQ(ThrownText([&] { CFileStream s(dir.File("missing.bin").c_str(), CFileStream::ModeRead); }), u"File problem");
    // Linux lets a folder be opened for reading and fails at the first read, so the constructor
    // has to refuse it.
    EXPECT_EQ(ThrownText([&] { CFileStream s(dir.Path().string().c_str(), CFileStream::ModeRead); }), u"File problem");
    EXPECT_EQ(ThrownText([&] { CFileStream s(dir.File("no/such/folder.bin").c_str(), CFileStream::ModeWrite); }),
              u"File problem");
}

TEST(Serializer, DamagedStringLengthsThrowFileProblem)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Five groups carry 35 bits, more than a 32-bit length can hold. A fifth group of 0x0F gives
    // exactly 0xFFFFFFFF, and 0x10 gives 2^32. In the fifth case 5 units need 10 bytes and only 4
    // follow.
    const std::vector<Case> cases = {
        { "length 0xFFFFFFFF", { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F } },
        { "six groups", { 0x80, 0x80, 0x80, 0x80, 0x80, 0x01 } },
        { "length 2^32, which would wrap to 0", { 0x80, 0x80, 0x80, 0x80, 0x10 } },
        { "length 2^35 - 1", { 0xFF, 0xFF, 0xFF, 0xFF, 0x7F } },
        { "longer than the file", { 0x05, 'a', 0, 'b', 0 } },
        { "cut inside the length", { 0x80 } },
        { "empty file", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("d.bin"), c.bytes);
        CFileStream in(dir.File("d.bin").c_str(), CFileStream::ModeRead);
        CSerializer s(&in);
        // The delete[] runs only if no exception comes, so an unexpected success doesn't leak.
        EXPECT_EQ(ThrownText([&] { delete[] s.ReadWideString(); }), u"File problem");
    }
}

// A record made of every kind of value, read back from every truncation of its file: each read either
// gives the written values or the stream reports the end, or the read throws "File problem". Nothing else.
TEST(Serializer, TruncationSweep)
{
    TempDir dir;
    const std::string full = dir.File("full.bin");
    // 150 units need a length of two bytes, so one of the cuts falls between them.
    const std::u16string name = Units(150);
    const auto bytes = WrittenBytes(full, [&](CSerializer& s) {
        s.WriteInt32(3);
        s.WriteWideString(u"level");
        s.WriteVector4({ 1, 2, 3, 4 });
        s.WriteInt16(7);
        s.WriteWideString(name.c_str());
        s.WriteByte(1);
    });
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string path = dir.File("cut.bin");
        WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        CFileStream in(path.c_str(), CFileStream::ModeRead);
        CSerializer s(&in);
        try {
            const int32_t count = s.ReadInt32();
            // Owned at once, so the first string is freed when the second one throws.
            std::unique_ptr<char16_t[]> first(s.ReadWideString());
            CVector4 box;
            s.ReadVector4(box);
            const int16_t small = s.ReadInt16();
            std::unique_ptr<char16_t[]> second(s.ReadWideString());
            const int8_t last = s.ReadByte();
            if (cut == bytes.size()) {
                EXPECT_FALSE(in.HitEnd());
                EXPECT_EQ(count, 3);
                EXPECT_EQ(std::u16string(first.get()), u"level");
                EXPECT_EQ(box, CVector4(1, 2, 3, 4));
                EXPECT_EQ(small, 7);
                EXPECT_EQ(std::u16string(second.get()), name);
                EXPECT_EQ(last, 1);
            } else {
                // A cut at 335 of the 336 bytes ends up here: both strings are whole and only the
                // last byte is missing. ReadByte doesn't throw for that, so HitEnd is the only
                // sign.
                EXPECT_TRUE(in.HitEnd());
            }
        } catch (const std::u16string& text) {
            EXPECT_LT(cut, bytes.size());
            EXPECT_EQ(text, u"File problem");
        }
    }
}
