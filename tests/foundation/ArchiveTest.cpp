/*
 * Builds archives byte by byte in memory, writes them to a temporary folder and checks what
 * CFileArchive makes of them. BuildArchive lays out the bytes, Open takes a path and accepts or
 * refuses the table, Lookup fills the caller's FileData, and Contents turns that record into a
 * string to compare. Failures arrive as thrown UTF-16 strings, so the damage tests compare message
 * text. The layout is written out here independently of the class, so a change of format has to be
 * made in BuildArchive too.
 */
#include <memory>

#include "foundation/FileArchive.h"
#include "TestSupport.h"

using testsupport::TempDir;
using testsupport::ThrownText;
using testsupport::WriteFileBytes;

namespace {

struct ArchiveEntry {
    std::string name;
    std::string data;
};

// Least significant byte first: 0x0102 becomes 02 01 and six zeros.
void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Table first, then each entry's bytes in order.
std::vector<uint8_t> BuildArchive(const std::vector<ArchiveEntry>& entries)
{
    // Offsets count from the start of the file, so the whole table is measured before any entry is
    // written: 4 header bytes, then a length byte, the name and two 8-byte numbers per entry. A
    // single entry named "x" makes 4 + 1 + 1 + 16 = 22, and its data begins at byte 22.
    size_t tableSize = 4;
    for (const auto& e : entries)
        tableSize += 1 + e.name.size() + 16;
    std::vector<uint8_t> out = { 0xAB, 0xCD, uint8_t(entries.size()), uint8_t(entries.size() >> 8) };
    uint64_t offset = tableSize;
    for (const auto& e : entries) {
        // The length has one byte, so names passed in must stay within 255 characters.
        out.push_back(uint8_t(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        PutU64(out, offset);
        PutU64(out, e.data.size());
        offset += e.data.size();
    }
    for (const auto& e : entries)
        out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

std::string Contents(const FileData& record) { return std::string(reinterpret_cast<const char*>(record.m_Data), record.m_SizeLow); }

} // namespace

TEST(FileArchive, LookupsByExactName)
{
    TempDir dir;
    const std::string path = dir.File("a.arch");
    WriteFileBytes(path, BuildArchive({ { "Shader.comp", "SHADER" }, { "pic.jpg", "JPEG!" }, { "Shader.comp", "second" },
                                        { "empty", "" } }));
    std::unique_ptr<CFileArchiveBase> archive(CFileArchive::Open(path.c_str()));
    FileData record;
    archive->Lookup("Shader.comp", record);
    EXPECT_EQ(Contents(record), "SHADER"); // the first of two equal names
    EXPECT_EQ(record.m_SizeHigh, 0u);
    archive->Lookup("pic.jpg", record); // replaces the data
    EXPECT_EQ(Contents(record), "JPEG!");
    archive->Lookup("empty", record);
    EXPECT_EQ(record.m_SizeLow, 0u);
    EXPECT_NE(record.m_Data, nullptr); // a block of no bytes
    // The record still holds the empty entry's block, so the null below shows that a miss clears
    // the old data as well as the size.
    archive->Lookup("shader.comp", record); // case-sensitive
    EXPECT_EQ(record.m_SizeLow, 0u);
    EXPECT_EQ(record.m_Data, nullptr);
}

TEST(FileArchive, EmptyTable)
{
    TempDir dir;
    WriteFileBytes(dir.File("e.arch"), BuildArchive({}));
    std::unique_ptr<CFileArchive> archive(CFileArchive::Open(dir.File("e.arch").c_str()));
    EXPECT_EQ(archive->EntryCount(), 0);
    FileData record;
    archive->Lookup("anything", record);
    EXPECT_EQ(record.m_Data, nullptr);
}

TEST(FileArchive, MissingFileNamesThePathAsPassed)
{
    TempDir dir;
    const std::string path = dir.File("data") + "\\Opening.arch";
    const std::u16string text = ThrownText([&] { CFileArchive::Open(path.c_str()); });
    std::u16string expected = u"CFileArchive could not find file \"";
    for (char c : path)
        expected += char16_t(c);
    expected += u"\"";
    EXPECT_EQ(text, expected);
}

TEST(FileArchive, BackslashPathsAndCaseInsensitiveFallbackOpen)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Data");
    WriteFileBytes((dir.Path() / "Data" / "opening.ARCH").string(), BuildArchive({ { "x", "1" } }));
    std::unique_ptr<CFileArchive> archive(CFileArchive::Open((dir.Path().string() + "\\data\\Opening.arch").c_str()));
    EXPECT_EQ(archive->EntryCount(), 1);
}

// Every cut of a valid archive either opens (and every lookup gives the right bytes or a clear message),
// or throws the clear message; never more.
TEST(FileArchive, TruncationSweepAndDamagedTables)
{
    TempDir dir;
    const auto bytes = BuildArchive({ { "one", "first entry" }, { "two", "the second entry" } });
    const std::string path = dir.File("cut.arch");
    std::u16string damaged = u"CFileArchive could not read file \"";
    for (char c : path)
        damaged += char16_t(c);
    damaged += u"\"";
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        try {
            std::unique_ptr<CFileArchive> archive(CFileArchive::Open(path.c_str()));
            for (const char* name : { "one", "two" }) {
                FileData record;
                // The file is 71 bytes: 44 of table, 11 for "one" and 16 for "two". A cut at 55
                // leaves the first entry whole and the second without data, so each name has its
                // own try and a failure of one doesn't skip the other.
                try {
                    archive->Lookup(name, record);
                    EXPECT_EQ(Contents(record), name == std::string("one") ? "first entry" : "the second entry");
                } catch (const std::u16string& text) {
                    EXPECT_EQ(text, damaged);
                }
            }
        } catch (const std::u16string& text) {
            EXPECT_EQ(text, damaged);
        }
    }

    // A huge count, an entry beyond the end, an offset past 2 GiB.
    auto withCount = bytes;
    withCount[2] = 0xFF;
    withCount[3] = 0xFF;
    WriteFileBytes(path, withCount);
    // The table claims 65535 entries and holds two, so Open itself has to fail. The delete frees
    // the archive if it opens after all.
    EXPECT_EQ(ThrownText([&] { delete CFileArchive::Open(path.c_str()); }), damaged);

    for (uint64_t offset : { uint64_t(1000), uint64_t(0x80000000u), uint64_t(0xFFFFFFFFu) }) {
        auto far = BuildArchive({ { "x", "abc" } });
        // The offset field begins at byte 6, after the header, the length byte and the one-letter
        // name.
        for (int i = 0; i < 8; ++i)
            far[4 + 1 + 1 + i] = uint8_t(offset >> (8 * i));
        WriteFileBytes(path, far);
        // Open has to succeed here: a bad offset is reported by the Lookup that uses it, not while
        // the table is read.
        std::unique_ptr<CFileArchive> archive(CFileArchive::Open(path.c_str()));
        FileData record;
        EXPECT_EQ(ThrownText([&] { archive->Lookup("x", record); }), damaged);
        EXPECT_EQ(record.m_Data, nullptr);
    }
}
