/*
 * Tests the batching vertex buffer, which hands out space in a locked window of a larger ring and
 * draws that window when it is flushed or full. Init locks the first window; Reserve returns a
 * pointer into it; Flush unlocks, draws and locks the next window right behind the vertices used.
 * The owner has to bind the buffer as stream 0 itself, which the fixture's helper does. Results
 * are judged from the logged locks, unlocks and draws.
 */
#include "RenderTestSupport.h"

#include "render/DynamicVertexBuffer.h"

using namespace host;
using namespace rendertest;

namespace {

class DynamicVertexBufferTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Drawing is valid only between BeginScene and EndScene, so the scene spans the whole test
        // body.
        Device()->BeginScene();
    }
    void TearDown() override
    {
        Device()->EndScene();
        // The message after << is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
        RenderTest::TearDown();
    }

    // Sets the buffer as stream 0, as its owners do before drawing.
    template <class V>
    void Bind(CDynamicVertexBuffer<V>& buffer)
    {
        Device()->SetStreamSource(0, buffer.GetBuffer(), 0, sizeof(V));
    }

    // (start vertex, primitive count) of every draw.
    std::vector<std::pair<int64_t, int64_t>> Draws() const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& call : m_Rec->CallsNamed("DrawPrimitive"))
            out.push_back({ call.Int(1), call.Int(2) });
        return out;
    }

    // (offset, size, flags) of every lock of the buffer.
    std::vector<std::vector<int64_t>> Locks(const CVertexBuffer& buffer) const
    {
        std::vector<std::vector<int64_t>> out;
        // Init's own lock is in this list too, so entry 0 belongs to the first window and entry n
        // to the window opened by the nth flush.
        for (const auto& call : m_Rec->CallsNamed("Lock", buffer.GetBuffer()))
            out.push_back(call.ints);
        return out;
    }
};

TEST_F(DynamicVertexBufferTest, InitCreatesTheRingAndLocksTheFirstWindow)
{
    CDynamicVertexBuffer<ColoredVertex> lines(D3DPT_LINELIST, 512, 4);
    lines.Init(Device());
    // 512 vertices of 16 bytes in 4 windows: 512 * 16 * 4 = 32768 bytes. The lock below covers one
    // window of 8192 bytes.
    EXPECT_EQ(lines.GetLength(), 32768u);
    EXPECT_EQ(m_Rec->CallsNamed("CreateVertexBuffer").back().ints,
              (std::vector<int64_t> { 32768, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT }));
    EXPECT_EQ(Locks(lines), (std::vector<std::vector<int64_t>> { { 0, 512 * 16, D3DLOCK_DISCARD } }));
}

TEST_F(DynamicVertexBufferTest, AFullWindowIsDrawnAndTheNextOneStartsRightAfterIt)
{
    CDynamicVertexBuffer<TexturedVertex> quads(D3DPT_TRIANGLELIST, 64, 4);
    quads.Init(Device());
    Bind(quads);
    // Ten reservations of 6 use 60 of the 64 vertices. The four left over are too few for another
    // 6, so the eleventh reservation forces the flush.
    for (int i = 0; i < 10; ++i) {
        TexturedVertex* v = quads.Reserve(6);
        for (int k = 0; k < 6; ++k)
            v[k] = TexturedVertex(float(i), float(k), 0, 0, 0);
    }
    EXPECT_TRUE(Draws().empty());
    TexturedVertex* eleventh = quads.Reserve(6);
    // 60 vertices make 20 triangles. The next window begins at vertex 60, not at 64, so the unused
    // tail is not wasted.
    EXPECT_EQ(Draws(), (std::vector<std::pair<int64_t, int64_t>> { { 0, 20 } }));
    EXPECT_EQ(Locks(quads).back(), (std::vector<int64_t> { 60 * 20, 64 * 20, D3DLOCK_NOOVERWRITE }));
    EXPECT_EQ(quads.GetWindowStart(), 60u);
    for (int k = 0; k < 6; ++k)
        eleventh[k] = TexturedVertex(10.0f, float(k), 0, 0, 0);
    quads.Flush();
    // The vertices went straight into the buffer: the eleventh reservation's lie at vertex 60.
    const auto bytes = rec::BufferBytes(quads.GetBuffer());
    TexturedVertex stored;
    std::memcpy(&stored, bytes.data() + 60 * 20, sizeof stored);
    EXPECT_EQ(stored.x, 10.0f);
    // Vertex 59 is the last one of the tenth reservation, written with i = 9 and k = 5. It shows
    // that the new window did not overwrite the old one.
    std::memcpy(&stored, bytes.data() + 59 * 20, sizeof stored);
    EXPECT_EQ(stored.x, 9.0f);
    EXPECT_EQ(stored.y, 5.0f);
    EXPECT_EQ(Draws().back(), (std::pair<int64_t, int64_t> { 60, 2 }));
}

