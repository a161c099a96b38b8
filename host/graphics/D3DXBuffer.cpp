// ID3DXBuffer: a reference-counted block of bytes (compiled code, compiler messages).
#include <new>
#include <vector>

#include "host/graphics/D3DX9.h"

namespace host {
namespace {

// Holds a zero-filled byte block behind the reference-counted buffer interface; D3DXCreateBuffer
// makes one and hands it to the caller, who reads and writes it through GetBufferPointer.
class Buffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) : m_Bytes(size, 0) {}
    void* GetBufferPointer() override { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_Bytes.size()); }

private:
    std::vector<uint8_t> m_Bytes;
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // A failed allocation becomes a result code, and the caller's pointer stays null.
    try {
        *buffer = new Buffer(numBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

} // namespace host
