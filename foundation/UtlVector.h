// The growable array used for every list: contiguous, ordered, checked. Elements are plain values
// moved and copied as raw bytes; no element destructor ever runs (owners of pointer lists use DeleteAll).
#pragma once
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/MathTypes.h"
#include "foundation/UtlMemory.h"

// The first m_Count elements of the block are in use; the rest is raw room. Insertions go through
// GrowBy, which applies the growth policy, and OpenGap, which shifts the tail; removals go through
// CloseGap. A call that grows the block may move it, so pointers, references and iterators into
// the vector do not outlive it.
template <class T>
class UtlVector : public UtlMemory<T> {
    using Memory = UtlMemory<T>;

public:
    // Cannot clash with a real index: the count is at most 0xFFFFFFFF, so the last index is at
    // most 0xFFFFFFFE.
    static constexpr uint32_t InvalidIndex = 0xFFFFFFFFu;

    // initialCount only reserves room; the vector still starts empty.
    UtlVector(uint32_t initialCount = 0, uint32_t growSize = 0)
        : Memory(initialCount, growSize)
        , m_Count(0)
    {
    }

    // A copy takes over the source's grow size and elements.
    UtlVector(const UtlVector& other)
        : Memory(0, other.GetGrowSize())
        , m_Count(0)
    {
        AppendVector(other);
    }

    UtlVector& operator=(const UtlVector& other)
    {
        // CopyTo clears its destination first, so assigning a vector to itself would empty it
        // without this test.
        if (this != &other)
            other.CopyTo(*this);
        return *this;
    }

    uint32_t Count() const { return m_Count; }
    using Memory::Base;
    bool IsValidIndex(uint32_t i) const { return i < Count(); }
    uint32_t GetGrowStep() const { return this->GetGrowSize(); }
    void SetGrowStep(uint32_t growSize) { this->SetGrowSize(growSize); }

    T& At(uint32_t i)
    {
        TARVIK_ASSERT(IsValidIndex(i));
        return Base()[i];
    }
    const T& At(uint32_t i) const
    {
        TARVIK_ASSERT(IsValidIndex(i));
        return Base()[i];
    }
    T& operator[](uint32_t i) { return At(i); }
    const T& operator[](uint32_t i) const { return At(i); }
    // On an empty vector the index wraps to 0xFFFFFFFF and fails the check in At.
    T& Last() { return At(Count() - 1); }
    const T& Last() const { return At(Count() - 1); }

    T* begin() { return Base(); }
    T* end() { return Base() + m_Count; }
    const T* begin() const { return Base(); }
    const T* end() const { return Base() + m_Count; }

    void Reserve(uint32_t num) { this->EnsureCapacity(num); }

    // Elements gained by growing are not constructed or zeroed: the caller must write them before
    // reading them. Shrinking keeps the block.
    void Resize(uint32_t num)
    {
        if (num > this->NumAllocated())
            this->Grow(num - this->NumAllocated());
        m_Count = num;
    }
    void ResizeToCount() { Resize(Count()); }

    // The block stays allocated for reuse.
    void Clear() { m_Count = 0; }
    // The vector stays usable: the next growth starts from a null block, which realloc treats as a
    // new allocation.
    void Free()
    {
        Clear();
        this->Purge();
    }

    // Deletes every non-null element (pointer lists only), then empties the list.
    void DeleteAll()
    {
        static_assert(std::is_pointer_v<T>, "DeleteAll is for lists of owned pointers");
        // A pointer must not be in the list twice, or it would be deleted twice.
        for (uint32_t i = 0; i < m_Count; ++i)
            delete Base()[i];
        Clear();
    }

    uint32_t InsertAt(uint32_t elem, const T& value)
    {
        TARVIK_ASSERT((elem == Count()) || IsValidIndex(elem));
        // The value may live inside this vector; copy it before the block can move.
        alignas(T) unsigned char copy[sizeof(T)];
        std::memcpy(copy, static_cast<const void*>(&value), sizeof(T));
        // GrowBy comes before OpenGap, whose Reserve alone would fit the block exactly and so
        // reallocate on every insertion.
        GrowBy(1);
        OpenGap(elem, 1);
        std::memcpy(static_cast<void*>(Base() + elem), copy, sizeof(T));
        return elem;
    }
    uint32_t Append(const T& value) { return InsertAt(Count(), value); }
    uint32_t Prepend(const T& value) { return InsertAt(0, value); }

    uint32_t InsertDefaultAt(uint32_t elem)
    {
        TARVIK_ASSERT((elem == Count()) || IsValidIndex(elem));
        GrowBy(1);
        OpenGap(elem, 1);
        // The gap still holds old bytes, so the element is constructed in place.
        new (static_cast<void*>(Base() + elem)) T();
        return elem;
    }
    uint32_t AppendDefault() { return InsertDefaultAt(Count()); }

