/*
 * Loads a texture, an index list and the vertex frames of several animations, then plays one
 * animation at a time through a single dynamic vertex buffer. Load must come first: it makes the
 * buffers and points m_Current at the first animation, which Update and SetAnimation rely on.
 * Update then picks a frame and copies it into the buffer, and Render draws what the buffer holds.
 * SetAnimation only swaps the pointer, so the new pose shows after the next Update.
 */
#include "render/AnimatedMesh.h"

#include <cstring>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Paths.h"
#include "foundation/Serializer.h"
#include "foundation/Strings.h"
#include "render/TextLine.h"

using namespace host;

namespace {

constexpr uint32_t kVertexBytes = 20; // x, y, z, u, v
constexpr int32_t kMaxVertexCount = 65536; // what 16-bit indices can address

} // namespace

CAnimatedMesh::Animation::Animation(const char* name, uint32_t frameCount)
    : m_Name(StringDuplicate(name))
    , m_FrameCount(frameCount)
    , m_Frames(0, 0)
{
}

CAnimatedMesh::Animation::~Animation() { delete[] m_Name; }

CAnimatedMesh::CAnimatedMesh() : m_Animations(0, 0) {}

// The list owns the animations; m_Current merely points at one of them.
CAnimatedMesh::~CAnimatedMesh() { m_Animations.DeleteAll(); }

void CAnimatedMesh::Load(CD3DManager* manager)
{
    IDirect3DDevice9* device = manager->GetDevice();
    // Starts at a full frame's time, so the first Update with a positive dt steps on at once.
    m_FrameTime = 1.0f;
    m_Texture.Load(device, u"data/TarvikAlbedo.jpg", 1);

    CFileStream stream("data/Tarvik.ani", CFileStream::ModeRead);
    CSerializer serializer(&stream);

    SkipTextLine(serializer);
    const int32_t vertexCount = serializer.ReadInt32();
    const int32_t indexCount = serializer.ReadInt32();
    // The vertex count is bounded by what 16-bit indices address; the indices must be in the file.
    if (stream.HitEnd() || vertexCount < 1 || vertexCount > kMaxVertexCount || indexCount < 1
        || uint64_t(indexCount) * 2 > stream.Remaining())
        ThrowFileProblem();
    m_VertexCount = uint32_t(vertexCount);
    m_IndexCount = uint32_t(indexCount);

    m_VertexBuffer.Create(device, m_VertexCount * kVertexBytes, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT);
    m_IndexBuffer.Create(device, m_IndexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    // Read into a temporary first, so that each index is checked before the device gets it. An
    // index equal to the vertex count is refused too, as the last vertex is m_VertexCount - 1.
    std::vector<uint16_t> indices(m_IndexCount);
    serializer.ReadBytes(indices.data(), m_IndexCount * 2);
    for (uint16_t index : indices)
        if (index >= m_VertexCount)
            ThrowFileProblem();
    void* data = nullptr;
    if (SUCCEEDED(m_IndexBuffer.GetBuffer()->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, indices.data(), size_t(m_IndexCount) * 2);
        m_IndexBuffer.GetBuffer()->Unlock();
    }

    // 64 bits keep the size check below from wrapping: 65536 vertices of 20 bytes make 1310720
    // bytes a frame, and 4000 such frames already exceed 32 bits.
    const uint64_t frameBytes = uint64_t(m_VertexCount) * kVertexBytes;
    for (;;) {
        // One line to skip stands before each name, and before the closing "End" too.
        SkipTextLine(serializer);
        const std::string name = ReadTextLine(serializer);
        if (name == "End")
            break;
        // The file ends before its "End".
        if (stream.HitEnd())
            ThrowFileProblem();
        const int32_t frameCount = serializer.ReadInt32();
        if (stream.HitEnd() || frameCount < 0 || uint64_t(frameCount) * frameBytes > stream.Remaining())
            ThrowFileProblem();
        auto* animation = new Animation(name.c_str(), uint32_t(frameCount));
        m_Animations.Append(animation);
        const uint32_t bytes = uint32_t(uint64_t(frameCount) * frameBytes);
        animation->m_Frames.Resize(bytes);
        serializer.ReadBytes(animation->m_Frames.Base(), bytes);
    }

    m_Current = m_Animations[0];
}

void CAnimatedMesh::Update(float dt)
{
    // Time is counted in frames. With m_FrameTime at 0.5 and dt at 0.1 the sum is 2.5, so m_Frame
    // moves on by 2 and 0.5 is kept for the next call.
    m_FrameTime += dt * 20.0f;
    while (m_FrameTime > 1.0f) {
        m_Frame += 1;
        m_FrameTime -= 1.0f;
    }
    const uint32_t frameCount = m_Current->m_FrameCount;
    if (frameCount == 0) {
        // Nothing to show: the buffer keeps the last frame it had.
        m_Frame = 0;
        return;
    }
    // Loops the animation, and also brings a frame number left over from a longer animation into
    // range, since SetAnimation does not touch m_Frame.
    m_Frame %= frameCount;

    const uint32_t frameBytes = m_VertexCount * kVertexBytes;
    void* data = nullptr;
    // Discarding avoids a wait for the GPU but leaves the old contents undefined, so the whole
    // frame has to be written.
    if (SUCCEEDED(m_VertexBuffer.GetBuffer()->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data) {
        std::memcpy(data, m_Current->m_Frames.Base() + size_t(m_Frame) * frameBytes, frameBytes);
        m_VertexBuffer.GetBuffer()->Unlock();
    }
}

void CAnimatedMesh::SetAnimation(const char* name)
{
    if (StringEqual(m_Current->m_Name, name))
        return;
    Animation* found = nullptr;
    // Runs to the end of the list, so the last of several equal names is taken; an unknown name
    // leaves the current animation playing.
    for (Animation* animation : m_Animations)
        if (StringEqual(animation->m_Name, name))
            found = animation;
    if (found)
        m_Current = found;
}

void CAnimatedMesh::Render(CD3DManager* manager)
{
    IDirect3DDevice9* device = manager->GetDevice();
    device->SetTexture(0, m_Texture.GetTexture());
    device->SetStreamSource(0, m_VertexBuffer.GetBuffer(), 0, kVertexBytes);
    device->SetIndices(m_IndexBuffer.GetBuffer());
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_VertexCount, 0, m_IndexCount / 3);
}
