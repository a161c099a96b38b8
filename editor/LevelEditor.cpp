// The editor object: construction, the menu tree, the command handler and the small operations.
#include "editor/LevelEditor.h"

#include <cfloat>

#include "foundation/Strings.h"
#include "game/Game.h"
#include "gui/GuiContainer.h"
#include "gui/GuiListBox.h"

using namespace host;

namespace {

const CVector4 kButtonRect(0.0f, 0.0f, 130.0f, 25.0f);
const CVector4 kSpacerRect(0.0f, 0.0f, 5.0f, 5.0f);
// Every window is fitted to its content, so only its top-left matters when it is made.
const CVector4 kMainWindowRect(5.0f, 5.0f, 155.0f, 105.0f);
// Its left edge, x = 155, is where kMainWindowRect ends, so a sub-menu stands beside the main
// menu.
const CVector4 kSubWindowRect(155.0f, 5.0f, 305.0f, 105.0f);

// The id is ignored for a spacer, which is why spacers are written { nullptr, 0 }.
struct MenuEntry {
    const char16_t* caption; // null: a spacer
    int id;
};

// The CGuiCallback carries the listener and the id, so a click on the button arrives as
// OnButton(sender, id).
void AddButton(CGuiWindow* window, CButtonListener* listener, const char16_t* caption, int id)
{
    window->AddChildFlow(true, new CGuiButton(kButtonRect, caption, GUI_FRAME_WINDOW, new CGuiCallback(listener, id), nullptr));
}

// Appends the entries in the order given, after whatever the window already holds: the props
// window gets a button and a list first. It does not resize the window, so callers run
// FitToChildren afterwards.
void AddEntries(CGuiWindow* window, CButtonListener* listener, std::initializer_list<MenuEntry> entries)
{
    for (const MenuEntry& e : entries) {
        if (e.caption)
            AddButton(window, listener, e.caption, e.id);
        else
            window->AddChildFlow(true, new CGuiLabel(kSpacerRect, nullptr, -1));
    }
}

} // namespace

// Nothing here touches the device; the editor is unusable until Init. A camera height of 0 makes
// ScreenToWorld map every screen position to the camera's own position, and Init replaces it.
CLevelEditor::CLevelEditor()
    : m_D3D(nullptr)
    , m_CursorTexture(nullptr)
    , m_Cursor(nullptr)
    , m_KeyStates(nullptr)
    , m_EditMenu(nullptr)
    , m_BrushesWindow(nullptr)
    , m_ShapeSettingsWindow(nullptr)
    , m_SchemeWindow(nullptr)
    , m_BoundsWindow(nullptr)
    , m_PropsWindow(nullptr)
    , m_ObjectsWindow(nullptr)
    , m_SchemeList(nullptr)
    , m_PropList(nullptr)
    , m_LineBatch(D3DPT_LINELIST, 512, 4)
    , m_TriangleBatch(D3DPT_TRIANGLELIST, 512, 4)
    , m_CurrentProp(nullptr)
    , m_MovedObject(nullptr)
    , m_Game(nullptr)
    , m_PropLibrary(nullptr)
    , m_Start(0.0f, 0.0f)
    , m_Bounds(0.0f, 0.0f, 0.0f, 0.0f)
    , m_Season(0)
    , m_Mode(EditNone)
    , m_SubMode(0)
    , m_LevelName(nullptr)
    , m_DrawnShape(nullptr)
    , m_CurrentPoint(nullptr)
    , m_RubberBand(false)
    , m_Camera(0.0f, 0.0f, 0.0f)
{
}

// Clear leaves the props alone, so they need their own call. The name is null if none was ever
// set, which delete[] accepts.
CLevelEditor::~CLevelEditor()
{
    Clear();
    DeleteProps();
    delete[] m_LevelName;
}

