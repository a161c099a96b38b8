#include "physics/BroadPhase.h"

#include <algorithm>
#include <cstddef>

namespace {
uint64_t g_StaticBoundsVersion = 0;

bool IsZeroBox(const CVector4& box) { return box.x == 0.0f && box.y == 0.0f && box.z == 0.0f && box.w == 0.0f; }

bool HasNaN(const CVector4& box) { return box.x != box.x || box.y != box.y || box.z != box.z || box.w != box.w; }

// CBody::BoxesOverlap of a body with box a and one with box b; the same either way round.
inline bool Overlap(const CVector4& a, const CVector4& b) { return b.x < a.z && b.z > a.x && b.y > a.w && b.w < a.y; }

// A body whose pairs the box test never spares: without a solid shape for the penetration test (both sides
// need one), with an all-zero box for the contact search.
bool IsWild(const CBody* body, CBroadPhase::Question question)
{
    return question == CBroadPhase::kPenetration ? !body->m_HasSolidShape : IsZeroBox(body->m_Box);
}

// Ascending and without repeats; the lists are short, mostly one or two entries.
void SortUnique(std::vector<uint32_t>& v)
{
    if (v.size() < 2)
        return;
    if (v.size() <= 16) {
        for (size_t i = 1; i < v.size(); ++i) {
            const uint32_t x = v[i];
            size_t j = i;
            for (; j > 0 && v[j - 1] > x; --j)
                v[j] = v[j - 1];
            v[j] = x;
        }
    } else {
        std::sort(v.begin(), v.end());
    }
    v.erase(std::unique(v.begin(), v.end()), v.end());
}
} // namespace

void NoteStaticBoundsUpdate() { ++g_StaticBoundsVersion; }

void CBroadPhase::Find(const UtlVector<CBody*>& statics, const UtlVector<CBody*>& dynamics, Question question)
{
    FindStaticPairs(statics, dynamics, question);
    FindDynamicPairs(dynamics, question);
}

void CBroadPhase::BuildStatics(const UtlVector<CBody*>& statics)
{
    const uint32_t n = statics.Count();
    m_StaticsValid = true;
    m_StaticVersion = g_StaticBoundsVersion;
    m_StaticCount = n;
    m_StaticBoxes.resize(n);
    m_WildStatics[kPenetration].clear();
    m_WildStatics[kContacts].clear();
    m_TreeItems.clear();
    for (uint32_t s = 0; s < n; ++s) {
        const CBody* body = statics[s];
        const CVector4 box = body->m_Box;
        m_StaticBoxes[s] = box;
        if (IsWild(body, kPenetration))
            m_WildStatics[kPenetration].push_back(s);
        if (IsWild(body, kContacts))
            m_WildStatics[kContacts].push_back(s);
        // A box with a NaN overlaps nothing.
        if (!HasNaN(box))
            m_TreeItems.push_back(s);
    }
    m_Nodes.clear();
    if (!m_TreeItems.empty())
        BuildNode(0, uint32_t(m_TreeItems.size()));
}

uint32_t CBroadPhase::BuildNode(uint32_t begin, uint32_t end)
{
    const uint32_t index = uint32_t(m_Nodes.size());
    m_Nodes.push_back({});
    // The union keeps the least left and bottom and the greatest right and top, so a box that overlaps one
    // below it overlaps the union as well.
    CVector4 u = m_StaticBoxes[m_TreeItems[begin]];
    float lowX = u.x + u.z, highX = lowX, lowY = u.y + u.w, highY = lowY;
    for (uint32_t k = begin + 1; k < end; ++k) {
        const CVector4& b = m_StaticBoxes[m_TreeItems[k]];
        u.x = std::min(u.x, b.x);
        u.y = std::max(u.y, b.y);
        u.z = std::max(u.z, b.z);
        u.w = std::min(u.w, b.w);
        lowX = std::min(lowX, b.x + b.z);
        highX = std::max(highX, b.x + b.z);
        lowY = std::min(lowY, b.y + b.w);
        highY = std::max(highY, b.y + b.w);
    }
    if (end - begin <= 4) {
        m_Nodes[index] = { u, begin, end - begin, 0 };
        return index;
    }
    // Halve the bodies along the axis on which their centres spread the most.
    const bool alongX = highX - lowX >= highY - lowY;
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(m_TreeItems.begin() + begin, m_TreeItems.begin() + mid, m_TreeItems.begin() + end,
                     [&](uint32_t a, uint32_t b) {
                         const CVector4& p = m_StaticBoxes[a];
                         const CVector4& q = m_StaticBoxes[b];
                         return alongX ? p.x + p.z < q.x + q.z : p.y + p.w < q.y + q.w;
                     });
    const uint32_t left = BuildNode(begin, mid);
    const uint32_t right = BuildNode(mid, end);
    m_Nodes[index] = { u, left, 0, right };
    return index;
}

void CBroadPhase::QueryStatics(const CVector4& box, std::vector<uint32_t>& out) const
{
    if (m_Nodes.empty())
        return;
    // Median splits keep the tree's depth near log2 of the body count, far below the stack's room.
    uint32_t stack[128];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const Node& node = m_Nodes[stack[--depth]];
        if (!Overlap(box, node.box))
            continue;
        if (node.count == 0) {
            stack[depth++] = node.right;
            stack[depth++] = node.first;
            continue;
        }
        for (uint32_t k = node.first; k < node.first + node.count; ++k) {
            const uint32_t s = m_TreeItems[k];
            if (Overlap(box, m_StaticBoxes[s]))
                out.push_back(s);
        }
    }
}

