// The editor's picture: the level under edit as a schematic in the plane z = 0 (start cross, bounds,
// shapes as coloured lines, objects as small textured triangles, props as their meshes), then the menus
// and the cursor.
#include "editor/LevelEditor.h"

#include <iterator>

#include "host/graphics/D3DX9.h"

using namespace host;

namespace {

// The top byte is alpha, and it is zero in the colours below. That does no harm while the lines
// are drawn with alpha blending off; with source-alpha blending on they would be invisible.
const D3DCOLOR kClearColor = 0x002D3612;
const D3DCOLOR kMarkerColor = 0x00FFE400;
const D3DCOLOR kConcaveNormalColor = 0x007E4F4F;
const D3DCOLOR kConvexNormalColor = 0x00FFA0A0;
const D3DCOLOR kPieceFanColor = 0x00465C41;
const D3DCOLOR kPieceEdgeColor = 0x00077809;
const D3DCOLOR kFailedColor = 0x00FF0000;
const D3DCOLOR kNotBuiltColor = 0x00FFFD4B;
const D3DCOLOR kVisibleColor = 0x0069FF6C;
const D3DCOLOR kInvisibleColor = 0x00387C3A;
// By MaterialKind; kinds beyond the table (only from files) take the normal colour.
const D3DCOLOR kKindColors[] = { 0x0069FF6C, 0x00FAFFC4, 0x00D8D8D8, 0x00FF8E8E, 0x00000000, 0x00BAECFF };

D3DCOLOR KindColor(uint8_t kind) { return kind < std::size(kKindColors) ? kKindColors[kind] : kKindColors[0]; }

// The visible flag picks the shade only for a built shape. In another state the build result wins,
// so a shape that is not built or failed stands out whether it is visible or not.
D3DCOLOR OutlineColor(const CShape& shape)
{
    switch (shape.BuildState()) {
    case CShape::Built:
        return shape.VisibleFlag() ? kVisibleColor : kInvisibleColor;
    case CShape::NotBuilt:
        return kNotBuiltColor;
    default:
        return kFailedColor;
    }
}

bool IsFly(int32_t type)
{
    return type == LevelObjectStaticFlies || type == LevelObjectMovingFlies || type == LevelObjectFastFlies;
}

} // namespace

// Two vertices make one line. With depth writes off and the lines in one plane, the order of the
// calls decides which line lies on top.
void CLevelEditor::AddLine(const CVector2& a, const CVector2& b, D3DCOLOR color)
{
    ColoredVertex* v = m_LineBatch.Reserve(2);
    v[0] = { a.x, a.y, 0.0f, color };
    v[1] = { b.x, b.y, 0.0f, color };
}

