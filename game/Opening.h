// The opening intro: glowing tendrils grow from two seeds, branch and fade into a render target that is
// never cleared while they grow, the makers' logo flashes over them, and the target reaches the screen
// through a pixel shader that fades the picture in and out. Everything it shows comes from one archive.
#pragma once
#include <cstdint>

#include "foundation/FileArchive.h"
#include "foundation/MathTypes.h"
#include "foundation/Timer.h"
#include "foundation/UtlVector.h"
#include "render/Buffers.h"
#include "render/D3DManager.h"
#include "render/ShaderHandle.h"
#include "render/Texture.h"

class COpening;

// One living tendril tip. The angle 0 grows towards +y; x follows the sine, y the cosine.
class COpeningBranch {
public:
    COpeningBranch(float x, float y, float angle, float curl, float age, float speed);

    // Grows by one step: forks, side shoots, a speck drawn at the new place, death above age 60.
    // The branch may delete itself; nothing of it is touched afterwards.
    void Update(float step);

    float m_X, m_Y;
    float m_Angle;
    float m_Curl;
    float m_Age;
    float m_Speed;
};

// Through these the branches reach the running intro: it is set by Start.
extern COpening* g_CurrentOpening;
// Every branch's curl grows by this factor per unit of growth; drawn anew by Start.
extern float g_GrowthFactor;

class COpening {
public:
    explicit COpening(CD3DManager* manager);
    ~COpening();
    COpening(const COpening&) = delete;
    COpening& operator=(const COpening&) = delete;

    // Loads the archive, the two pictures, the pixel shader and the render target. A negative colour
    // channel makes all three random.
    void Init(const char* archivePath, float showTime, float r, float g, float b);
    // Seeds the tendrils and clears the target.
    void Start();
    // One frame: grows, draws and presents; false once the fade-out has ended (nothing is presented then).
    bool Frame();
    // Starts the fade-out from wherever the fade stands.
    void Skip();
    // Everything but the shader, which stays until destruction.
    void Release();

    void AddBranch(COpeningBranch* branch);
    void RemoveBranch(COpeningBranch* branch);
    void DrawSpeck(float x, float y, float size);

    // Read access for the owner and for tests.
    int32_t GetPhase() const { return m_Phase; }
    int32_t GetCounter() const { return m_Counter; }
    float GetFade() const { return m_Fade; }
    const CVector3& GetColor() const { return m_Color; }
    const UtlVector<COpeningBranch*>& GetBranches() const { return m_Branches; }
    CTexture& GetTarget() { return m_Target; }
    CTimer& GetTimer() { return m_Timer; }

private:
    void SetRenderStates();
    void SetFadeConstant(float x, float y);

    CD3DManager* m_D3D;
    CFileArchiveBase* m_Archive;
    CTimer m_Timer;
    UtlVector<COpeningBranch*> m_Branches;
    CVertexBuffer m_Quads;
    CTexture m_Logo;
    CTexture m_Speck;
    CTexture m_Target;
    CShaderHandle m_Shader;
    CVector3 m_Color;
    float m_ShowTime;
    int32_t m_Phase;
    int32_t m_Counter;
    float m_Fade;
};
