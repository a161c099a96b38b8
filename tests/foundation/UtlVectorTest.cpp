/*
 * Exercises a growable array and the memory block under it: how capacity grows, where elements end
 * up after inserts and removals, and what a refused call leaves behind. Make fills a vector by
 * single appends, so its capacity follows the doubling rule, and Items turns the contents into a
 * std::vector that can be compared whole. Where a call is expected to fail, ThrownText runs it and
 * yields its message, and the tests on vectors then look at the contents or the count again.
 */
#include "foundation/UtlVector.h"

#include "TestSupport.h"

using testsupport::IsAssertionText;
using testsupport::ThrownText;

namespace {

std::vector<int> Items(const UtlVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// The largest count, hidden from the optimiser so that it does not warn about code the checks never reach.
uint32_t Huge()
{
    volatile uint32_t huge = 0xFFFFFFFFu;
    return huge;
}

UtlVector<int> Make(std::initializer_list<int> items)
{
    UtlVector<int> v;
    for (int i : items)
        v.Append(i);
    return v;
}

} // namespace

TEST(UtlVector, GrowsByDoublingFromOneOrByItsStep)
{
    UtlVector<int> doubling(0, 0);
    std::vector<uint32_t> allocations;
    for (int i = 0; i < 5; ++i) {
        doubling.Append(i);
        allocations.push_back(doubling.NumAllocated());
    }
    // The first, second and third append find the block full and take it to 1, 2 and 4 slots; the
    // fourth fits, and the fifth doubles 4 to 8.
    EXPECT_EQ(allocations, (std::vector<uint32_t> { 1, 2, 4, 4, 8 }));

    // Three slots up front and a step of one: three appends fit, the fourth takes the block to 4
    // and the fifth to 5, where doubling would have given 6.
    UtlVector<int> stepped(3, 1);
    EXPECT_EQ(stepped.NumAllocated(), 3u);
    for (int i = 0; i < 4; ++i)
        stepped.Append(i);
    EXPECT_EQ(stepped.NumAllocated(), 4u);
    stepped.Append(4);
    EXPECT_EQ(stepped.NumAllocated(), 5u);

    UtlVector<int> reserved;
    reserved.Reserve(7);
    EXPECT_EQ(reserved.NumAllocated(), 7u); // exactly, not in steps
}

TEST(UtlVector, ClearKeepsTheBlockAndFreeDropsIt)
{
    auto v = Make({ 1, 2, 3 });
    v.Clear();
    EXPECT_EQ(v.Count(), 0u);
    EXPECT_EQ(v.NumAllocated(), 4u);
    v.Free();
    EXPECT_EQ(v.NumAllocated(), 0u);
    EXPECT_EQ(v.Base(), nullptr);
    // With the block gone, growth starts again from a single slot.
    v.Append(9);
    EXPECT_EQ(Items(v), std::vector<int> { 9 });
    EXPECT_EQ(v.NumAllocated(), 1u);
}

TEST(UtlVector, InsertAndRemoveKeepOrder)
{
    auto v = Make({ 1, 2, 3 });
    EXPECT_EQ(v.InsertAt(3, 4), 3u); // at Count() appends
    EXPECT_EQ(v.Prepend(0), 0u);
    EXPECT_EQ(Items(v), (std::vector<int> { 0, 1, 2, 3, 4 }));
    v.RemoveAt(1);
    EXPECT_EQ(Items(v), (std::vector<int> { 0, 2, 3, 4 }));
    v.RemoveCountAt(1, 2);
    EXPECT_EQ(Items(v), (std::vector<int> { 0, 4 }));

    const int source[] = { 7, 8 };
    EXPECT_EQ(v.InsertCountAt(1, 2, source), 1u);
    EXPECT_EQ(Items(v), (std::vector<int> { 0, 7, 8, 4 }));
    v.InsertCountAt(0, 1, nullptr); // value-initialised
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v.InsertCountAt(9, 0, nullptr), 9u); // zero count returns at once, unchecked

    auto other = Make({ 5, 6 });
    v.AppendVector(other);
    EXPECT_EQ(Items(v), (std::vector<int> { 0, 0, 7, 8, 4, 5, 6 }));
    UtlVector<int> copy(0, 3);
    v.CopyTo(copy);
    EXPECT_EQ(Items(copy), Items(v));
    // CopyTo hands over the grow step as well: the target was built with 3 and ends with the
    // source's 0.
    EXPECT_EQ(copy.GetGrowStep(), 0u);

    // A value taken from the vector itself survives the block moving.
    auto self = Make({ 42 });
    // The appends made with 1, 2, 4 and 8 items held need a bigger block, so a stale read of the
    // argument would show up as a value other than 42.
    for (int i = 0; i < 10; ++i)
        self.Append(self[0]);
    EXPECT_EQ(Items(self), std::vector<int>(11, 42));
}

TEST(UtlVector, IndexOfAndRemoveValue)
{
    auto v = Make({ 4, 5, 4 });
    EXPECT_EQ(v.IndexOf(4), 0u);
    EXPECT_EQ(v.IndexOf(6), UtlVector<int>::InvalidIndex);
    v.RemoveValue(6);
    EXPECT_EQ(Items(v), (std::vector<int> { 4, 5, 4 }));
    // Only the first match goes; the second 4 stays.
    v.RemoveValue(4);
    EXPECT_EQ(Items(v), (std::vector<int> { 5, 4 }));
}

