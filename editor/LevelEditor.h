// The level editor screen: one level in editable form (shapes, placed props, level objects, bounds, season
// and starting point), shown through a free camera and changed through a tree of menu windows and a set of
// edit modes driven by the left and right mouse buttons.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "foundation/UtlVector.h"
#include "game/Cursor.h"
#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "level/LevelObject.h"
#include "level/Shape.h"
#include "platform/Keyboard.h"
#include "render/D3DManager.h"
#include "render/DynamicVertexBuffer.h"
#include "render/PropLibrary.h"
#include "render/RenderQueue.h"
#include "render/ShaderHandle.h"
#include "render/Texture.h"

class CGame;
class CGuiWindow;
class CGuiListBox;

// What the left and right mouse buttons do in the editor's frame.
enum EditMode : int {
    EditNone = 0,
    EditDrawShape = 1,
    EditMovePoint = 2,
    EditRemoveShape = 4,
    EditSetStart = 5,
    EditCreateProp = 6,
    EditRotateProp = 7,
    EditMoveProp = 8,
    EditRemoveProp = 9,
    EditSetVisibility = 10,
    EditSetKind = 11,
    EditPlaceObject = 12,
    EditMoveObject = 13,
    EditRemoveObject = 14,
    EditLeftBound = 18,
    EditTopBound = 19,
    EditRightBound = 20,
    EditBottomBound = 21,
};

class CLevelEditor : public CButtonListener {
public:
    // The command ids of the editor's menu buttons.
    enum Command : int {
        CmdEditShapes = 1,
        CmdShapeSettings = 2,
        CmdEditObjects = 4,
        CmdSetBounds = 5,
        CmdSetScheme = 6,
        CmdSetStart = 7,
        CmdSaveLevel = 8,
        CmdMainMenu = 9,
        CmdEditProps = 10,
        CmdCreateShape = 101,
        CmdMovePoint = 102,
        CmdRemoveShape = 103,
        CmdFlagInvisible = 201,
        CmdFlagVisible = 202,
        CmdSetNormal = 203,
        CmdSetSmooth = 204,
        CmdSetSlick = 205,
        CmdSetHurt = 206,
        CmdSetDeath = 207,
        CmdSetDrop = 208,
        CmdPlaceStaticFlies = 401,
        CmdPlaceHintA = 402,
        CmdPlaceExit = 403,
        CmdPlaceQuicksave = 404,
        CmdPlaceHintB = 405,
        CmdPlaceHintC = 406,
        CmdPlaceMovingFlies = 407,
        CmdPlaceFastFlies = 408,
        CmdMoveObject = 498,
        CmdRemoveObject = 499,
        CmdLeftBound = 501,
        CmdTopBound = 502,
        CmdRightBound = 503,
        CmdBottomBound = 504,
        CmdSchemeClosed = 600,
        CmdCreateProp = 1001,
        CmdMoveProp = 1002,
        CmdRotateProp = 1003,
        CmdRemoveProp = 1004,
    };

    CLevelEditor();
    ~CLevelEditor() override;
    CLevelEditor(const CLevelEditor&) = delete;
    CLevelEditor& operator=(const CLevelEditor&) = delete;

    // Once, after the prop library has loaded every prop mesh: the menus, the batches, the object
    // texture and the prop shaders. A null cursor gives the menus no mouse.
    void Init(CGame* game, CD3DManager* d3d, CTexture* cursorTexture, CCursor* cursor, CKeyStates* keys,
              CPropLibrary* library);
    // The level's file name relative to "levels/".
    void SetLevelFileName(const char16_t* name);
    // Reads "levels/" + the name into the editable level; an empty file gives a new level.
    void LoadLevel();
    // Writes the editable level to "levels/" + the name. The file is replaced only once the whole level
    // has reached the disk: on any failure the old file stays as it was and the failure is thrown.
    void SaveLevel();
    // One frame of the editor screen: menus, camera, edit mode, drawing and present.
    void Frame();
    void OnButton(CGuiElement* sender, int id) override;
    // Mode none; every shape deleted; the objects forgotten. Props, bounds, start, season and camera stay.
    void Clear();
    // Ends the outline being drawn, or the point move under way.
    void FinishShape();
    // Removes the shape from the list and deletes it.
    void DeleteShape(CShape* shape);
    void Release();

