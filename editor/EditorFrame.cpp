// One frame of the editor: menus first, then the camera, then the edit mode on the mouse buttons, then the
// picture. Also the end of an outline and the removal of a shape.
#include <cmath>

#include "editor/LevelEditor.h"
#include "gui/GuiListBox.h"

namespace {

// A copy of v with length 1; the zero vector gives (1, 0).
CVector2 Unit(CVector2 v)
{
    v.SetLength(1.0f);
    return v;
}

// Strictly inside the convex piece: the point lies right of every edge of the clockwise corners.
bool PieceHolds(const CShapePiece& piece, const CVector2& w)
{
    const uint32_t n = piece.PointCount();
    if (n == 0)
        return false;
    for (uint32_t j = 0; j < n; ++j) {
        const CVector2& q = piece.PointWrapped(j).m_Position;
        const CVector2& next = piece.PointWrapped(j + 1).m_Position;
        if (Unit(next - q).Cross(Unit(w - q)) >= 0.0f)
            return false;
    }
    return true;
}

const float kFarAway = 100000000.0f;

} // namespace

CVector2 CLevelEditor::ScreenToWorld(const CVector2& screen) const
{
    const float scale = m_Camera.z / 384.0f;
    CVector2 w = CVector2(screen.x - 512.0f, -(screen.y - 384.0f)) * scale * 0.615f;
    return w + CVector2(m_Camera.x, m_Camera.y);
}

void CLevelEditor::Frame()
{
    // The menus act first; commands reach OnButton here. A frame in which they took the mouse leaves the
    // camera, the wheel and the level alone.
    const bool guiTookMouse = m_Gui.Update();
    if (!guiTookMouse && m_Cursor) {
        const CVector2 cursor = m_Cursor->GetPosition();
        const float step = 0.02f * m_Camera.z;
        if (cursor.x < 10.0f)
            m_Camera.x -= step;
        if (cursor.y < 10.0f)
            m_Camera.y += step;
        if (cursor.x > 1014.0f)
            m_Camera.x += step;
        if (cursor.y > 758.0f)
            m_Camera.y -= step;

        float* wheel = m_Cursor->GetWheel();
        const float w = *wheel;
        if (w > 0.0f)
            m_Camera.z = m_Camera.z * std::pow(0.995f, w);
        else if (w < 0.0f)
            m_Camera.z = m_Camera.z * (2.0f - std::pow(0.995f, -w));
        *wheel = 0.0f;

        RunEditMode(ScreenToWorld(cursor), *m_Cursor->LeftButton(), *m_Cursor->RightButton());
    }
    Draw();
}

void CLevelEditor::RunEditMode(const CVector2& w, int left, int right)
{
    switch (m_Mode) {
    case EditDrawShape:
        if (m_CurrentPoint)
            m_CurrentPoint->m_Position = w;
        if (left == BUTTON_RELEASED && m_DrawnShape) {
            // The point that followed the cursor stays; the new one follows it from now on.
            m_CurrentPoint = &m_DrawnShape->AddPoint(w);
            m_RubberBand = true;
        }
        if (right == BUTTON_RELEASED)
            FinishShape();
        break;
    case EditMovePoint:
        if (left == BUTTON_PRESSED)
            PickPoint(w);
        if (left == BUTTON_RELEASED && m_CurrentPoint) {
            m_DrawnShape->Build();
            m_CurrentPoint = nullptr;
        }
        if (m_CurrentPoint)
            m_CurrentPoint->m_Position = w;
        break;
    case EditRemoveShape:
        m_DrawnShape = nullptr;
        if (left == BUTTON_PRESSED)
            if (CShape* shape = PickShape(w))
                DeleteShape(shape);
        break;
    case EditSetStart:
        if (left == BUTTON_PRESSED)
            m_Start = w;
        break;
    case EditCreateProp:
        if (left == BUTTON_PRESSED && m_PropLibrary && m_PropList) {
            CPropMesh* mesh = m_PropLibrary->GetMesh(m_D3D, m_PropList->GetSelectedItem());
            CPropInstance* prop = new CPropInstance(mesh, CVector3(w.x, w.y, 0.0f), 0.0f);
            m_Props.Append(prop);
            m_CurrentProp = prop;
            // Holding the button on turns the new prop towards the cursor.
            m_Mode = EditRotateProp;
        }
        break;
    case EditRotateProp:
        if (left == BUTTON_PRESSED) {
            const int i = NearestProp(w);
            m_CurrentProp = i >= 0 ? m_Props[uint32_t(i)] : nullptr;
        }
        if (left == BUTTON_RELEASED)
            m_CurrentProp = nullptr;
        if (m_CurrentProp) {
            // Angle gives the zero vector (the cursor on the prop itself) the direction (1, 0), so the
            // rotation stays a number.
            const CVector3 p = m_CurrentProp->GetPosition();
            m_CurrentProp->SetRotation((w - CVector2(p.x, p.y)).Angle() - 3.14159265358979f / 2.0f);
        }
        break;
    case EditMoveProp:
        if (left == BUTTON_PRESSED) {
            const int i = NearestProp(w);
            m_CurrentProp = i >= 0 ? m_Props[uint32_t(i)] : nullptr;
        }
        if (left == BUTTON_RELEASED)
            m_CurrentProp = nullptr;
        if (m_CurrentProp)
            m_CurrentProp->SetPosition(w);
        break;
    case EditRemoveProp:
        if (left == BUTTON_PRESSED) {
            const int i = NearestProp(w);
            if (i >= 0) {
                CPropInstance* prop = m_Props[uint32_t(i)];
                m_Props.RemoveAt(uint32_t(i));
                if (m_CurrentProp == prop)
                    m_CurrentProp = nullptr;
                delete prop;
            }
        }
        break;
    case EditSetVisibility:
        m_DrawnShape = nullptr;
        if (left == BUTTON_PRESSED) {
            if (CShape* shape = PickShape(w))
                shape->VisibleFlag() = m_SubMode != 0 ? 1 : 0;
            m_DrawnShape = nullptr;
        }
        break;
    case EditSetKind:
        m_DrawnShape = nullptr;
        if (left == BUTTON_PRESSED) {
            if (CShape* shape = PickShape(w))
                shape->Material() = uint8_t(m_SubMode);
            m_DrawnShape = nullptr;
        }
        break;
    case EditPlaceObject:
        if (left == BUTTON_PRESSED)
            m_Objects.Append(CLevelObject(LevelObjectType(m_SubMode), w));
        break;
    case EditMoveObject:
        if (left == BUTTON_PRESSED) {
            const int i = NearestObject(w);
            m_MovedObject = i >= 0 ? &m_Objects[uint32_t(i)] : nullptr;
        }
        if (left == BUTTON_RELEASED)
            m_MovedObject = nullptr;
        if (m_MovedObject)
            m_MovedObject->m_Position = w;
        break;
    case EditRemoveObject:
        if (left == BUTTON_PRESSED) {
            const int i = NearestObject(w);
            if (i >= 0)
                m_Objects.RemoveAt(uint32_t(i));
        }
        break;
    case EditLeftBound:
        if (left == BUTTON_HELD)
            m_Bounds.x = w.x;
        break;
    case EditTopBound:
        if (left == BUTTON_HELD)
            m_Bounds.y = w.y;
        break;
    case EditRightBound:
        if (left == BUTTON_HELD)
            m_Bounds.z = w.x;
        break;
    case EditBottomBound:
        if (left == BUTTON_HELD)
            m_Bounds.w = w.y;
        break;
    default:
        break;
    }
}

