/*
 * Wraps std::filebuf so that a write stream gathers small writes in a 128-byte block, while reads
 * go straight through. The constructor either leaves an open file or throws. Bytes travel from
 * Write to the block, then through FlushWriteBuffer to the standard buffer, and Close syncs that
 * to the file. Neither Close nor the destructor hands over a partly filled block, so a writer must
 * call FlushWriteBuffer before them.
 */
#include "foundation/FileStream.h"

#include <cstring>

#include "foundation/Paths.h"
#include "host/core/Files.h"

namespace {

CFileStream::Fault g_Fault = CFileStream::Fault::None;
uint32_t g_FaultSkip = 0;

// True when a fault of this kind was asked for and is due now.
bool FaultDue(CFileStream::Fault kind)
{
    if (g_Fault != kind)
        return false;
    // Only hand-overs of the requested kind count down: with Write and skip 2, two blocks pass and
    // the third fails.
    if (g_FaultSkip > 0) {
        --g_FaultSkip;
        return false;
    }
    // Clearing the request makes the fault happen once.
    g_Fault = CFileStream::Fault::None;
    return true;
}

} // namespace

void CFileStream::FailForTesting(Fault fault, uint32_t skip)
{
    g_Fault = fault;
    g_FaultSkip = skip;
}

CFileStream::CFileStream(const char* path, int mode)
{
    const bool write = mode == ModeWrite;
    const auto resolved = host::ResolveFilePath(path ? path : "", write ? host::FileAccess::Write : host::FileAccess::Read);
    if ((mode != ModeRead && mode != ModeWrite) || !resolved
        || !open(*resolved, write ? (std::ios::out | std::ios::trunc | std::ios::binary) : (std::ios::in | std::ios::binary)))
        ThrowFileProblem();
    // A failed seek gives -1, which counts as length 0; a length beyond 32 bits is capped at
    // 0xFFFFFFFF.
    const auto end = pubseekoff(0, std::ios::end, std::ios::in | std::ios::out);
    m_Length = end > 0 ? uint32_t(uint64_t(end) > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint64_t(end)) : 0;
    pubseekpos(0);
    if (write) {
        m_WriteBuffer = new char[kWriteCapacity];
        m_WriteCapacity = kWriteCapacity;
        m_WriteFill = 0;
    }
}

CFileStream::~CFileStream()
{
    close();
    delete[] m_WriteBuffer;
}

uint32_t CFileStream::ReadBytes(void* buffer, uint32_t n)
{
    const std::streamsize got = n ? sgetn(static_cast<char*>(buffer), n) : 0;
    const uint32_t read = got > 0 ? uint32_t(got) : 0;
    m_Position += read;
    if (read < n)
        m_HitEnd = true;
    return read;
}

void CFileStream::Write(const void* bytes, uint32_t n)
{
    const char* src = static_cast<const char*>(bytes);
    // With 100 bytes held and 200 arriving, 28 complete the first block, 128 make the second and
    // 44 stay. A block filled exactly to 128 waits for the next call.
    while (m_WriteFill + n > m_WriteCapacity) {
        const uint32_t part = m_WriteCapacity - m_WriteFill;
        std::memcpy(m_WriteBuffer + m_WriteFill, src, part);
        src += part;
        n -= part;
        m_WriteFill = m_WriteCapacity;
        FlushWriteBuffer();
        // FlushWriteBuffer leaves the fill count alone, so it is reset here.
        m_WriteFill = 0;
    }
    if (n)
        std::memcpy(m_WriteBuffer + m_WriteFill, src, n);
    m_WriteFill += n;
}

void CFileStream::FlushWriteBuffer()
{
    if (!m_WriteBuffer || m_WriteFill == 0)
        return;
    if (FaultDue(Fault::Write) || sputn(m_WriteBuffer, m_WriteFill) != std::streamsize(m_WriteFill))
        m_WriteFailed = true;
}

bool CFileStream::Close()
{
    // Closing again just reports the remembered result.
    if (!is_open())
        return !m_WriteFailed;
    if (pubsync() != 0 || FaultDue(Fault::Flush))
        m_WriteFailed = true;
    if (!close() || FaultDue(Fault::Close))
        m_WriteFailed = true;
    return !m_WriteFailed;
}
