// Read-only archive: a table of names, offsets and sizes at the start of the file, entries' bytes at
// their offsets. Lookups copy an entry's bytes into a FileData record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct FileData {
    FileData() = default;
    ~FileData() { Release(); }
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    void Release()
    {
        delete[] m_Data;
        m_Data = nullptr;
        m_SizeLow = m_SizeHigh = 0;
    }

    uint32_t m_SizeLow = 0;
    uint32_t m_SizeHigh = 0;
    uint8_t* m_Data = nullptr;
};

class CFileArchiveBase {
public:
    virtual ~CFileArchiveBase();
    virtual void Lookup(const char* name, FileData& record) = 0;

protected:
    explicit CFileArchiveBase(FILE* file) : m_File(file) {}
    CFileArchiveBase(const CFileArchiveBase&) = delete;
    CFileArchiveBase& operator=(const CFileArchiveBase&) = delete;

    FILE* m_File;
};

class CFileArchive : public CFileArchiveBase {
public:
    // Opens the archive and reads its table. Throws "CFileArchive could not find file "<path>"" when the
    // file cannot be opened, and "CFileArchive could not read file "<path>"" when its table does not fit.
    static CFileArchive* Open(const char* path);
    ~CFileArchive() override;

    // The first entry named exactly `name` (case-sensitive); an empty record when there is none.
    // Throws "CFileArchive could not read file "<path>"" when the entry's bytes lie outside the file.
    void Lookup(const char* name, FileData& record) override;

    uint16_t EntryCount() const { return m_EntryCount; }

private:
    struct Entry {
        char* m_Name;
        uint64_t m_Offset;
        uint64_t m_Size;
    };

    CFileArchive(FILE* file, const char* path, uint16_t count, uint64_t fileLength);
    [[noreturn]] void ThrowDamaged() const;
    void FreeTable();

    uint16_t m_EntryCount = 0;
    Entry* m_Entries = nullptr;
    std::string m_Path;
    uint64_t m_FileLength = 0;
};
