// The creature's mesh: one indexed triangle mesh whose vertices are stored whole for every frame of a few
// named animations, played at 20 frames per second without blending.
#pragma once
#include <cstdint>

#include "foundation/UtlVector.h"
#include "render/Buffers.h"
#include "render/D3DManager.h"
#include "render/Texture.h"

class CAnimatedMesh {
public:
    struct Animation {
        Animation(const char* name, uint32_t frameCount);
        ~Animation();
        Animation(const Animation&) = delete;
        Animation& operator=(const Animation&) = delete;

        char* m_Name;            // as in the file
        uint32_t m_FrameCount;
        UtlVector<uint8_t> m_Frames; // frame after frame, each one V TexturedVertex records
    };

    CAnimatedMesh();
    ~CAnimatedMesh();
    CAnimatedMesh(const CAnimatedMesh&) = delete;
    CAnimatedMesh& operator=(const CAnimatedMesh&) = delete;

    // Reads "data/TarvikAlbedo.jpg" and "data/Tarvik.ani".
    void Load(CD3DManager* manager);
    // Advances the frame by dt seconds and copies it into the vertex buffer.
    void Update(float dt);
    void SetAnimation(const char* name);
    void Render(CD3DManager* manager);

    uint32_t GetFrame() const { return m_Frame; }
    float GetFrameTime() const { return m_FrameTime; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    const Animation* GetCurrent() const { return m_Current; }
    const UtlVector<Animation*>& GetAnimations() const { return m_Animations; }
    CVertexBuffer& GetVertexBuffer() { return m_VertexBuffer; }
    CIndexBuffer& GetIndexBuffer() { return m_IndexBuffer; }
    CTexture& GetTexture() { return m_Texture; }

private:
    CIndexBuffer m_IndexBuffer;
    CVertexBuffer m_VertexBuffer;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_Frame = 0;
    float m_FrameTime = 0.0f;
    CTexture m_Texture;
    UtlVector<Animation*> m_Animations;
    Animation* m_Current = nullptr;
};
