/*
 * Reads an archive's table of names, offsets and sizes into memory once, then copies single
 * entries out on request. Open reads the four-byte head and passes the file on, still positioned
 * at the table, to the constructor. From then on the base class owns the file, and Lookup seeks in
 * it for each entry. Unreadable input is thrown as text, while an unknown name just leaves the
 * record released.
 */
#include "foundation/FileArchive.h"

#include <cstring>
#include <memory>

#include "foundation/Assert.h"
#include "foundation/Strings.h"
#include "host/core/Files.h"

namespace {

WideString ArchiveText(const char* what, const char* path)
{
    return NarrowToWString(what) + u"\"" + NarrowToWString(path) + u"\"";
}

// A short read counts as failure; zero bytes always succeed, which lets empty names and entries
// through.
bool ReadExactly(FILE* file, void* buffer, size_t n) { return n == 0 || std::fread(buffer, 1, n, file) == n; }

// Lowest byte first, whatever the machine's byte order: 34 12 followed by six zeros gives 0x1234.
uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

CFileArchiveBase::~CFileArchiveBase()
{
    if (m_File)
        std::fclose(m_File);
}

CFileArchive* CFileArchive::Open(const char* path)
{
    FILE* file = host::OpenFile(path, "rb");
    if (!file)
        throw ArchiveText("CFileArchive could not find file ", path);
    // Stays 0 if the size cannot be found, and the constructor then refuses any archive with
    // entries.
    uint64_t length = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        length = end > 0 ? uint64_t(end) : 0;
    }
    std::fseek(file, 0, SEEK_SET);
    uint8_t head[4] = {};
    if (!ReadExactly(file, head, 4)) {
        // No archive object owns the file yet, so it is closed by hand.
        std::fclose(file);
        throw ArchiveText("CFileArchive could not read file ", path);
    }
    // Low byte first: 05 01 gives 261 entries.
    const uint16_t count = uint16_t(head[2] | (head[3] << 8));
    return new CFileArchive(file, path, count, length);
}

CFileArchive::CFileArchive(FILE* file, const char* path, uint16_t count, uint64_t fileLength)
    : CFileArchiveBase(file)
    , m_Path(path)
    , m_FileLength(fileLength)
{
    // Every entry takes at least 17 bytes of table, so the count must fit in what the file holds.
    if (uint64_t(count) * 17 > (fileLength > 4 ? fileLength - 4 : 0))
        ThrowDamaged();
    m_Entries = new Entry[count];
    try {
        // The count rises only after an entry is complete, so FreeTable never touches an unset
        // name.
        for (; m_EntryCount < count; ++m_EntryCount) {
            Entry& e = m_Entries[m_EntryCount];
            uint8_t length = 0;
            if (!ReadExactly(m_File, &length, 1))
                ThrowDamaged();
            // A length of 255 gives 256 bytes, as the sum is an int. The unique_ptr frees the name
            // if a read below fails.
            std::unique_ptr<char[]> name(new char[length + 1]);
            uint8_t numbers[16];
            if (!ReadExactly(m_File, name.get(), length) || !ReadExactly(m_File, numbers, 16))
                ThrowDamaged();
            name[length] = 0;
            e.m_Name = name.release();
            e.m_Offset = ReadU64(numbers);
            e.m_Size = ReadU64(numbers + 8);
        }
    } catch (...) {
        // The destructor does not run for a half-built archive: free the table here (the base closes the file).
        FreeTable();
        throw;
    }
}

void CFileArchive::FreeTable()
{
    for (uint16_t i = 0; i < m_EntryCount; ++i)
        delete[] m_Entries[i].m_Name;
    delete[] m_Entries;
    m_Entries = nullptr;
    m_EntryCount = 0;
}

CFileArchive::~CFileArchive() { FreeTable(); }

void CFileArchive::ThrowDamaged() const
{
    throw ArchiveText("CFileArchive could not read file ", m_Path.c_str());
}

// With duplicate names the first entry wins. The record is emptied before any check, so old data
// never survives a failed lookup.
void CFileArchive::Lookup(const char* name, FileData& record)
{
    const Entry* found = nullptr;
    for (uint16_t i = 0; i < m_EntryCount && !found; ++i)
        if (StringEqual(m_Entries[i].m_Name, name))
            found = &m_Entries[i];
    record.Release();
    if (!found)
        return;
    // Only the low 32 bits are used; the offset is a signed 32-bit file position.
    const uint64_t offset = found->m_Offset & 0xFFFFFFFFu;
    const uint64_t size = found->m_Size & 0xFFFFFFFFu;
    // The sum is 64-bit and cannot wrap: offset 100 with size 50 needs a file of at least 150
    // bytes.
    if (offset >= 0x80000000u || offset + size > m_FileLength)
        ThrowDamaged();
    // Held here until the read succeeds, so a failure frees it and the record stays empty.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(size)]);
    if (std::fseek(m_File, long(offset), SEEK_SET) != 0 || !ReadExactly(m_File, data.get(), size_t(size)))
        ThrowDamaged();
    record.m_SizeLow = uint32_t(found->m_Size);
    record.m_SizeHigh = uint32_t(found->m_Size >> 32);
    record.m_Data = data.release();
}
