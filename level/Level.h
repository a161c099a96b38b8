// The playable level and the whole state of play in one object: its resources (made once by Init), the
// level read from "levels/" with its physics world, meshes and season scheme (made at every load), and the
// state that the frame of play runs on.
//
// Level.cpp: constructor, Init, ReleaseResources, destructor. LevelLoad.cpp: LoadLevel, NextLevel, Reset
// and the level list. LevelSetup.cpp: SetupLevel. LevelMeshes.cpp: BuildShapeMeshes. Seasons.cpp:
// SetScheme. LevelFrame.cpp and LevelDraw.cpp: the frame of play, the creature's rules and the drawing.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/MathTypes.h"
#include "foundation/Timer.h"
#include "foundation/UtlVector.h"
#include "host/graphics/D3DX9.h"
#include "level/LevelFile.h"
#include "level/Shape.h"
#include "physics/Physics.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "render/AnimatedMesh.h"
#include "render/D3DManager.h"
#include "render/DynamicVertexBuffer.h"
#include "render/ManagedStaticMesh.h"
#include "render/RenderQueue.h"
#include "render/ShaderHandle.h"
#include "render/Sprite.h"
#include "render/Texture.h"

#include "level/Creature.h"
#include "level/Fly.h"
#include "level/Wires.h"

class CGame;
class CCursor;
class CPropLibrary;

// The picture files behind the textures that SetupLevel and SetScheme load (LevelSetup.cpp). Loading a
// texture from the file it already holds, unchanged on disk since, with the same device and level count,
// keeps the texture instead of decoding the picture again.
class CKeptTextures {
public:
    CKeptTextures() = default;
    ~CKeptTextures() { Forget(); }
    CKeptTextures(const CKeptTextures&) = delete;
    CKeptTextures& operator=(const CKeptTextures&) = delete;

    // Afterwards `texture` holds the picture of `path` with `mipLevels` levels (0: a full chain), as
    // CTexture::Load gives it; a failed load throws as that does and leaves the texture empty.
    void Load(CTexture& texture, host::IDirect3DDevice9* device, const char16_t* path, host::UINT mipLevels);
    // Each as Load does, in this order; the files of those not kept are first decoded side by side, and
    // what is left of that is dropped before this returns.
    struct Wanted {
        CTexture* texture;
        const char16_t* path;
        host::UINT mipLevels;
    };
    void LoadAll(host::IDirect3DDevice9* device, std::span<const Wanted> wanted);
    // Lets go of every record: each texture is read from its file at its next load.
    void Forget();

    // A file as the file system describes it: which file it is, its size and its last change.
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    struct Entry;
    Entry* Find(const CTexture& texture);
    void Load(CTexture& texture, host::IDirect3DDevice9* device, const char16_t* path, host::UINT mipLevels,
              bool stamped, const FileStamp& stamp);
    bool Keeps(const Entry* entry, const CTexture& texture, host::IDirect3DDevice9* device, const char16_t* path,
               host::UINT mipLevels, bool stamped, const FileStamp& stamp) const;

    struct Entry {
        const CTexture* texture = nullptr;
        // What the texture held after the load, with a reference of our own: while we hold it, no other
        // texture can take its address, so finding it in the CTexture again means it was not replaced.
        host::IDirect3DTexture9* held = nullptr;
        std::u16string path;
        host::UINT mipLevels = 0;
        FileStamp file;
    };
    std::vector<Entry> m_Entries;
};

// The state of play.
enum PlayState : int32_t {
    PlayStateRespawning = -2, // fading in at the respawn point after a death
    PlayStateDying = -1,      // the picture fades out, time runs at a fifth of its speed
    PlayStatePlaying = 0,     // the only state in which the keys act and the creature can die
    PlayStateComplete = 1,    // the completion text shows until a key is held
    PlayStateFadingIn = 2,    // fading in after a level was loaded
};

// Results of CLevel::Frame.
inline constexpr int32_t kFrameNormal = 0;
inline constexpr int32_t kFrameNoFurtherLevel = 2;

// The number of wire slots: one per mouse button and one that is never fired.
inline constexpr uint32_t kWireSlotCount = 3;

class CLevel {
public:
    CLevel();
    ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Once, after the device exists: the batch, sprite, textures, render targets, creature mesh, sounds,
    // shaders, font and the level list. The game object is not kept. Throws what the resources throw.
    void Init(CGame* game, CD3DManager* manager, CTexture* cursorTexture, CCursor* cursor, CKeyStates* keyStates,
              CPropLibrary* propLibrary, CMediaPlayer* music);
    // Gives the font back; safe to call more than once.
    void ReleaseResources();

    // Reads "levels/" + name into the play state, sets its season scheme and sets it up for play. Throws
    // "File problem" for a name that cannot be opened (or that leaves "levels/"), a damaged file or one
    // that ends early, and "Empy level" for an empty file.
    void LoadLevel(const char16_t* name);
    // Loads the level after the current one in the level list (the first one when none is current); false,
    // loading nothing, for an empty list, a current level that the list does not name, or the last one.
    bool NextLevel();
    // Empties the world, the shapes, the meshes, the props and the flies and forgets the level's name.
    void Reset();

    // Turns the loaded data into a running level: health, world and forces, the creature at the respawn
    // point, the surface textures, the meshes and bodies of the shapes, the two screen quads.
    void SetupLevel();
    // The slab meshes of the visible shapes (inset by `scale`) into the static mesh and the chunk queue,
    // then one static body per shape, then the queue is sorted.
    void BuildShapeMeshes(float scale);
    // Backdrop layers, music, shader constants and glow of a season (0 to 3); other values change nothing.
    // m_Season stays as it is.
    void SetScheme(uint8_t season);

