// Vertices made anew every frame, collected in a ring of windows of one dynamic buffer and drawn one
// window at a time: the window ahead is locked with NOOVERWRITE, a wrap to the start discards.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Assert.h"
#include "render/Buffers.h"

struct ColoredVertex {
    float x, y, z;
    host::D3DCOLOR color; // 0xAARRGGBB
};

struct TexturedVertex {
    float x, y, z;
    float u, v;

    TexturedVertex() = default;
    TexturedVertex(float x_, float y_, float z_, float u_, float v_) : x(x_), y(y_), z(z_), u(u_), v(v_) {}
};

static_assert(sizeof(ColoredVertex) == 16 && sizeof(TexturedVertex) == 20);

template <class V>
class CDynamicVertexBuffer : public CVertexBuffer {
public:
    CDynamicVertexBuffer(host::D3DPRIMITIVETYPE type, uint32_t batchSize, uint32_t batchCount)
        : m_PrimitiveType(type)
        , m_BatchSize(batchSize)
        , m_BatchCount(batchCount)
    {
    }
    ~CDynamicVertexBuffer() override {}

    // Creates the buffer and locks its first window.
    void Init(host::IDirect3DDevice9* device)
    {
        m_Device = device;
        Create(device, m_BatchSize * m_BatchCount * uint32_t(sizeof(V)), host::D3DUSAGE_DYNAMIC | host::D3DUSAGE_WRITEONLY,
               0, host::D3DPOOL_DEFAULT);
        m_Written = 0;
        m_WindowStart = 0;
        LockWindow(0, host::D3DLOCK_DISCARD);
    }

    // Room for n vertices (at most the batch size) in the current window; draws the window first when
    // it has no room left.
    V* Reserve(uint32_t n)
    {
        if (m_Written + n > m_BatchSize)
            Flush();
        V* result = m_WritePointer + m_Written;
        m_Written += n;
        return result;
    }

    // Draws what the current window holds and moves on to the next window.
    void Flush()
    {
        const bool locked = m_Locked;
        if (m_Locked) {
            m_Buffer->Unlock();
            m_Locked = false;
        }
        uint32_t primitives = 0;
        switch (m_PrimitiveType) {
        case host::D3DPT_POINTLIST:
            primitives = m_Written;
            break;
        case host::D3DPT_LINELIST:
            primitives = m_Written / 2;
            break;
        case host::D3DPT_TRIANGLELIST:
            primitives = m_Written / 3;
            break;
        default:
            throw WideString(u"WIP");
        }
        // A window that could not be locked was written into scratch memory: nothing to draw.
        if (locked)
            m_Device->DrawPrimitive(m_PrimitiveType, m_WindowStart, primitives);
        m_WindowStart += m_Written;
        m_Written = 0;
        if (m_WindowStart + m_BatchSize > m_BatchSize * m_BatchCount) {
            m_WindowStart = 0;
            LockWindow(0, host::D3DLOCK_DISCARD);
        } else {
            LockWindow(m_WindowStart, host::D3DLOCK_NOOVERWRITE);
        }
    }

    host::D3DPRIMITIVETYPE GetPrimitiveType() const { return m_PrimitiveType; }
    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetBatchCount() const { return m_BatchCount; }
    uint32_t GetWritten() const { return m_Written; }
    uint32_t GetWindowStart() const { return m_WindowStart; }

private:
    void LockWindow(uint32_t firstVertex, host::DWORD flags)
    {
        void* data = nullptr;
        m_Locked = host::SUCCEEDED(m_Buffer->Lock(firstVertex * uint32_t(sizeof(V)), m_BatchSize * uint32_t(sizeof(V)), &data,
                                            flags))
            && data;
        if (m_Locked) {
            m_WritePointer = static_cast<V*>(data);
            return;
        }
        if (!m_Scratch)
            m_Scratch = std::make_unique<V[]>(m_BatchSize);
        m_WritePointer = m_Scratch.get();
    }

    // Borrowed from the device manager, not held: the device's last reference is the manager's, so
    // that its Release lets go of the device while the batches still exist (the buffer keeps what it
    // needs of the device itself).
    host::IDirect3DDevice9* m_Device = nullptr;
    host::D3DPRIMITIVETYPE m_PrimitiveType;
    uint32_t m_BatchSize;
    uint32_t m_BatchCount;
    uint32_t m_Written = 0;
    uint32_t m_WindowStart = 0;
    V* m_WritePointer = nullptr;
    bool m_Locked = false;
    std::unique_ptr<V[]> m_Scratch;
};
