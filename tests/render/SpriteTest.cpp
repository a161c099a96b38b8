/*
 * Checks the quads a sprite writes into its vertex buffer and the draw call it makes for one cell.
 * Init lays out four vertices per grid cell, row by row; the tests read them back from the
 * recorder's copy of the buffer. DrawCell then has to pick the cell's first vertex, and the draw
 * record shows which one it used. The base fixture is enough, as no files are read.
 */
#include "RenderTestSupport.h"

#include "render/DynamicVertexBuffer.h"
#include "render/Sprite.h"

using namespace host;
using namespace rendertest;

namespace {

using SpriteTest = RenderTest;

// `firstVertex` counts vertices, not bytes or cells: a cell's quad starts at 4 * (row * columns +
// column).
std::vector<TexturedVertex> Quad(CSprite& sprite, uint32_t firstVertex)
{
    const auto bytes = rec::BufferBytes(sprite.GetQuads().GetBuffer());
    std::vector<TexturedVertex> quad(4);
    std::memcpy(quad.data(), bytes.data() + firstVertex * sizeof(TexturedVertex), 4 * sizeof(TexturedVertex));
    return quad;
}

// `w` is the expected v coordinate, as `v` names the vertex. Exact comparison works because the
// tests use whole numbers and halves, which floats hold exactly.
void ExpectVertex(const TexturedVertex& v, float x, float y, float u, float w)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.u, u);
    EXPECT_EQ(v.v, w);
}

TEST_F(SpriteTest, EveryCellHasAQuadWithItsPartOfTheTexture)
{
    CSprite health;
    health.Init(&m_Manager, CVector2(1, 1), CVector2(50, 50), CVector2(0, 0), CPoint2i(2, 2));
    EXPECT_EQ(health.GetDimension(), CPoint2i(2, 2));
    // 320 bytes are 2 x 2 cells of 4 vertices with 20 bytes each.
    EXPECT_EQ(m_Rec->CallsNamed("CreateVertexBuffer").back().ints,
              (std::vector<int64_t> { 320, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT }));
    EXPECT_EQ(m_Rec->CallsNamed("Lock", health.GetQuads().GetBuffer()).back().ints,
              (std::vector<int64_t> { 0, 0, D3DLOCK_DISCARD }));
    // Cell (1, 0) starts at vertex 4.
    const auto q = Quad(health, 4);
    // Column 1 of 2 covers u from 0.5 to 1, row 0 covers v from 0 to 0.5. The corners run top
    // left, top right, bottom right, bottom left, as a fan needs.
    ExpectVertex(q[0], 0, 0, 0.5f, 0);
    ExpectVertex(q[1], 50, 0, 1, 0);
    ExpectVertex(q[2], 50, 50, 1, 0.5f);
    ExpectVertex(q[3], 0, 50, 0.5f, 0.5f);
    // Cell (1, 1) starts at 4 * (1 * 2 + 1) = 12. Its positions equal those of the other cells;
    // only the texture part moves.
    const auto last = Quad(health, 12);
    ExpectVertex(last[2], 50, 50, 1, 1);
}

TEST_F(SpriteTest, TheAnchorPlacesTheCellAroundTheOrigin)
{
    CSprite cursor;
    cursor.Init(&m_Manager, CVector2(1, 1), CVector2(64, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
    const auto q = Quad(cursor, 0);
    // The anchor is a fraction of the cell size: 0.5 of 64 x 32 shifts the corner to (-32, -16).
    ExpectVertex(q[0], -32, -16, 0, 0);
    ExpectVertex(q[1], 32, -16, 1, 0);
    ExpectVertex(q[2], 32, 16, 1, 1);
    ExpectVertex(q[3], -32, 16, 0, 1);
}

TEST_F(SpriteTest, DrawCellDrawsOneFanAndRefusesCellsOutsideTheGrid)
{
    CSprite health;
    health.Init(&m_Manager, CVector2(1, 1), CVector2(50, 50), CVector2(0, 0), CPoint2i(2, 2));
    Device()->BeginScene();
    health.DrawCell(&m_Manager, 1, 1);
    // One cell too far in x, one in y and one negative; each must throw before drawing, so a
    // single draw is recorded below.
    for (const auto& cell : { std::pair { 2, 0 }, std::pair { 0, 2 }, std::pair { -1, 0 } })
        EXPECT_TRUE(testsupport::IsAssertionText(
            testsupport::ThrownText([&] { health.DrawCell(&m_Manager, cell.first, cell.second); }),
            u"number < m_Dimension", u"Sprite.cpp"));
    Device()->EndScene();
    ASSERT_EQ(m_Rec->Draws().size(), 1u);
    const rec::DrawRecord& draw = m_Rec->Draws()[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.start, 12u);
    // A fan over four vertices makes two triangles.
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.state.streams[0].buffer, health.GetQuads().GetBuffer());
    EXPECT_EQ(draw.state.streams[0].stride, 20u);
    EXPECT_TRUE(m_Rec->Faults().empty());
}

TEST_F(SpriteTest, AFailedBufferIsReported)
{
    // Init creates the vertex buffer, so the buffer's own error text must come through it
    // unchanged.
    rec::FailNext(rec::Failure::VertexBuffer, D3DERR_OUTOFVIDEOMEMORY);
    CSprite sprite;
    EXPECT_EQ(testsupport::ThrownText([&] {
        sprite.Init(&m_Manager, CVector2(1, 1), CVector2(32, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
    }),
              u"Mesh could not be created: Out of video memory");
}

} // namespace
