// A byte file opened in binary mode: reads go straight to the file buffer, writes are gathered in
// 128-byte blocks and handed over by an explicit flush.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

class CFileStream : public std::filebuf {
public:
    enum Mode : int { ModeRead = 1, ModeWrite = 2 };
    static constexpr uint32_t kWriteCapacity = 128;

    // Throws "File problem" when the file cannot be opened.
    CFileStream(const char* path, int mode);
    CFileStream(const std::string& path, int mode) : CFileStream(path.c_str(), mode) {}
    ~CFileStream() override;

    uint32_t GetLength() const { return m_Length; }

    // Reads up to n bytes; fewer only at the end of the file. A short read marks the stream as ended.
    uint32_t ReadBytes(void* buffer, uint32_t n);

    void Write(const void* bytes, uint32_t n);
    void FlushWriteBuffer();

    // Bytes between the read position and the end of the file.
    uint64_t Remaining() const { return m_Length > m_Position ? m_Length - m_Position : 0; }
    uint64_t Position() const { return m_Position; }
    // Set once a read wanted more bytes than the file had left.
    bool HitEnd() const { return m_HitEnd; }

    // Writers that must know their data reached the file: true while every hand-over so far succeeded.
    bool WriteOk() const { return !m_WriteFailed; }
    // Hands the standard buffer's bytes to the file and closes it; false when anything failed.
    bool Close();

    // For tests of writers that must survive a failing disk: the next hand-over of that kind, after
    // `skip` successful ones, fails as the file system would have failed it. Write is a block handed
    // over by FlushWriteBuffer, Flush the standard buffer's sync in Close, Close the closing itself.
    enum class Fault : uint8_t { None, Write, Flush, Close };
    static void FailForTesting(Fault fault, uint32_t skip = 0);

private:
    uint32_t m_Length = 0;
    char* m_WriteBuffer = nullptr;
    uint32_t m_WriteCapacity = 0;
    uint32_t m_WriteFill = 0;
    uint64_t m_Position = 0;
    bool m_HitEnd = false;
    bool m_WriteFailed = false;
};
