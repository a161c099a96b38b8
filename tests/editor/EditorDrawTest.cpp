// The editor's picture as the recording device sees it: the passes in order, the line colours by build
// state and kind, the object triangles, the props and the cursor.
#include <cstring>
#include <map>
#include <set>

#include "EditorTestSupport.h"

using namespace editortest;
using namespace host;

namespace {

struct Line {
    CVector2 a, b;
    D3DCOLOR color;
};

class EditorDrawTest : public EditorTest {
protected:
    // The vertices a draw used from its stream 0.
    template <class V>
    std::vector<V> Vertices(const rec::DrawRecord& draw, uint32_t perPrimitive)
    {
        const std::vector<uint8_t> bytes = rec::BufferBytes(draw.state.streams[0].buffer);
        std::vector<V> out(draw.primitiveCount * perPrimitive);
        const size_t offset = size_t(draw.start) * sizeof(V);
        EXPECT_LE(offset + out.size() * sizeof(V), bytes.size());
        if (offset + out.size() * sizeof(V) <= bytes.size())
            std::memcpy(out.data(), bytes.data() + offset, out.size() * sizeof(V));
        return out;
    }
    // Every line of the frame's line-list draws.
    std::vector<Line> Lines()
    {
        std::vector<Line> lines;
        for (const rec::DrawRecord& d : m_Rec->Draws())
            if (d.type == D3DPT_LINELIST)
                for (size_t i = 0; auto& v : Vertices<ColoredVertex>(d, 2)) {
                    if (i++ % 2 == 0)
                        lines.push_back({ CVector2(v.x, v.y), CVector2(), v.color });
                    else
                        lines.back().b = CVector2(v.x, v.y);
                }
        return lines;
    }
    static bool HasLine(const std::vector<Line>& lines, const CVector2& a, const CVector2& b, D3DCOLOR color)
    {
        for (const Line& l : lines)
            if (l.a == a && l.b == b && l.color == color)
                return true;
        return false;
    }
    // One frame with the cursor parked where it moves nothing.
    void DrawFrame()
    {
        m_Cursor.Place(CVector2(700, 600));
        m_Rec->ForgetLog();
        m_Editor->Frame();
    }
};

TEST_F(EditorDrawTest, ANewLevelShowsTheStartCrossAndTheBoundsThenTheMenusAndTheCursor)
{
    WriteLevelFile("New.lvl", {});
    Open(u"New.lvl");
    const unsigned presents = m_Rec->PresentCount();
    DrawFrame();
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
    EXPECT_EQ(m_Rec->PresentCount(), presents + 1);
    ASSERT_FALSE(m_Rec->Clears().empty());
    EXPECT_EQ(m_Rec->Clears()[0].color & 0xFFFFFF, 0x2D3612u);
    EXPECT_EQ(m_Rec->Clears()[0].flags, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));

    const auto& draws = m_Rec->Draws();
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[0].type, D3DPT_LINELIST);
    EXPECT_EQ(draws[0].primitiveCount, 6u);
    EXPECT_EQ(draws[0].state.fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_LIGHTING], DWORD(FALSE));
    // The camera looks at (0, 0) from 50 units away.
    EXPECT_FLOAT_EQ(draws[0].state.view.m[3][2], 50.0f);
    const std::vector<Line> lines = Lines();
    const D3DCOLOR yellow = 0x00FFE400;
    EXPECT_TRUE(HasLine(lines, { -1, 1 }, { 1, -1 }, yellow));
    EXPECT_TRUE(HasLine(lines, { -1, -1 }, { 1, 1 }, yellow));
    EXPECT_TRUE(HasLine(lines, { -50, 50 }, { 50, 50 }, yellow));
    EXPECT_TRUE(HasLine(lines, { 50, 50 }, { 50, -50 }, yellow));
    EXPECT_TRUE(HasLine(lines, { 50, -50 }, { -50, -50 }, yellow));
    EXPECT_TRUE(HasLine(lines, { -50, -50 }, { -50, 50 }, yellow));
    // The menus' frame quads follow, and the cursor comes last with blending.
    EXPECT_EQ(draws.back().type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draws.back().state.textures[0], m_CursorTexture.GetTexture());
    EXPECT_EQ(draws.back().state.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
    EXPECT_EQ(m_Rec->State().renderStates[D3DRS_ALPHABLENDENABLE], DWORD(FALSE));
    size_t captions = 0;
    for (const rec::TextRecord& t : m_Rec->Texts())
        captions += t.text == u"Save level" || t.text == u"Edit Menu";
    EXPECT_EQ(captions, 2u);
}

