// The GUI manager: one element tree (a top-level container holding the windows), the menu texture with
// its four frame quads from which every widget background is drawn, the font of every widget text, and
// the popups, which take over the mouse or the keyboard for a while and run before the tree each frame.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "foundation/UtlVector.h"
#include "gui/GuiContainer.h"
#include "host/graphics/D3DX9.h"
#include "platform/CursorController.h"
#include "platform/Keyboard.h"
#include "render/Buffers.h"
#include "render/D3DManager.h"
#include "render/Texture.h"

// A frame quad: a unit square textured with one quarter of the menu texture.
enum GuiFrame : int {
    GUI_FRAME_WINDOW = 0,    // top left: window body, title bars, the buttons of menus and list boxes
    GUI_FRAME_CLOSE = 1,     // top right: close buttons and text fields
    GUI_FRAME_INNER = 2,     // bottom left: a window's inner area
    GUI_FRAME_SELECTION = 3, // bottom right: the selection mark of a list box
};

// Something that runs each frame before the tree's mouse pass until its Update returns false.
class CGuiPopup {
public:
    virtual ~CGuiPopup() = default;
    // true to keep running, false when finished (the manager then destroys it).
    virtual bool Update() = 0;

    // The element the popup works on, if any: a popup whose element is destroyed is ended without
    // running again.
    virtual CGuiElement* GetTarget() const { return nullptr; }
    void End() { m_Ended = true; }
    bool IsEnded() const { return m_Ended; }

private:
    bool m_Ended = false;
};

// Moves its target by the mouse's motion each frame while the left button is held.
class CGuiDragPopup : public CGuiPopup {
public:
    CGuiDragPopup(CGuiElement* target, CCursorController* mouse);
    bool Update() override;
    CGuiElement* GetTarget() const override { return m_Target; }

private:
    CVector2 m_Last;         // the mouse position at the previous update
    CGuiElement* m_Target;   // not owned
    CCursorController* m_Mouse;
};

class CGuiManager {
public:
    static constexpr const char16_t* kMenuTexturePath = u"data/MenuTex.bmp";
    static constexpr host::UINT kFrameQuadBytes = 448;
    static constexpr host::D3DCOLOR kTextColor = 0xFFCFCFCF;

    CGuiManager();
    // Destroys the running popups, the frame quads, the texture, the font and every window.
    ~CGuiManager();
    CGuiManager(const CGuiManager&) = delete;
    CGuiManager& operator=(const CGuiManager&) = delete;

    // Keeps the three pointers, loads the menu texture, writes the frame quads and creates the font.
    // Throws when the texture, the buffer or the font cannot be created.
    void Init(CD3DManager* d3d, CCursorController* mouse, CKeyStates* keys);
    // Runs the popups, then the tree's mouse pass; true when an element took the mouse. Elements closed
    // during the pass are destroyed before it returns.
    bool Update();
    // Sets up the screen-space camera and states and draws the tree; between BeginScene and EndScene.
    void Draw();
    // Frame quad `frame` stretched over the rect (screen pixels); inside Draw only.
    void DrawFrameQuad(int frame, const CVector4& rect);
    // The text in the rect with the font and the DT_ format flags; inside Draw only.
    void DrawText(const CVector4& rect, const char16_t* text, uint32_t format);
    // The manager owns the popup from now on.
    void AddPopup(CGuiPopup* popup);

    CGuiContainer* GetTopLevel() { return &m_TopLevel; }
    CD3DManager* GetD3D() const { return m_D3D; }
    CKeyStates* GetKeys() const { return m_Keys; }
    CCursorController* GetMouse() const { return m_Mouse; }
    host::ID3DXFont* GetFont() const { return m_Font; }
    CTexture& GetMenuTexture() { return m_MenuTexture; }
    CVertexBuffer& GetFrameQuads() { return m_FrameQuads; }
    uint32_t GetPopupCount() const { return m_Popups.Count(); }
    CGuiPopup* GetPopup(uint32_t index) const { return m_Popups.At(index); }

    // For the containers: an element taken out of the tree. Inside Update it waits in the graveyard
    // until the Update returns; otherwise it is destroyed at once.
    void DisposeElement(CGuiElement* element);
    // True when the element, or a container holding it, waits in the graveyard.
    bool IsRemoved(const CGuiElement* element) const;
    // For the element destructor: popups working on the element are ended.
    void ForgetElement(const CGuiElement* element);

private:
    void EmptyGraveyard();

    CD3DManager* m_D3D;
    CKeyStates* m_Keys;
    host::ID3DXFont* m_Font;
    CCursorController* m_Mouse;
    CGuiContainer m_TopLevel;
    CTexture m_MenuTexture;
    CVertexBuffer m_FrameQuads;
    UtlVector<CGuiPopup*> m_Popups;       // owned, in the order they were added
    UtlVector<CGuiElement*> m_Graveyard;  // owned: closed during Update, destroyed at its end
    bool m_InUpdate;
    bool m_ShuttingDown;
};