void CLevelEditor::PickPoint(const CVector2& w)
{
    // Every shape with a point near the cursor is left unbuilt; the last hit is the one that moves.
    for (CShape* shape : m_Shapes) {
        for (CShapePoint& point : shape->m_Points) {
            if ((point.m_Position - w).Length() < 1.0f) {
                m_DrawnShape = shape;
                m_CurrentPoint = &point;
                m_RubberBand = false;
                shape->ResetBuildState();
            }
        }
    }
}

CShape* CLevelEditor::PickShape(const CVector2& w) const
{
    CShape* hit = nullptr;
    for (CShape* shape : m_Shapes)
        for (const CShapePiece& piece : shape->m_Pieces)
            if (PieceHolds(piece, w))
                hit = shape;
    return hit;
}

int CLevelEditor::NearestProp(const CVector2& w) const
{
    float best = kFarAway;
    int pick = -1;
    for (uint32_t i = 0; i < m_Props.Count(); ++i) {
        const CVector3 p = m_Props[i]->GetPosition();
        const float d = (CVector2(p.x, p.y) - w).Length();
        if (d < best) {
            best = d;
            pick = int(i);
        }
    }
    return pick;
}

int CLevelEditor::NearestObject(const CVector2& w) const
{
    float best = kFarAway;
    int pick = -1;
    for (uint32_t i = 0; i < m_Objects.Count(); ++i) {
        const float d = (m_Objects[i].m_Position - w).Length();
        if (d < best) {
            best = d;
            pick = int(i);
        }
    }
    return pick;
}

void CLevelEditor::FinishShape()
{
    if (!m_CurrentPoint)
        return;
    if (!m_RubberBand) {
        // A point of a finished outline is being moved: put it down where it is, as its release would.
        m_CurrentPoint = nullptr;
        if (m_DrawnShape)
            m_DrawnShape->Build();
        return;
    }

    m_DrawnShape->RemovePoint(m_CurrentPoint);
    m_CurrentPoint = nullptr;
    m_RubberBand = false;
    if (m_DrawnShape->PointCount() <= 2) {
        DeleteShape(m_DrawnShape);
        if (m_Mode == EditDrawShape)
            BeginShape();
        return;
    }
    if (m_Mode == EditDrawShape) {
        m_DrawnShape->Build();
        m_DrawnShape->VisibleFlag() = 1;
        m_DrawnShape->Material() = MaterialNormal;
        BeginShape();
    }
    // Otherwise (a command ended the drawing) the outline stays as drawn, unbuilt, and stays the drawn
    // shape.
}

void CLevelEditor::DeleteShape(CShape* shape)
{
    const uint32_t i = m_Shapes.IndexOf(shape);
    if (i == UtlVector<CShape*>::InvalidIndex)
        return;
    m_Shapes.RemoveAt(i);
    if (m_DrawnShape == shape) {
        m_DrawnShape = nullptr;
        m_CurrentPoint = nullptr;
        m_RubberBand = false;
    }
    delete shape;
}
