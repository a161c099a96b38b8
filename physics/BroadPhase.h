// Finds the pairs of bodies whose shapes the penetration test and the contact search must look at, sparing
// the pairs that their box test would turn away at once. It never changes which pairs are tested nor their
// order: a pair is left out only when the body's own test (Penetrates, Collide) would answer it from the
// boxes alone, and the pairs come out in the order of the world's loops (each dynamic body with the static
// bodies in list order, then with the dynamic bodies after it in list order).
//
// Static bodies keep a box tree; it is rebuilt whenever the static list changes or any static body's bounds
// are updated (UpdateBounds, the only writer of a body's box outside the tests of single bodies). Dynamic
// bodies are swept along x once per question. The pairs hold while the bodies stay where they were when they
// were found, as they do while the world walks the pairs: the hooks move no body.
#pragma once
#include <cstdint>
#include <vector>

#include "physics/Body.h"

// Counts the bounds updates of bodies that are not dynamic, so that the box tree of the static bodies knows
// when it is out of date.
void NoteStaticBoundsUpdate();

class CBroadPhase {
public:
    enum Question { kPenetration, kContacts };

    void StaticsChanged() { m_StaticsValid = false; }
    void DynamicsChanged() { m_OrderValid = false; }

    // Gathers the pairs for the given question from the bodies' present boxes.
    void Find(const UtlVector<CBody*>& statics, const UtlVector<CBody*>& dynamics, Question question);

    // After Find, for dynamic body i: whether every static body is to be tested (then the list is empty), the
    // static indices and the later dynamic indices, each ascending.
    bool AllStatics(uint32_t i) const { return m_AllStatics[i] != 0; }
    const uint32_t* Statics(uint32_t i, uint32_t& count) const
    {
        count = m_StaticBegin[i + 1] - m_StaticBegin[i];
        return m_StaticPairs.data() + m_StaticBegin[i];
    }
    const uint32_t* Dynamics(uint32_t i, uint32_t& count) const
    {
        count = m_DynamicBegin[i + 1] - m_DynamicBegin[i];
        return m_DynamicPairs.data() + m_DynamicBegin[i];
    }

private:
    struct Node {
        CVector4 box;    // union of the boxes below (left, top, right, bottom)
        uint32_t first;  // leaf: first entry in m_TreeItems; inner: index of the left child
        uint32_t count;  // leaf: number of entries; inner: 0 (the right child follows the left subtree)
        uint32_t right;  // inner: index of the right child
    };

    void BuildStatics(const UtlVector<CBody*>& statics);
    uint32_t BuildNode(uint32_t begin, uint32_t end);
    void QueryStatics(const CVector4& box, std::vector<uint32_t>& out) const;
    void FindStaticPairs(const UtlVector<CBody*>& statics, const UtlVector<CBody*>& dynamics, Question question);
    void FindDynamicPairs(const UtlVector<CBody*>& dynamics, Question question);

    // Static bodies.
    bool m_StaticsValid = false;
    uint64_t m_StaticVersion = 0;
    uint32_t m_StaticCount = 0;
    std::vector<CVector4> m_StaticBoxes;       // by static index, as the tree was built
    std::vector<uint32_t> m_WildStatics[2];    // per question: statics that the box test never spares
    std::vector<uint32_t> m_TreeItems;         // static indices in leaf order
    std::vector<Node> m_Nodes;

    // Dynamic bodies.
    bool m_OrderValid = false;
    std::vector<uint32_t> m_Order;             // dynamic indices by the left side of their boxes
    std::vector<uint32_t> m_Sweep, m_Rest, m_Wild;
    std::vector<uint64_t> m_PairScratch;

    // Results.
    std::vector<uint8_t> m_AllStatics;
    std::vector<uint32_t> m_StaticPairs, m_StaticBegin;
    std::vector<uint32_t> m_DynamicPairs, m_DynamicBegin;
    std::vector<uint32_t> m_Found;
};