void CBroadPhase::FindStaticPairs(const UtlVector<CBody*>& statics, const UtlVector<CBody*>& dynamics,
                                  Question question)
{
    if (!m_StaticsValid || m_StaticVersion != g_StaticBoundsVersion || m_StaticCount != statics.Count())
        BuildStatics(statics);
    const uint32_t n = dynamics.Count();
    m_AllStatics.assign(n, 0);
    m_StaticBegin.resize(n + 1);
    m_StaticPairs.clear();
    const std::vector<uint32_t>& wild = m_WildStatics[question];
    for (uint32_t i = 0; i < n; ++i) {
        m_StaticBegin[i] = uint32_t(m_StaticPairs.size());
        const CBody* body = dynamics[i];
        if (IsWild(body, question)) {
            m_AllStatics[i] = 1;
            continue;
        }
        const size_t begin = m_StaticPairs.size();
        if (!HasNaN(body->m_Box))
            QueryStatics(body->m_Box, m_StaticPairs);
        m_StaticPairs.insert(m_StaticPairs.end(), wild.begin(), wild.end());
        if (m_StaticPairs.size() - begin > 1) {
            m_Found.assign(m_StaticPairs.begin() + std::ptrdiff_t(begin), m_StaticPairs.end());
            SortUnique(m_Found);
            m_StaticPairs.resize(begin);
            m_StaticPairs.insert(m_StaticPairs.end(), m_Found.begin(), m_Found.end());
        }
    }
    m_StaticBegin[n] = uint32_t(m_StaticPairs.size());
}

void CBroadPhase::FindDynamicPairs(const UtlVector<CBody*>& dynamics, Question question)
{
    const uint32_t n = dynamics.Count();
    if (n < 2) {
        m_DynamicBegin.assign(n + 1, 0);
        m_DynamicPairs.clear();
        return;
    }
    bool fullSort = false;
    if (!m_OrderValid || m_Order.size() != n) {
        m_Order.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            m_Order[i] = i;
        m_OrderValid = true;
        fullSort = true;
    }
    m_Sweep.clear();
    m_Rest.clear();
    m_Wild.clear();
    for (uint32_t index : m_Order) {
        const CBody* body = dynamics[index];
        if (IsWild(body, question)) {
            m_Wild.push_back(index);
            m_Rest.push_back(index);
        } else if (HasNaN(body->m_Box)) {
            m_Rest.push_back(index);
        } else {
            m_Sweep.push_back(index);
        }
    }
    auto left = [&](uint32_t index) { return dynamics[index]->m_Box.x; };
    if (fullSort) {
        std::sort(m_Sweep.begin(), m_Sweep.end(), [&](uint32_t a, uint32_t b) { return left(a) < left(b); });
    } else {
        // Nearly in order from the last time: an insertion sort.
        for (size_t i = 1; i < m_Sweep.size(); ++i) {
            const uint32_t x = m_Sweep[i];
            const float key = left(x);
            size_t j = i;
            for (; j > 0 && left(m_Sweep[j - 1]) > key; --j)
                m_Sweep[j] = m_Sweep[j - 1];
            m_Sweep[j] = x;
        }
    }
    m_Order.assign(m_Sweep.begin(), m_Sweep.end());
    m_Order.insert(m_Order.end(), m_Rest.begin(), m_Rest.end());

    // Pairs as (lower index << 32 | higher index).
    m_PairScratch.clear();
    for (size_t p = 0; p < m_Sweep.size(); ++p) {
        const uint32_t a = m_Sweep[p];
        const CVector4& boxA = dynamics[a]->m_Box;
        for (size_t q = p + 1; q < m_Sweep.size(); ++q) {
            const uint32_t b = m_Sweep[q];
            const CVector4& boxB = dynamics[b]->m_Box;
            // Sorted by the left side: no later box can start left of this one's right side.
            if (!(boxB.x < boxA.z))
                break;
            if (Overlap(boxA, boxB))
                m_PairScratch.push_back(uint64_t(std::min(a, b)) << 32 | std::max(a, b));
        }
    }
    if (!m_Wild.empty()) {
        std::sort(m_Wild.begin(), m_Wild.end());
        for (uint32_t w : m_Wild) {
            for (uint32_t j = 0; j < n; ++j) {
                if (j == w)
                    continue;
                // A pair of two such bodies is listed once, by the lower.
                if (j < w && std::binary_search(m_Wild.begin(), m_Wild.end(), j))
                    continue;
                m_PairScratch.push_back(uint64_t(std::min(w, j)) << 32 | std::max(w, j));
            }
        }
    }

    // Grouped by the lower index, each group ascending.
    m_DynamicBegin.assign(n + 1, 0);
    for (uint64_t pair : m_PairScratch)
        ++m_DynamicBegin[uint32_t(pair >> 32) + 1];
    for (uint32_t i = 0; i < n; ++i)
        m_DynamicBegin[i + 1] += m_DynamicBegin[i];
    m_DynamicPairs.resize(m_PairScratch.size());
    m_Found.assign(m_DynamicBegin.begin(), m_DynamicBegin.end() - 1); // next free slot per group
    for (uint64_t pair : m_PairScratch)
        m_DynamicPairs[m_Found[uint32_t(pair >> 32)]++] = uint32_t(pair);
    for (uint32_t i = 0; i < n; ++i) {
        const auto first = m_DynamicPairs.begin() + m_DynamicBegin[i];
        const auto last = m_DynamicPairs.begin() + m_DynamicBegin[i + 1];
        if (last - first > 1)
            std::sort(first, last);
    }
}
