// The storage part of UtlVector: a block of raw elements that grows by a fixed step or by doubling.
// Elements are moved as raw bytes: element types must be safe to relocate bytewise.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "foundation/Assert.h"

template <class T>
class UtlMemory {
public:
    UtlMemory(uint32_t initialCount = 0, uint32_t growSize = 0)
        : m_pMemory(nullptr)
        , m_AllocationCount(0)
        , m_GrowSize(growSize)
    {
        // A block exists even for a count of 0.
        m_pMemory = static_cast<T*>(std::malloc(ByteSize(initialCount ? initialCount : 1)));
        if (!m_pMemory)
            ThrowOutOfMemory();
        m_AllocationCount = initialCount;
    }

    ~UtlMemory() { Purge(); }

    UtlMemory(const UtlMemory&) = delete;
    UtlMemory& operator=(const UtlMemory&) = delete;

    T* Base() { return m_pMemory; }
    const T* Base() const { return m_pMemory; }
    uint32_t NumAllocated() const { return m_AllocationCount; }
    uint32_t GetGrowSize() const { return m_GrowSize; }
    void SetGrowSize(uint32_t growSize) { m_GrowSize = growSize; }

    // Adds room for at least `num` more elements, in grow-size steps or by doubling from 1.
    void Grow(uint32_t num)
    {
        TARVIK_ASSERT(num > 0);
        const uint64_t target = uint64_t(m_AllocationCount) + num;
        uint64_t count = m_AllocationCount;
        if (m_GrowSize == 0) {
            if (count == 0)
                count = 1;
            while (count < target)
                count *= 2;
        } else if (count < target) {
            count += (target - count + m_GrowSize - 1) / m_GrowSize * m_GrowSize;
        }
        Reallocate(count);
    }

    // Makes the block hold exactly `num` elements when it holds fewer.
    void EnsureCapacity(uint32_t num)
    {
        if (m_AllocationCount < num)
            Reallocate(num);
    }

    // Frees the block.
    void Purge()
    {
        std::free(m_pMemory);
        m_pMemory = nullptr;
        m_AllocationCount = 0;
    }

protected:
    static size_t ByteSize(uint64_t count)
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T))
            ThrowOutOfMemory();
        return size_t(count) * sizeof(T);
    }

    // The old block stays intact when the new one cannot be had.
    void Reallocate(uint64_t count)
    {
        if (count > std::numeric_limits<uint32_t>::max())
            ThrowOutOfMemory();
        void* block = std::realloc(m_pMemory, ByteSize(count ? count : 1));
        if (!block)
            ThrowOutOfMemory();
        m_pMemory = static_cast<T*>(block);
        m_AllocationCount = uint32_t(count);
    }

    T* m_pMemory;
    uint32_t m_AllocationCount;
    uint32_t m_GrowSize;
};