// Needs a valid d3d, because its device is fetched at once. m_Gui is initialised before
// BuildMenus, which hangs every window on its top level.
void CLevelEditor::Init(CGame* game, CD3DManager* d3d, CTexture* cursorTexture, CCursor* cursor, CKeyStates* keys,
                        CPropLibrary* library)
{
    m_Game = game;
    m_D3D = d3d;
    m_CursorTexture = cursorTexture;
    m_Cursor = cursor;
    m_KeyStates = keys;
    m_PropLibrary = library;
    m_MovedObject = nullptr;

    m_Gui.Init(d3d, cursor ? static_cast<CCursorController*>(cursor) : nullptr, keys);
    m_LineBatch.Init(d3d->GetDevice());
    m_TriangleBatch.Init(d3d->GetDevice());
    // At height 50 ScreenToWorld gives 50 / 384 * 0.615, about 0.08 world units per pixel: the
    // 1024 by 768 screen covers 82 by 61.5 units, and edge scrolling moves 0.02 * 50 = 1 unit per
    // frame.
    m_Camera = CVector3(0.0f, 0.0f, 50.0f);

    // Old children go first, so the tree built next is the only one. BuildMenus then assigns every
    // window and list member anew, leaving no pointer to a deleted element.
    m_Gui.GetTopLevel()->DeleteAllChildren();
    BuildMenus();

    m_FlyTexture.Load(d3d->GetDevice(), u"data/Fly.png", 1);
    m_VertexShader.CreateVertexShaderFromFile(d3d->GetDevice(), u"EditorShader.txt", "VertexShader", "vs_2_0", 0);
    m_PixelShader.CreatePixelShaderFromFile(d3d->GetDevice(), u"EditorShader.txt", "PixelShader", "ps_2_0", 0);
}

// Main menu buttons carry ids below 100 and sub-menu buttons carry larger ones; OnButton relies on
// that split to decide when to close the sub-menus. Each window is fitted only after its children
// are in.
void CLevelEditor::BuildMenus()
{
    CGuiContainer* top = m_Gui.GetTopLevel();
    // Sub-menus all stand at the same place, start hidden and only hide when closed.
    auto subMenu = [&](const char16_t* title, CGuiCallbackBase* onClose) {
        CGuiWindow* window = new CGuiWindow(kSubWindowRect, title, true, onClose, false);
        top->AddChild(window);
        *window->VisibleFlag() = 0;
        *window->HideOnCloseFlag() = 1;
        return window;
    };

    m_EditMenu = new CGuiWindow(kMainWindowRect, u"Edit Menu", false, nullptr, false);
    top->AddChild(m_EditMenu);
    *m_EditMenu->VisibleFlag() = 1;
    AddEntries(m_EditMenu, this,
               { { u"Edit shapes", CmdEditShapes },
                 { u"Set shape settings", CmdShapeSettings },
                 { nullptr, 0 },
                 { u"Edit objects", CmdEditObjects },
                 { u"Edit props", CmdEditProps },
                 { nullptr, 0 },
                 { u"Set bounds", CmdSetBounds },
                 { u"Set scheme", CmdSetScheme },
                 { u"Set starting point", CmdSetStart },
                 { nullptr, 0 },
                 { u"Save level", CmdSaveLevel },
                 { u"Main menu", CmdMainMenu } });
    m_EditMenu->FitToChildren();

    m_BrushesWindow = subMenu(u"Edit brushes", nullptr);
    AddEntries(m_BrushesWindow, this,
               { { u"Create new shape", CmdCreateShape }, { u"Move point", CmdMovePoint }, { u"Remove shape", CmdRemoveShape } });
    m_BrushesWindow->FitToChildren();

    // The only sub-menu with a close callback. Selecting a row does not change m_Season by itself;
    // the list is read when CmdSchemeClosed arrives.
    m_SchemeWindow = subMenu(u"Edit scheme", new CGuiCallback(this, CmdSchemeClosed));
    m_SchemeList = new CGuiListBox(CVector4(0.0f, 0.0f, 150.0f, 100.0f), 20.0f, 2.0f);
    m_SchemeWindow->AddChildFlow(true, m_SchemeList);
    m_SchemeWindow->FitToChildren();
    // m_Season is taken straight from the list's selection, so the order of these rows defines the
    // season numbers.
    for (const char16_t* season : { u"Spring", u"Summer", u"Autumn", u"Winter" })
        m_SchemeList->AddItem(season);
    m_SchemeWindow->FitToChildren();

    m_PropsWindow = subMenu(u"Edit props", nullptr);
    AddButton(m_PropsWindow, this, u"Create new prop", CmdCreateProp);
    m_PropList = new CGuiListBox(CVector4(0.0f, 0.0f, 130.0f, 300.0f), 20.0f, 2.0f);
    m_PropsWindow->AddChildFlow(true, m_PropList);
    // EditCreateProp hands the selected item to m_PropLibrary->GetMesh, so these entries serve as
    // mesh names and not just as captions.
    m_PropList->FillFromFolder(u"data/*.tarvikprop");
    AddEntries(m_PropsWindow, this,
               { { u"Move prop", CmdMoveProp }, { u"Rotate prop", CmdRotateProp }, { u"Remove prop", CmdRemoveProp } });
    m_PropsWindow->FitToChildren();

    m_ObjectsWindow = subMenu(u"Edit objects", nullptr);
    // The rows need not follow the numeric order of their ids, since OnButton handles each
    // placement command by name.
    AddEntries(m_ObjectsWindow, this,
               { { u"Place static flies", CmdPlaceStaticFlies },
                 { u"Place moving flies", CmdPlaceMovingFlies },
                 { u"Place fast flies", CmdPlaceFastFlies },
                 { u"Place hint A", CmdPlaceHintA },
                 { u"Place hint B", CmdPlaceHintB },
                 { u"Place hint C", CmdPlaceHintC },
                 { u"Place exit", CmdPlaceExit },
                 { u"Place quicksave", CmdPlaceQuicksave },
                 { u"Move", CmdMoveObject },
                 { u"Remove", CmdRemoveObject } });
    m_ObjectsWindow->FitToChildren();

    m_BoundsWindow = subMenu(u"Edit bounds", nullptr);
    AddEntries(m_BoundsWindow, this,
               { { u"Set left bound", CmdLeftBound },
                 { u"Set top bound ", CmdTopBound },
                 { u"Set right bound", CmdRightBound },
                 { u"Set bottom bound", CmdBottomBound } });
    m_BoundsWindow->FitToChildren();

    m_ShapeSettingsWindow = subMenu(u"Edit shape settings", nullptr);
    AddEntries(m_ShapeSettingsWindow, this,
               { { u"Flag as invisible", CmdFlagInvisible },
                 { u"Flag as visible", CmdFlagVisible },
                 { u"Set as normal", CmdSetNormal },
                 { u"Set as smooth", CmdSetSmooth },
                 { u"Set as slick", CmdSetSlick },
                 { u"Set as hurt", CmdSetHurt },
                 { u"Set as death", CmdSetDeath },
                 { u"Set as drop", CmdSetDrop } });
    m_ShapeSettingsWindow->FitToChildren();
}