    // What the screen shows and edits, for the game shell and for tests.
    int GetMode() const { return m_Mode; }
    int GetSubMode() const { return m_SubMode; }
    const CVector3& GetCamera() const { return m_Camera; }
    void SetCamera(const CVector3& camera) { m_Camera = camera; }
    const CVector2& GetStart() const { return m_Start; }
    const CVector4& GetBounds() const { return m_Bounds; }
    uint8_t GetSeason() const { return m_Season; }
    const char16_t* GetLevelName() const { return m_LevelName; }
    const UtlVector<CShape*>& GetShapes() const { return m_Shapes; }
    const UtlVector<CLevelObject>& GetObjects() const { return m_Objects; }
    const UtlVector<CPropInstance*>& GetProps() const { return m_Props; }
    CShape* GetDrawnShape() const { return m_DrawnShape; }
    CShapePoint* GetCurrentPoint() const { return m_CurrentPoint; }
    CPropInstance* GetCurrentProp() const { return m_CurrentProp; }
    CLevelObject* GetMovedObject() const { return m_MovedObject; }
    CGuiManager& GetGui() { return m_Gui; }
    CGuiWindow* GetEditMenu() const { return m_EditMenu; }
    CGuiWindow* GetBrushesWindow() const { return m_BrushesWindow; }
    CGuiWindow* GetShapeSettingsWindow() const { return m_ShapeSettingsWindow; }
    CGuiWindow* GetSchemeWindow() const { return m_SchemeWindow; }
    CGuiWindow* GetBoundsWindow() const { return m_BoundsWindow; }
    CGuiWindow* GetPropsWindow() const { return m_PropsWindow; }
    CGuiWindow* GetObjectsWindow() const { return m_ObjectsWindow; }
    CGuiListBox* GetSchemeList() const { return m_SchemeList; }
    CGuiListBox* GetPropList() const { return m_PropList; }

    // The world position under a screen position with the current camera.
    CVector2 ScreenToWorld(const CVector2& screen) const;

private:
    void BuildMenus();
    void BeginShape();
    void RunEditMode(const CVector2& world, int left, int right);
    void PickPoint(const CVector2& world);
    CShape* PickShape(const CVector2& world) const;
    int NearestProp(const CVector2& world) const;
    int NearestObject(const CVector2& world) const;
    void DeleteProps();
    void Draw();
    void DrawLines();
    void AddLine(const CVector2& a, const CVector2& b, host::D3DCOLOR color);
    void DrawObjects();
    void DrawProps(const host::D3DXMATRIX& view, const host::D3DXMATRIX& projection);
    void WriteLevel(CSerializer& s) const;

    CD3DManager* m_D3D;
    CTexture* m_CursorTexture;
    CCursor* m_Cursor;
    CKeyStates* m_KeyStates;
    CGuiManager m_Gui;
    CGuiWindow* m_EditMenu;
    CGuiWindow* m_BrushesWindow;
    CGuiWindow* m_ShapeSettingsWindow;
    CGuiWindow* m_SchemeWindow;
    CGuiWindow* m_BoundsWindow;
    CGuiWindow* m_PropsWindow;
    CGuiWindow* m_ObjectsWindow;
    CGuiListBox* m_SchemeList;
    CGuiListBox* m_PropList;
    CDynamicVertexBuffer<ColoredVertex> m_LineBatch;
    CDynamicVertexBuffer<TexturedVertex> m_TriangleBatch;
    UtlVector<CLevelObject> m_Objects;
    UtlVector<CPropInstance*> m_Props;
    CShaderHandle m_VertexShader;
    CShaderHandle m_PixelShader;
    CTexture m_FlyTexture;
    CPropInstance* m_CurrentProp;
    CLevelObject* m_MovedObject;
    CGame* m_Game;
    CPropLibrary* m_PropLibrary;
    CVector2 m_Start;
    CVector4 m_Bounds;
    uint8_t m_Season;
    int m_Mode;
    int m_SubMode;
    char16_t* m_LevelName;
    CShape* m_DrawnShape;
    CShapePoint* m_CurrentPoint;
    // Set while m_CurrentPoint is the rubber-band point of an outline being drawn, not a point of a
    // finished outline that is being moved: only the former is dropped when the drawing ends.
    bool m_RubberBand;
    UtlVector<CShape*> m_Shapes;
    CVector3 m_Camera;
};