TEST_F(DynamicVertexBufferTest, PrimitiveCountsDropRemainders)
{
    CDynamicVertexBuffer<TexturedVertex> triangles(D3DPT_TRIANGLELIST, 64, 4);
    triangles.Init(Device());
    Bind(triangles);
    // The window takes 64 single vertices, and the 65th flushes it. 64 / 3 gives 21 triangles, and
    // the one vertex left over is dropped.
    for (int i = 0; i < 65; ++i)
        triangles.Reserve(1);
    EXPECT_EQ(Draws(), (std::vector<std::pair<int64_t, int64_t>> { { 0, 21 } }));

    CDynamicVertexBuffer<ColoredVertex> lines(D3DPT_LINELIST, 512, 4);
    lines.Init(Device());
    Bind(lines);
    // 511 / 2 gives 255 lines; the last vertex has no partner.
    lines.Reserve(511);
    lines.Flush();
    EXPECT_EQ(Draws().back(), (std::pair<int64_t, int64_t> { 0, 255 }));
}

TEST_F(DynamicVertexBufferTest, TheWindowWrapsToTheStartWithDiscard)
{
    CDynamicVertexBuffer<TexturedVertex> buffer(D3DPT_TRIANGLELIST, 64, 4);
    buffer.Init(Device());
    Bind(buffer);
    std::vector<uint32_t> starts;
    // The ring holds 4 * 64 = 256 vertices and each round uses 3. A window may start at 192, since
    // 192 + 64 = 256 just fits; at 195 it would end at 259, so the start returns to 0.
    for (int i = 0; i < 66; ++i) {
        starts.push_back(buffer.GetWindowStart());
        buffer.Reserve(3);
        buffer.Flush();
    }
    for (int i = 0; i <= 64; ++i)
        ASSERT_EQ(starts[i], uint32_t(3 * i)) << i; // up to 192
    EXPECT_EQ(starts[65], 0u); // 195 would leave fewer than 64 vertices
    const auto locks = Locks(buffer);
    // NOOVERWRITE promises to leave alone vertices that earlier draws may still be reading. Going
    // back to 0 breaks that promise, so the wrap asks for fresh storage with DISCARD.
    EXPECT_EQ(locks[64], (std::vector<int64_t> { 192 * 20, 64 * 20, D3DLOCK_NOOVERWRITE }));
    EXPECT_EQ(locks[65], (std::vector<int64_t> { 0, 64 * 20, D3DLOCK_DISCARD }));
}

TEST_F(DynamicVertexBufferTest, AnEmptyFlushDrawsNothingAndStaysPut)
{
    CDynamicVertexBuffer<TexturedVertex> buffer(D3DPT_TRIANGLELIST, 64, 4);
    buffer.Init(Device());
    Bind(buffer);
    buffer.Reserve(3);
    buffer.Flush();
    buffer.Flush();
    // The second flush still reaches the device, as a draw of 0 primitives from vertex 3, and the
    // window start does not move.
    EXPECT_EQ(Draws(), (std::vector<std::pair<int64_t, int64_t>> { { 0, 1 }, { 3, 0 } }));
    EXPECT_EQ(buffer.GetWindowStart(), 3u);
}

TEST_F(DynamicVertexBufferTest, StripsAndFansAreNotDrawnInBatches)
{
    CDynamicVertexBuffer<TexturedVertex> fan(D3DPT_TRIANGLEFAN, 64, 4);
    fan.Init(Device());
    Bind(fan);
    fan.Reserve(4);
    EXPECT_EQ(testsupport::ThrownText([&] { fan.Flush(); }), u"WIP");
    // The window is unlocked before the unsupported primitive type raises the exception, so the
    // buffer is not left locked.
    EXPECT_EQ(m_Rec->CountCalls("Unlock", fan.GetBuffer()), 1u);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DynamicVertexBufferTest, AWindowThatCannotBeLockedIsWrittenAsideAndNotDrawn)
{
    CDynamicVertexBuffer<TexturedVertex> buffer(D3DPT_TRIANGLELIST, 64, 4);
    buffer.Init(Device());
    Bind(buffer);
    // Init has already locked window 0, so the failure hits the lock that the first Flush makes
    // for the window after it.
    rec::FailNext(rec::Failure::Lock, D3DERR_INVALIDCALL);
    buffer.Reserve(3);
    buffer.Flush(); // draws window 0, fails to lock window 1
    TexturedVertex* aside = buffer.Reserve(3);
    for (int k = 0; k < 3; ++k)
        aside[k] = TexturedVertex(1, 2, 3, 4, 5);
    buffer.Flush(); // nothing to unlock or draw; window 2 locks again
    buffer.Reserve(3);
    buffer.Flush();
    // The failed window still used up its 3 vertices, from 3 to 5, so the next draw starts at
    // vertex 6. Nothing is drawn from 3.
    EXPECT_EQ(Draws(), (std::vector<std::pair<int64_t, int64_t>> { { 0, 1 }, { 6, 1 } }));
    // Two unlocks for three flushes: the window that was not locked must not be unlocked.
    EXPECT_EQ(m_Rec->CountCalls("Unlock", buffer.GetBuffer()), 2u);
}

} // namespace