// Works in three steps: end the current action, close the sub-menus for a main menu command, then
// carry out the new command. Most commands only set m_Mode, and RunEditMode does the work in later
// frames until another command arrives. m_SubMode keeps its old value unless the new mode reads
// it.
void CLevelEditor::OnButton(CGuiElement* sender, int id)
{
    // Every command ends what the mouse was doing: drags stop, an outline being drawn is finished without
    // being built, and a point being moved is put down where it is.
    m_Mode = EditNone;
    // RunEditMode drops these on a button release only in the matching mode. Left set, the old
    // prop or object would jump to the cursor when its move mode was chosen again.
    m_CurrentProp = nullptr;
    m_MovedObject = nullptr;
    // Must follow m_Mode = EditNone: in EditDrawShape, FinishShape would build the outline and
    // begin another. An outline with two or fewer placed points is deleted; with three clicks
    // there are four points, the rubber-band one goes and three stay.
    FinishShape();

    // Ids from 100 up come from inside a sub-menu, which has to stay open. Command 600 is not
    // below 100, so the nested OnButton call closes nothing further. It also resets m_Mode, so
    // this loop has to run before the switch sets the new mode.
    if (id < 100) {
        // Closing "Edit scheme" runs command 600, which applies the season chosen in its list.
        for (CGuiWindow* window :
             { m_BrushesWindow, m_BoundsWindow, m_SchemeWindow, m_PropsWindow, m_ShapeSettingsWindow, m_ObjectsWindow })
            if (window)
                window->OnClose();
    }

    // Hides nothing itself: the commands that use it are all below 100, so the loop above has
    // already closed the other sub-menus.
    auto show = [](CGuiWindow* window) {
        if (window)
            *window->VisibleFlag() = 1;
    };
    switch (id) {
    case CmdEditShapes:
        show(m_BrushesWindow);
        break;
    case CmdShapeSettings:
        show(m_ShapeSettingsWindow);
        break;
    case CmdEditObjects:
        show(m_ObjectsWindow);
        break;
    case CmdSetBounds:
        show(m_BoundsWindow);
        break;
    case CmdSetScheme:
        show(m_SchemeWindow);
        break;
    case CmdSetStart:
        m_Mode = EditSetStart;
        break;
    // FinishShape has already removed the rubber-band point, so it cannot reach the file. A failed
    // save throws, and nothing here catches it.
    case CmdSaveLevel:
        SaveLevel();
        break;
    case CmdMainMenu:
        if (m_Game)
            m_Game->GoToMainMenu();
        break;
    case CmdEditProps:
        show(m_PropsWindow);
        break;
    // Any earlier outline was finished above and remains in m_Shapes; BeginShape only moves
    // m_DrawnShape on to a new one.
    case CmdCreateShape:
        m_Mode = EditDrawShape;
        BeginShape();
        break;
    case CmdMovePoint:
        m_Mode = EditMovePoint;
        break;
    case CmdRemoveShape:
        m_Mode = EditRemoveShape;
        break;
    case CmdFlagInvisible:
    case CmdFlagVisible:
        // The sub-mode is the flag itself: 201 - 201 = 0 for invisible, 202 - 201 = 1 for visible.
        m_Mode = EditSetVisibility;
        m_SubMode = id - CmdFlagInvisible;
        break;
    case CmdSetNormal:
    case CmdSetSmooth:
    case CmdSetSlick:
    case CmdSetHurt:
    case CmdSetDeath:
    case CmdSetDrop:
        // Gives 0 for CmdSetNormal (203) up to 5 for CmdSetDrop (208). RunEditMode stores this
        // number as the shape's material, so these ids must stay consecutive and in the order of
        // the material values.
        m_Mode = EditSetKind;
        m_SubMode = id - CmdSetNormal;
        break;
    // The placement commands name their object type instead of computing it from the id, so new
    // ids can be added in any order.
    case CmdPlaceStaticFlies:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectStaticFlies;
        break;
    case CmdPlaceHintA:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectHintA;
        break;
    case CmdPlaceExit:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectExit;
        break;
    case CmdPlaceQuicksave:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectQuicksave;
        break;
    case CmdPlaceHintB:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectHintB;
        break;
    case CmdPlaceHintC:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectHintC;
        break;
    case CmdPlaceMovingFlies:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectMovingFlies;
        break;
    case CmdPlaceFastFlies:
        m_Mode = EditPlaceObject;
        m_SubMode = LevelObjectFastFlies;
        break;
    case CmdMoveObject:
        m_Mode = EditMoveObject;
        break;
    case CmdRemoveObject:
        m_Mode = EditRemoveObject;
        break;
    case CmdLeftBound:
        m_Mode = EditLeftBound;
        break;
    case CmdTopBound:
        m_Mode = EditTopBound;
        break;
    case CmdRightBound:
        m_Mode = EditRightBound;
        break;
    case CmdBottomBound:
        m_Mode = EditBottomBound;
        break;
    case CmdSchemeClosed:
        if (m_SchemeList)
            m_Season = uint8_t(m_SchemeList->GetSelected());
        break;
    // Places one prop per command: the press that creates it switches the mode to EditRotateProp.
    case CmdCreateProp:
        m_Mode = EditCreateProp;
        break;
    case CmdMoveProp:
        m_Mode = EditMoveProp;
        break;
    case CmdRotateProp:
        m_Mode = EditRotateProp;
        break;
    case CmdRemoveProp:
        m_Mode = EditRemoveProp;
        break;
    default:
        break;
    }
}

