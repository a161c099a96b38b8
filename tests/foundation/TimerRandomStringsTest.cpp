/*
 * Checks the timer against a fake clock, the random generator against known values, and the string
 * helpers at their terminators and limits. The clock counts milliseconds in 32 bits and the timer
 * keeps only its start, so elapsed time is an unsigned difference. The generator has one shared
 * state, so each random test seeds it before drawing.
 */
#include <cstring>
#include <memory>

#include "foundation/Random.h"
#include "foundation/Strings.h"
#include "foundation/Timer.h"
#include "host/core/Clock.h"
#include "TestSupport.h"

TEST(Timer, MeasuresAcrossTheClockWrap)
{
    // The clock wraps at 4294967296, so 296 ms pass before the wrap and 704 after it: 1000 ms, or
    // 1.0 second.
    host::ScopedFakeClock clock(4294967000u);
    CTimer timer;
    timer.Start();
    clock.Set(704);
    EXPECT_EQ(timer.GetSeconds(), 1.0f);
    EXPECT_EQ(timer.m_Start, 4294967000u);
    EXPECT_EQ(timer.GetSecondsAndRestart(), 1.0f);
    EXPECT_EQ(timer.m_Start, 704u);
    EXPECT_EQ(timer.GetSeconds(), 0.0f);
}

TEST(Timer, AdvanceTruncatesTowardZero)
{
    host::ScopedFakeClock clock(1000);
    CTimer timer;
    timer.Start();
    // 19.9 ms moves the start by 19. On the way back -19.9 becomes -19; rounding down would take
    // 20 and end at 999.
    timer.Advance(0.0199f);
    EXPECT_EQ(timer.m_Start, 1019u);
    timer.Advance(-0.0199f);
    EXPECT_EQ(timer.m_Start, 1000u);
    timer.m_Start = 5;
    timer.Advance(-0.0199f); // wraps below zero like the clock does
    EXPECT_EQ(timer.m_Start, uint32_t(5 - 19));
}

TEST(Random, GeneratorSequenceAndRange)
{
    // state = state * 214013 + 2531011, r = bits 16 to 30.
    SeedRandom(0);
    EXPECT_EQ(RandomNext(), 38);
    EXPECT_EQ(RandomNext(), 7719);
    EXPECT_EQ(RandomNext(), 21238);
    SeedRandom(0);
    EXPECT_EQ(RandomNext(), 38);
    SeedRandom(7);
    int lowest = 1 << 20, highest = -1;
    // About six draws for each of the 32768 values, and with a fixed seed the result can't vary
    // between runs.
    for (int i = 0; i < 200000; ++i) {
        const int r = RandomNext();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(Random, EndsOfRandomIntAndRandomFloat)
{
    // Walk the generator once over a full period of its low 31 bits is too long; instead, find seeds that
    // give chosen r values by inverting one step.
    auto seedFor = [](int r) {
        // Any state whose bits 16-30 equal r, then step back one generator step.
        const uint32_t target = uint32_t(r) << 16;
        // Subtracting the increment and multiplying by the inverse undoes one step, so the first
        // RandomNext after seeding lands on the target and returns r.
        const uint32_t inverse = 0xB9B33155u; // 214013^-1 mod 2^32
        return (target - 2531011u) * inverse;
    };
    struct Case {
        int r;
        int n;
        int expected;
    };
    // The product r * n is divided by 32767, not 32768, so the highest r gives n itself:
    // RandomInt(10) can return 10, and a caller using it as an index must allow for that. 3276 *
    // 10 stays just below 32767 and gives 0, while 3277 * 10 passes it and gives 1.
    for (const Case& c : { Case { 0, 10, 0 }, Case { 3276, 10, 0 }, Case { 3277, 10, 1 }, Case { 32766, 10, 9 },
                           Case { 32767, 10, 10 }, Case { 655, 50, 0 }, Case { 656, 50, 1 } }) {
        SeedRandom(seedFor(c.r));
        EXPECT_EQ(RandomInt(c.n), c.expected) << "r=" << c.r << " n=" << c.n;
    }
    SeedRandom(seedFor(0));
    EXPECT_EQ(RandomFloat(24, 34), 24.0f);
    SeedRandom(seedFor(32767));
    EXPECT_EQ(RandomFloat(24, 34), 34.0f);
}

TEST(Strings, LengthsEqualityAndCopies)
{
    // Lengths include the terminator, so they are also the number of units to allocate.
    EXPECT_EQ(WideLength(u""), 1u);
    EXPECT_EQ(WideLength(u"abc"), 4u);
    EXPECT_EQ(StringSize(""), 1u);
    EXPECT_FALSE(StringEqual("abc", "abcd"));
    EXPECT_TRUE(StringEqual("abc", "abc"));
    EXPECT_FALSE(WideEqual(u"abc", u"abcd"));
    EXPECT_TRUE(WideEqual(u"abc", u"abc"));

    std::unique_ptr<char16_t[]> dup(WideDuplicate(u"hey"));
    EXPECT_TRUE(WideEqual(dup.get(), u"hey"));
    std::unique_ptr<char[]> sdup(StringDuplicate("hey"));
    EXPECT_TRUE(StringEqual(sdup.get(), "hey"));

    char16_t dst[8];
    std::fill(std::begin(dst), std::end(dst), u'#');
    WideCopyN(dst, u"abc", 3); // exactly the length without terminator: no terminator written
    EXPECT_EQ(std::u16string(dst, 4), u"abc#");
    // Copying stops after the terminator and doesn't pad up to the limit as strncpy does, so the
    // '#' at index 3 survives.
    WideCopyN(dst, u"xy", 8);
    EXPECT_EQ(std::u16string(dst, 4), std::u16string(u"xy\0#", 4));
}

TEST(Strings, NarrowingKeepsTheLowByteAndWideningSignExtends)
{
    // 0x0141 loses its upper byte and becomes 0x41, so two different characters narrow to the same
    // "A".
    const char16_t wide[] = { 0x0141, 0x0041, 0 };
    std::unique_ptr<char[]> narrow(WideToNarrow(wide));
    EXPECT_EQ(std::string(narrow.get()), "AA");

    const char bytes[] = { char(0xE9), 'a', 0 };
    char16_t out[4] = { 1, 1, 1, 1 };
    NarrowToWide(bytes, out, 4);
    // 0xE9 is negative as a signed char, so widening fills the upper byte with ones.
    EXPECT_EQ(out[0], 0xFFE9);
    EXPECT_EQ(out[1], u'a');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 1);
    char16_t none[2] = { 7, 7 };
    // A limit of zero or less writes nothing, not even a terminator.
    NarrowToWide(bytes, none, 0);
    NarrowToWide(bytes, none, -3);
    EXPECT_EQ(none[0], 7);
    EXPECT_EQ(NarrowToWString("data\\Opening.arch"), u"data\\Opening.arch");
}