    // One frame of play: kFrameNormal, or kFrameNoFurtherLevel when the level was complete and no further
    // level follows (nothing is drawn then).
    int32_t Frame();
    // The creature's rules, called from its collision hooks.
    void Hurt();
    void Die();
    // Fires and takes back the wire of a slot from its mouse button's state.
    void UpdateWire(int32_t slot, ButtonState button);
    // The creature's animated mesh at its body's position.
    void DrawCreature();

    // ---- The state of play, in declaration order ----
    CD3DManager* m_D3D = nullptr;           // lent
    CTexture* m_CursorTexture = nullptr;    // lent
    CCursor* m_Cursor = nullptr;            // lent
    CKeyStates* m_KeyStates = nullptr;      // lent
    CDynamicVertexBuffer<TexturedVertex> m_TexturedBatch; // wires and flies
    CTimer m_Timer;
    CManagedStaticMesh m_StaticMesh;        // level meshes and the two screen quads
    StaticMeshHandle* m_BackdropQuad = nullptr;
    StaticMeshHandle* m_BlurQuad = nullptr;
    CTexture m_StoneAlbedo;
    CTexture m_StonesNormal;
    CTexture m_CreatureTexture;
    CTexture m_HealthTexture;
    CSprite m_HealthSprite;
    CPhysicsWorld m_World;
    CVector4 m_Bounds;                      // left, top, right, bottom, y up
    uint8_t m_Season = SeasonSpring;        // the level's scheme, as its file gives it
    CMediaPlayer m_WebSound;
    CMediaPlayer m_GrabSound;
    CMediaPlayer m_NoHitSound;
    CMediaPlayer m_FlySound;
    CMediaPlayer m_HurtSound;
    CMediaPlayer m_LoseSound;
    CMediaPlayer* m_Music = nullptr;        // lent: the game's music player
    CMediaPlayer m_WindPlayer;              // the autumn wind
    CShaderHandle m_MainVS;
    CShaderHandle m_MainPS;
    CShaderHandle m_BlurVS1;
    CShaderHandle m_BlurVS2;
    CShaderHandle m_BlurPS1;
    CShaderHandle m_BlurPS2;
    CTexture m_BlurTargetA;                 // 512 x 512 render targets
    CTexture m_BlurTargetB;
    CTexture m_BackdropLayers[3];
    CShaderHandle m_BackdropPS;
    CShaderHandle m_BackdropVS;
    PhysicsMaterial m_GroundMaterial;       // shared by every level body
    CConstantForce* m_Gust = nullptr;       // owned by the world
    CCreature* m_Creature = nullptr;        // owned by the world
    CAnimatedMesh m_AnimatedMesh;
    float m_Facing = 0.0f;
    float m_Tilt = 0.0f;
    float m_GroundTimer = 0.0f;
    int32_t m_FliesRemaining = 0;           // summed worth of the flies not yet caught
    int32_t m_FliesTotal = 0;               // summed worth of all the level's flies
    host::ID3DXFont* m_Font = nullptr;
    CRenderQueue m_ChunkQueue;              // the shapes' mesh chunks
    CRenderQueue m_PropQueue;               // the placed props
    CPropLibrary* m_PropLibrary = nullptr;  // lent
    CTexture m_SmoothAlbedo;
    CTexture m_SmoothNormal;
    CTexture m_HurtAlbedo;
    CTexture m_HurtNormal;
    CTexture m_WebTexture;
    CTexture m_FlyTexture;
    UtlVector<CFly> m_Flies;
    WireSlot m_WireSlots[kWireSlotCount];
    int32_t m_Health = 0;
    int32_t m_MaxHealth = 0;
    uint32_t m_NextHurtTime = 0;            // timeGetTime milliseconds
    float m_Fade = 0.0f;                    // 0 clear picture ... 1000 fully faded
    CVector2 m_RespawnPoint;
    CVector2 m_Aim;
    CVector2 m_Camera;
    CVector2 m_HintA;
    CVector2 m_HintB;
    CVector2 m_HintC;
    CVector2 m_Exit;
    CVector4 m_SchemeGlow;
    float m_PullLength = 0.0f;
    uint32_t m_NextLeapTime = 0;            // timeGetTime milliseconds
    PlayState m_PlayState = PlayStatePlaying;
    char16_t* m_LevelName = nullptr;        // owned (new[]); null: no current level
    UtlVector<char16_t*> m_LevelList;       // owned names (new[]) in playing order
    UtlVector<CVector2> m_Quicksaves;
    float m_QuicksaveTimer = 0.0f;          // seconds
    UtlVector<CShape> m_Shapes;
    // Declared last so that it lets go of its references before the textures above release theirs.
    CKeptTextures m_KeptTextures;

private:
    // Loading and set-up (LevelLoad.cpp, LevelSetup.cpp, LevelMeshes.cpp).
    void ReadLevelList();
    void ReadLevelFile(CSerializer& serializer);
    void SetLevelName(const char16_t* name);
    void BuildShapeBodies();

    // Frame of play and drawing (LevelFrame.cpp, LevelDraw.cpp)
    enum class PlayTextPlace { FlyCount, HintA, Tall, Short };
    void RunControls(float dt);
    void HoldAtRespawnPoint();
    void AnimateCreature(float dt);
    void ShowTextsAndPlaces(float dt);
    bool CreatureWithin(const CVector2& point, float distance) const;
    void TakeBackWire(WireSlot& slot);
    void MoveAndDrawFlies(float dt);
    void BeginPlayScene();
    void DrawBackdrop();
    void SetLevelCamera();
    void DrawLevelMeshes();
    void DrawWires();
    void DrawFlies(float dt);
    void DrawBlur();
    void DrawHud();
    void DrawPlayText(const char16_t* text, PlayTextPlace place);
};