TEST_F(EditorDrawTest, ShapesShowTheirBuildStateKindAndPieces)
{
    // Built shapes of every kind and one of a kind only a file can hold, one of them invisible.
    {
        CFileStream stream("levels/Kinds.lvl", CFileStream::ModeWrite);
        CSerializer s(&stream);
        WriteLevelHeader(s, { CVector2(0, 0), CVector4(-50, 50, 50, -50), SeasonSpring });
        const uint8_t kinds[] = { 0, 1, 2, 3, 4, 5, 9 };
        WriteRecordCount(s, uint32_t(std::size(kinds)));
        for (size_t i = 0; i < std::size(kinds); ++i) {
            CShape shape;
            const float x = -40.0f + 12.0f * float(i);
            for (const CVector2& p : { CVector2(x, 0), CVector2(x, 8), CVector2(x + 8, 8), CVector2(x + 8, 0) })
                shape.AddPoint(p);
            shape.Build();
            shape.VisibleFlag() = i == 2 ? 0 : 1;
            shape.Material() = kinds[i];
            WriteShapeRecord(s, shape);
        }
        WriteRecordCount(s, 0);
        WriteRecordCount(s, 0);
        stream.FlushWriteBuffer();
        ASSERT_TRUE(stream.Close());
    }
    Open(u"Kinds.lvl");
    // A shape being drawn: its rubber-band point at the cursor.
    m_Editor->OnButton(nullptr, CLevelEditor::CmdCreateShape);
    m_Cursor.Place(CVector2(700, 600));
    m_Editor->Frame();
    DrawFrame();
    const std::vector<Line> lines = Lines();
    std::map<D3DCOLOR, int> count;
    for (const Line& l : lines)
        ++count[l.color];

    // Outlines: six visible built shapes in bright green, one dark, the drawn one yellow (one closing
    // line of a single point).
    EXPECT_EQ(count[0x00387C3A], 4);
    EXPECT_EQ(count[0x00FFFD4B], 1);
    // Kind outlines, one unit inside: normal twice over (kind 0, and kind 9 in the normal colour) plus
    // the six visible green outlines; the other kinds four lines each.
    EXPECT_EQ(count[0x0069FF6C], 6 * 4 + 2 * 4);
    for (D3DCOLOR kind : { 0x00FAFFC4u, 0x00D8D8D8u, 0x00FF8E8Eu, 0x00000000u, 0x00BAECFFu })
        EXPECT_EQ(count[kind], 4) << std::hex << kind;
    // Piece edges, and fan lines from each piece's first corner.
    int edges = 0, fans = 0;
    for (const CShape* shape : m_Editor->GetShapes())
        for (const CShapePiece& piece : shape->m_Pieces) {
            edges += int(piece.PointCount());
            fans += int(piece.PointCount()) - 2;
        }
    EXPECT_GE(edges, 7 * 4);
    EXPECT_EQ(count[0x00077809], edges);
    EXPECT_EQ(count[0x00465C41], fans);
    // Three normal strokes per corner of the built shapes, all convex corners; none for the drawn point's
    // zero normals beyond its three strokes.
    EXPECT_EQ(count[0x00FFA0A0], 7 * 4 * 3 + 3);
    EXPECT_EQ(count[0x007E4F4F], 0);
    // The kind outline of the first square runs one unit inside its corners.
    const CShape& first = *m_Editor->GetShapes()[0];
    const CShapePoint& p0 = first.m_Points[0];
    const CShapePoint& p1 = first.m_Points[1];
    EXPECT_TRUE(HasLine(lines, p0.m_Position - p0.m_CornerNormal, p1.m_Position - p1.m_CornerNormal, 0x0069FF6C));
    EXPECT_TRUE(m_Rec->Faults().empty());
}