TEST(UtlVector, FailedChecksThrowTheirTextAndLeaveTheVectorAlone)
{
    struct Case {
        const char* name;
        std::function<void(UtlVector<int>&)> op;
        std::u16string expr;
    };
    // The vector under test holds three items, so index 3 equals Count(): allowed for an insert,
    // refused for a removal or a read. With the huge count, 1 + 0xFFFFFFFF wraps to 0 in 32 bits,
    // so a plain sum would look small; the row expects a refusal all the same.
    const std::vector<Case> cases = {
        { "InsertAt past the end", [](auto& v) { v.InsertAt(4, 9); }, u"(elem == Count()) || IsValidIndex(elem)" },
        { "InsertDefaultAt past the end", [](auto& v) { v.InsertDefaultAt(5); }, u"(elem == Count()) || IsValidIndex(elem)" },
        { "InsertCountAt past the end", [](auto& v) { v.InsertCountAt(4, 2, nullptr); }, u"(elem == Count()) || IsValidIndex(elem)" },
        { "RemoveCountAt too many", [](auto& v) { v.RemoveCountAt(2, 2); }, u"elem + num <= Count()" },
        { "RemoveCountAt huge count", [](auto& v) { v.RemoveCountAt(1, Huge()); }, u"elem + num <= Count()" },
        { "RemoveCountAt bad index", [](auto& v) { v.RemoveCountAt(3, 1); }, u"IsValidIndex(elem)" },
        { "RemoveAt bad index", [](auto& v) { v.RemoveAt(3); }, u"IsValidIndex(elem) || (m_Count == 0) || ( num == 0 )" },
        { "At(Count())", [](auto& v) { v.At(3); }, u"IsValidIndex(i)" },
        { "AppendCount from itself",
          [](auto& v) { v.AppendCount(1, v.Base() + 1); },
          u"!pToCopy || (pToCopy + num < Base()) || (pToCopy > (Base() + Count()) )" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Make({ 1, 2, 3 });
        const auto text = ThrownText([&] { c.op(v); });
        EXPECT_TRUE(IsAssertionText(text, c.expr, u"UtlVector.h"));
        EXPECT_EQ(Items(v), (std::vector<int> { 1, 2, 3 }));
    }
}

TEST(UtlVector, EmptyVectorRemovalsAndLastFailWithoutGoingNegative)
{
    UtlVector<int> v;
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { v.Last(); }), u"IsValidIndex(i)", u"UtlVector.h"));
    // RemoveAt's own condition lets an empty vector through by its m_Count == 0 part, so the text
    // expected here is that of the element access, with i instead of elem.
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { v.RemoveAt(0); }), u"IsValidIndex(i)", u"UtlVector.h"));
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { v.RemoveCountAt(0, 1); }), u"IsValidIndex(elem)", u"UtlVector.h"));
    EXPECT_EQ(v.Count(), 0u);
}

TEST(UtlMemory, GrowByZeroFailsItsOwnCheck)
{
    UtlMemory<int> m;
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { m.Grow(0); }), u"num > 0", u"UtlMemory.h"));
}

TEST(UtlVector, ImpossibleSizesThrowOutOfMemoryAndKeepTheBlock)
{
    UtlVector<uint64_t> v;
    v.Append(5);
    EXPECT_EQ(ThrownText([&] { v.Resize(Huge()); }), u"Out of memory."); // doubling would pass 2^32
    EXPECT_EQ(v.Count(), 1u);
    EXPECT_EQ(v[0], 5u);
    UtlVector<uint64_t> g(0, 0);
    g.Append(1);
    // One item plus 0xFFFFFFFF also wraps to 0 in 32 bits; the sum must not be taken for a small
    // size.
    EXPECT_EQ(ThrownText([&] { g.AppendCount(Huge(), nullptr); }), u"Out of memory.");
    EXPECT_EQ(g.Count(), 1u);
}

TEST(UtlVector, DeleteAllRunsVirtualDestructors)
{
    struct Base {
        virtual ~Base() = default;
    };
    // Static because a member function of a local class cannot use an automatic variable of the
    // enclosing function.
    static int destroyed = 0;
    struct Derived : Base {
        ~Derived() override { ++destroyed; }
    };
    UtlVector<Base*> list;
    list.Append(new Derived);
    // Deleting a null pointer has no effect, so three entries give two destructor runs.
    list.Append(nullptr);
    list.Append(new Derived);
    list.DeleteAll();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(UtlVector, PositionLookupAndRemovalByAddress)
{
    struct Point {
        CVector2 position;
        float rest[7];
    };
    // An 8-byte position and seven floats make 36 bytes; padding or a changed CVector2 stops the
    // build here.
    static_assert(sizeof(Point) == 36);
    UtlVector<Point> points;
    for (float x : { 1.0f, 2.0f, 3.0f })
        points.Append(Point { { x, -x }, {} });
    EXPECT_EQ(points.IndexOfPosition({ 2.0f, -2.0f }), 1u);
    // Both coordinates have to match: x = 2 is in the list, but with y = -2.
    EXPECT_EQ(points.IndexOfPosition({ 2.0f, 2.0f }), UtlVector<Point>::InvalidIndex);
    points.RemoveByAddress(&points[1]);
    ASSERT_EQ(points.Count(), 2u);
    EXPECT_EQ(points[1].position.x, 3.0f);
}
