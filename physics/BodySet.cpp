/*
 * Finds a body by linear probing from its hash, treating slots of another generation as empty, so
 * Clear need not touch the table until the counter wraps.
 */
#include "physics/BodySet.h"

uint32_t CBodySet::SlotOf(const CBody* body) const
{
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(body)) >> 4) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32) & uint32_t(m_Slots.size() - 1);
}

bool CBodySet::Insert(const CBody* body)
{
    // At least half the slots stay free, so probing ends; the 33rd body doubles 64 slots to 128.
    if (2 * (m_Count + 1) > m_Slots.size())
        Grow();
    const uint32_t mask = uint32_t(m_Slots.size() - 1);
    for (uint32_t i = SlotOf(body);; i = (i + 1) & mask) {
        Slot& slot = m_Slots[i];
        if (slot.generation != m_Generation) {
            slot.body = body;
            slot.generation = m_Generation;
            ++m_Count;
            return true;
        }
        if (slot.body == body)
            return false;
    }
}

void CBodySet::Clear()
{
    m_Count = 0;
    // On a wrap, old stamps could match a reused generation, so they are zeroed.
    if (++m_Generation == 0) {
        for (Slot& slot : m_Slots)
            slot.generation = 0;
        m_Generation = 1;
    }
}

void CBodySet::Grow()
{
    std::vector<Slot> old;
    old.swap(m_Slots);
    m_Slots.resize(old.empty() ? 64 : old.size() * 2);
    const uint32_t generation = m_Generation;
    // Insert counts the survivors again.
    m_Count = 0;
    for (const Slot& slot : old)
        if (slot.generation == generation)
            Insert(slot.body);
}