    // Without a source the new elements stay zero bytes. A source must lie outside this vector,
    // because GrowBy can move the block before it is read.
    uint32_t InsertCountAt(uint32_t elem, uint32_t num, const T* pToCopy)
    {
        if (num == 0)
            return elem;
        TARVIK_ASSERT((elem == Count()) || IsValidIndex(elem));
        GrowBy(num);
        OpenGap(elem, num);
        std::memset(static_cast<void*>(Base() + elem), 0, size_t(num) * sizeof(T));
        if (pToCopy)
            std::memcpy(static_cast<void*>(Base() + elem), static_cast<const void*>(pToCopy), size_t(num) * sizeof(T));
        return elem;
    }

    uint32_t AppendCount(uint32_t num, const T* pToCopy)
    {
        TARVIK_ASSERT(!pToCopy || (pToCopy + num < Base()) || (pToCopy > (Base() + Count()) ));
        return InsertCountAt(Count(), num, pToCopy);
    }

    void AppendVector(const UtlVector& other)
    {
        // The count is taken first and other.Base() is read after Reserve, so a vector can be
        // appended to itself. Room is made to the exact size, not by the grow step.
        const uint32_t n = other.Count();
        if (uint64_t(Count()) + n > 0xFFFFFFFFu)
            ThrowOutOfMemory();
        Reserve(Count() + n);
        if (n)
            std::memcpy(static_cast<void*>(Base() + Count()), static_cast<const void*>(other.Base()), size_t(n) * sizeof(T));
        m_Count += n;
    }

    void CopyTo(UtlVector& dest) const
    {
        dest.Clear();
        // The destination's own grow step is replaced, also on assignment.
        dest.SetGrowStep(this->GetGrowSize());
        dest.AppendVector(*this);
    }

    void RemoveAt(uint32_t elem) { CloseGap(elem, 1); }

    void RemoveCountAt(uint32_t elem, uint32_t num)
    {
        TARVIK_ASSERT(IsValidIndex(elem));
        // Written so that the sum cannot wrap.
        TARVIK_CHECK_TEXT(num <= Count() - elem, "elem + num <= Count()");
        CloseGap(elem, num);
    }

    // Linear search; of several equal elements the first is found.
    uint32_t IndexOf(const T& value) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (Base()[i] == value)
                return i;
        return InvalidIndex;
    }

    // Removes the first match and leaves later duplicates; an absent value changes nothing.
    void RemoveValue(const T& value)
    {
        const uint32_t i = IndexOf(value);
        if (i != InvalidIndex)
            RemoveAt(i);
    }

    // For lists whose elements begin with a CVector2 position (the shape points): the first element whose
    // position equals `point` exactly.
    uint32_t IndexOfPosition(const CVector2& point) const
    {
        static_assert(sizeof(T) >= sizeof(CVector2));
        for (uint32_t i = 0; i < m_Count; ++i) {
            CVector2 position;
            // Copying the bytes out reads the position without treating T as a CVector2. The
            // assertion checks the size alone; that the position comes first is up to the caller.
            std::memcpy(&position, static_cast<const void*>(Base() + i), sizeof(CVector2));
            if (position == point)
                return i;
        }
        return InvalidIndex;
    }

    // The pointer must point at an element of this block, as its distance from the base becomes
    // the index.
    void RemoveByAddress(const T* element) { RemoveAt(uint32_t(element - Base())); }

protected:
    void GrowBy(uint32_t num)
    {
        if (uint64_t(Count()) + num > 0xFFFFFFFFu)
            ThrowOutOfMemory();
        // Grow takes the number missing, not the total: 4 used of 4 with 1 more asks for 1, and
        // doubling makes the block 8.
        if (Count() + num > this->NumAllocated())
            this->Grow(Count() + num - this->NumAllocated());
    }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
    // With 5 elements, opening 2 at index 1 moves elements 1 to 4 up to 3 to 6 and makes the count
    // 7. At the end nothing moves. The gap's bytes are left for the caller to fill.
    void OpenGap(uint32_t elem, uint32_t num)
    {
        const uint32_t NumToMove = Count() - elem;
        Reserve(Count() + num);
        TARVIK_ASSERT(IsValidIndex(elem) || (m_Count == 0) || ( num == 0 ) || (NumToMove <= 0));
        if (NumToMove && num)
            std::memmove(static_cast<void*>(Base() + elem + num), static_cast<const void*>(Base() + elem),
                         size_t(NumToMove) * sizeof(T));
        m_Count += num;
    }
#pragma GCC diagnostic pop

    // With 5 elements, closing 2 at index 1 moves elements 3 and 4 down to 1 and 2 and makes the
    // count 3. Order is kept and the block does not shrink.
    void CloseGap(uint32_t elem, uint32_t num)
    {
        TARVIK_ASSERT(IsValidIndex(elem) || (m_Count == 0) || ( num == 0 ));
        const uint32_t NumToMove = Count() - elem - num;
        if (NumToMove && num)
            std::memmove(static_cast<void*>(&At(elem)), static_cast<const void*>(Base() + elem + num),
                         size_t(NumToMove) * sizeof(T));
        m_Count -= num;
    }

    uint32_t m_Count;
};