// The shape joins m_Shapes at once, so Clear and DeleteShape can free it even while it is
// unfinished. The mode is left to the callers, which are in EditDrawShape already.
void CLevelEditor::BeginShape()
{
    CShape* shape = new CShape();
    shape->VisibleFlag() = 1;
    shape->Material() = MaterialNormal;
    m_Shapes.Append(shape);
    m_DrawnShape = shape;
    // The rubber-band point: the next frame moves it to the cursor.
    m_CurrentPoint = &shape->AddPoint(CVector2(FLT_MAX, FLT_MAX));
    // Without this FinishShape would treat the point as part of a finished outline and keep it.
    m_RubberBand = true;
}

// The shapes are owned through pointers and must be deleted, while the objects are held by value.
// The pointers reset below lead into those two lists and would dangle otherwise.
void CLevelEditor::Clear()
{
    m_Mode = EditNone;
    m_Shapes.DeleteAll();
    m_Objects.Clear();
    m_DrawnShape = nullptr;
    m_CurrentPoint = nullptr;
    m_RubberBand = false;
    m_MovedObject = nullptr;
}

// m_CurrentProp may point at one of the deleted props, so it is reset with them.
void CLevelEditor::DeleteProps()
{
    m_Props.DeleteAll();
    m_CurrentProp = nullptr;
}

void CLevelEditor::Release()
{
    Clear();
    m_LineBatch.Release();
}

// A null name is stored as an empty string, so m_LevelName is never null after this call. If the
// copy throws, the old name is still in place.
void CLevelEditor::SetLevelFileName(const char16_t* name)
{
    // Copied before the old name is freed, so the editor's own name may be passed.
    char16_t* copy = WideDuplicate(name ? name : u"");
    delete[] m_LevelName;
    m_LevelName = copy;
}