void CLevelEditor::Draw()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    m_D3D->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    device->BeginScene();

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Lines and objects leave the depth buffer at its cleared value, so they cover each other in
    // drawing order. DrawProps turns depth writes on for the meshes alone.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);

    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 0.0f, 0.0f, 0.0f);
    // The camera stands on the negative z side and looks straight at the plane, so x runs right
    // and y runs up. m_Camera.z is the distance and must stay above zero: at zero, eye and target
    // coincide and there is no viewing direction.
    const D3DXVECTOR3 eye { m_Camera.x, m_Camera.y, -m_Camera.z };
    const D3DXVECTOR3 at { m_Camera.x, m_Camera.y, 0.0f };
    const D3DXVECTOR3 up { 0.0f, 10.0f, 0.0f };
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The angle is 63 degrees from top to bottom. At a distance of 100 the view shows about 123
    // units of height, and the far plane lies at 300, which keeps 200 units behind the level's
    // plane in sight.
    D3DXMatrixPerspectiveFovLH(&projection, 1.0995574f, 4.0f / 3.0f, 1.0f, m_Camera.z + 200.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    DrawLines();
    DrawObjects();
    // The matrices are handed over because a vertex shader does not read the transforms set above,
    // which serve the fixed pipeline.
    DrawProps(view, projection);

    m_Gui.Draw();

    if (m_Cursor) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTexture(0, m_CursorTexture ? m_CursorTexture->GetTexture() : nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_Cursor->Draw(m_D3D);
        // Blending must be off again before the next frame's lines, whose colours have zero alpha.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void CLevelEditor::DrawLines()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetStreamSource(0, m_LineBatch.GetBuffer(), 0, sizeof(ColoredVertex));
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The lines have no texture coordinates: a texture left on stage 0 (the cursor's, from the frame
    // before) would be sampled at its corner and darken every line.
    device->SetTexture(0, nullptr);

    const CVector2 s = m_Start;
    AddLine(CVector2(s.x - 1.0f, s.y + 1.0f), CVector2(s.x + 1.0f, s.y - 1.0f), kMarkerColor);
    AddLine(CVector2(s.x - 1.0f, s.y - 1.0f), CVector2(s.x + 1.0f, s.y + 1.0f), kMarkerColor);

    // The bounds are left, top, right, bottom with y upwards, so top is the larger y: a new level
    // has -50, 50, 50, -50.
    const float l = m_Bounds.x, t = m_Bounds.y, r = m_Bounds.z, b = m_Bounds.w;
    AddLine(CVector2(l, t), CVector2(r, t), kMarkerColor);
    AddLine(CVector2(r, t), CVector2(r, b), kMarkerColor);
    AddLine(CVector2(r, b), CVector2(l, b), kMarkerColor);
    AddLine(CVector2(l, b), CVector2(l, t), kMarkerColor);

    // Normal strokes: 2 units out and 1 unit in.
    for (const CShape* shape : m_Shapes) {
        for (const CShapePoint& point : shape->m_Points) {
            const D3DCOLOR color = point.m_Concave ? kConcaveNormalColor : kConvexNormalColor;
            const CVector2 p = point.m_Position;
            for (const CVector2& n : { point.m_NormalIn, point.m_NormalOut, point.m_CornerNormal })
                AddLine(p - n, p + n * 2.0f, color);
        }
    }

    for (const CShape* shape : m_Shapes) {
        if (shape->BuildState() != CShape::Built)
            continue;
        for (const CShapePiece& piece : shape->m_Pieces) {
            const uint32_t n = piece.PointCount();
            // Runs from corner 0 to corners 1 up to n - 2; with five corners, to 1, 2 and 3. Fewer
            // than three corners give no line, and writing i + 1 <= n avoids n - 1, which would
            // wrap round for an empty piece.
            for (uint32_t i = 2; i + 1 <= n; ++i)
                AddLine(piece.m_Points[0].m_Position, piece.m_Points[i - 1].m_Position, kPieceFanColor);
        }
    }
    // A second pass over the shapes, so that no fan line covers an edge of another piece.
    for (const CShape* shape : m_Shapes) {
        if (shape->BuildState() != CShape::Built)
            continue;
        for (const CShapePiece& piece : shape->m_Pieces)
            for (uint32_t i = 0; i < piece.PointCount(); ++i)
                AddLine(piece.PointWrapped(i).m_Position, piece.PointWrapped(i + 1).m_Position, kPieceEdgeColor);
    }

    for (const CShape* shape : m_Shapes) {
        const D3DCOLOR color = OutlineColor(*shape);
        // At the last point the index i + 1 wraps to the first and closes the outline: with four
        // points, the last line goes from 3 to 0.
        for (uint32_t i = 0; i < shape->PointCount(); ++i)
            AddLine(shape->PointWrapped(i).m_Position, shape->PointWrapped(i + 1).m_Position, color);
    }

    // The kind outline: the outline moved one unit inwards at every corner.
    for (const CShape* shape : m_Shapes) {
        // The shape in m_DrawnShape goes without its kind outline; the passes above still show it.
        if (shape == m_DrawnShape)
            continue;
        const D3DCOLOR color = KindColor(shape->Material());
        for (uint32_t i = 0; i < shape->PointCount(); ++i) {
            const CShapePoint& a = shape->PointWrapped(i);
            const CShapePoint& b = shape->PointWrapped(i + 1);
            AddLine(a.m_Position - a.m_CornerNormal, b.m_Position - b.m_CornerNormal, color);
        }
    }
    // The batch must be emptied before DrawObjects switches the device to another vertex buffer
    // and format.
    m_LineBatch.Flush();
}

void CLevelEditor::DrawObjects()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, m_FlyTexture.GetTexture());
    // The corners' texture coordinates reach beyond 0 to 1. Border addressing shows the image once
    // there, where wrapping would repeat it across the triangle.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    device->SetStreamSource(0, m_TriangleBatch.GetBuffer(), 0, sizeof(TexturedVertex));
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    for (const CLevelObject& object : m_Objects) {
        const float x = object.m_Position.x, y = object.m_Position.y;
        const float h = IsFly(object.m_Type) ? 4.0f : 9.0f;
        TexturedVertex* v = m_TriangleBatch.Reserve(3);
        // The image fills a square of side h centred on the object. With h = 9, v runs from 0 at y
        // + 4.5 to 1 at y - 4.5. The triangle narrows upwards, so the image's upper corners fall
        // outside it.
        v[0] = TexturedVertex(x, y + h, 0.0f, 0.5f, -0.5f);
        v[1] = TexturedVertex(x - h, y - h, 0.0f, -0.5f, 1.5f);
        v[2] = TexturedVertex(x + h, y - h, 0.0f, 1.5f, 1.5f);
    }
    m_TriangleBatch.Flush();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void CLevelEditor::DrawProps(const D3DXMATRIX& view, const D3DXMATRIX& projection)
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetVertexShader(m_VertexShader.GetVertexShader());
    device->SetPixelShader(m_PixelShader.GetPixelShader());
    device->SetVertexDeclaration(m_PropLibrary ? m_PropLibrary->VertexDeclaration().GetVertexDeclaration() : nullptr);
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    // Registers 4 to 7 receive the combined view and projection matrix, shared by the props of
    // this frame.
    device->SetVertexShaderConstantF(4, &viewProjection.m[0][0], 4);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // The meshes have depth and must hide their own far sides and each other. Lines and objects
    // wrote no depth, so props paint over them.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    for (CPropInstance* prop : m_Props) {
        CTexture* first = prop->GetTexture0();
        CTexture* second = prop->GetTexture1();
        // Both stages are set for each prop, even to null, so that a prop without a texture does
        // not take over the one before it.
        device->SetTexture(0, first ? first->GetTexture() : nullptr);
        device->SetTexture(1, second ? second->GetTexture() : nullptr);
        prop->Draw(m_D3D);
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // With the depth test off, the menus and the cursor cannot be hidden by a prop.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Back to the fixed pipeline, which the lines and objects of the next frame rely on.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}
