// The owning pointer of the device's bound objects: every path keeps the count of references right.
#include <gtest/gtest.h>

#include "host/core/ComPtr.h"

namespace {

using host::ComPtr;

struct Counted {
    unsigned long refs = 1;
    unsigned long AddRef() { return ++refs; }
    unsigned long Release() { return --refs; }
};

TEST(ComPtr, ReferencesFollowAssignmentCopyMoveAndReset)
{
    Counted a, b;
    {
        ComPtr<Counted> p;
        EXPECT_FALSE(p);
        p = &a;
        EXPECT_EQ(a.refs, 2u);
        p = p.Get(); // the same object again
        EXPECT_EQ(a.refs, 2u);
        ComPtr<Counted> copy(p);
        EXPECT_EQ(a.refs, 3u);
        ComPtr<Counted> moved(std::move(copy));
        EXPECT_EQ(a.refs, 3u);
        EXPECT_FALSE(copy);
        moved = &b; // the old object is given back, the new one held
        EXPECT_EQ(a.refs, 2u);
        EXPECT_EQ(b.refs, 2u);
        p = moved;
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(b.refs, 3u);
        p.Reset();
        EXPECT_EQ(b.refs, 2u);
        EXPECT_EQ(p.Get(), nullptr);
        ComPtr<Counted> adopted = ComPtr<Counted>::Adopt(&a); // takes over the caller's reference
        EXPECT_EQ(a.refs, 1u);
        adopted->AddRef();
        a.Release();
    }
    EXPECT_EQ(a.refs, 0u) << "the adopted reference went with its owner";
    EXPECT_EQ(b.refs, 1u);
}

// An out parameter: what was held is given back before the call writes the slot, which then owns it.
TEST(ComPtr, ReceiveGivesBackTheOldReferenceAndOwnsTheNewOne)
{
    Counted a, b;
    {
        ComPtr<Counted> p = ComPtr<Counted>::Adopt(&a);
        Counted** slot = p.Receive();
        EXPECT_EQ(a.refs, 0u);
        EXPECT_EQ(*slot, nullptr);
        *slot = &b; // as a creation hands out its first reference
        EXPECT_EQ(p.Get(), &b);
        EXPECT_EQ(b.refs, 1u);
    }
    EXPECT_EQ(b.refs, 0u);
}

} // namespace