TEST_F(EditorDrawTest, ObjectsAreTrianglesOfTheirSizeAndPropsGoThroughTheShaders)
{
    WriteLevelFile("Things.lvl", {});
    Open(u"Things.lvl");
    m_Editor->OnButton(nullptr, CLevelEditor::CmdPlaceMovingFlies);
    m_Cursor.Place(CVector2(600, 300));
    *m_Cursor.LeftButton() = BUTTON_PRESSED;
    m_Editor->Frame();
    m_Editor->OnButton(nullptr, CLevelEditor::CmdPlaceExit);
    m_Cursor.Place(CVector2(400, 300));
    m_Editor->Frame();
    m_Editor->OnButton(nullptr, CLevelEditor::CmdCreateProp);
    m_Cursor.Place(CVector2(500, 500));
    m_Editor->Frame();
    *m_Cursor.LeftButton() = BUTTON_UP;
    ASSERT_EQ(m_Editor->GetObjects().Count(), 2u);
    ASSERT_EQ(m_Editor->GetProps().Count(), 1u);
    DrawFrame();

    const rec::DrawRecord* triangles = nullptr;
    const rec::DrawRecord* prop = nullptr;
    for (const rec::DrawRecord& d : m_Rec->Draws()) {
        if (d.type == D3DPT_TRIANGLELIST && !d.indexed && !triangles)
            triangles = &d;
        if (d.state.vertexShader && !prop)
            prop = &d;
    }
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->primitiveCount, 2u);
    EXPECT_EQ(triangles->state.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
    EXPECT_EQ(triangles->state.samplerStates[0][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_BORDER));
    EXPECT_EQ(triangles->state.fvf, DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    const std::vector<TexturedVertex> v = Vertices<TexturedVertex>(*triangles, 3);
    const CVector2 fly = m_Editor->GetObjects()[0].m_Position, exit = m_Editor->GetObjects()[1].m_Position;
    EXPECT_EQ(CVector2(v[0].x, v[0].y), fly + CVector2(0, 4));
    EXPECT_EQ(CVector2(v[1].x, v[1].y), fly + CVector2(-4, -4));
    EXPECT_EQ(CVector2(v[2].x, v[2].y), fly + CVector2(4, -4));
    EXPECT_EQ(CVector2(v[3].x, v[3].y), exit + CVector2(0, 9));
    EXPECT_EQ(CVector2(v[5].x, v[5].y), exit + CVector2(9, -9));
    EXPECT_EQ(v[1].u, -0.5f);
    EXPECT_EQ(v[1].v, 1.5f);
    EXPECT_EQ(v[0].v, -0.5f);

    ASSERT_NE(prop, nullptr);
    EXPECT_NE(prop->state.pixelShader, nullptr);
    EXPECT_EQ(prop->state.renderStates[D3DRS_ZENABLE], DWORD(TRUE));
    EXPECT_EQ(prop->state.renderStates[D3DRS_ZWRITEENABLE], DWORD(TRUE));
    // c4 to c7: view x projection; c0 to c3: the prop's place.
    const CVector3 at = m_Editor->GetProps()[0]->GetPosition();
    EXPECT_FLOAT_EQ(prop->state.vertexConstants[3][0], at.x);
    EXPECT_FLOAT_EQ(prop->state.vertexConstants[3][1], at.y);
    D3DXMATRIX view, projection, viewProjection;
    std::memcpy(&view, &prop->state.view, sizeof(D3DMATRIX));
    std::memcpy(&projection, &prop->state.projection, sizeof(D3DMATRIX));
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(prop->state.vertexConstants[4 + r][c], viewProjection.m[r][c]) << r << c;
    // Shaders and depth are off again for the menus.
    EXPECT_EQ(m_Rec->State().vertexShader, nullptr);
    EXPECT_EQ(m_Rec->State().renderStates[D3DRS_ZENABLE], DWORD(FALSE));
    EXPECT_TRUE(m_Rec->Faults().empty());
}

} // namespace
