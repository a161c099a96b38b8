// A set of body pointers that is emptied in constant time: an open-addressed table whose slots carry the
// generation in which they were filled.
#pragma once
#include <cstdint>
#include <vector>

class CBody;

class CBodySet {
public:
    // Adds the body; true when it was not in the set yet.
    bool Insert(const CBody* body);
    void Clear();

private:
    struct Slot {
        const CBody* body = nullptr;
        uint32_t generation = 0;
    };
    void Grow();
    uint32_t SlotOf(const CBody* body) const;

    std::vector<Slot> m_Slots;
    uint32_t m_Generation = 1;
    uint32_t m_Count = 0;
};
