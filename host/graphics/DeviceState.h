// What both backends agree on about the device state: the platform's defaults, the limits and the
// checks of the Set/Get calls. Each backend keeps the values in its own form (the recording backend for
// its draw records, the OpenGL backend to translate them per draw); what a device starts with and what
// a call may set is decided here.
#pragma once
#include <cstdint>

#include "host/graphics/D3D9.h"

namespace host::device {

constexpr UINT kStreams = 16;                  // vertex streams
constexpr UINT kSamplers = MAX_TEXTURE_STAGES; // texture stages and their samplers
constexpr UINT kTextureStages = MAX_TEXTURE_STAGES;
constexpr UINT kVertexConstants = 256;         // vs_2_0 and up
constexpr UINT kPixelConstants = 32;           // ps_2_0

// The render states of a new device; ZENABLE follows whether it has an automatic depth buffer.
void DefaultRenderStates(DWORD (&states)[D3DRS_MAX], bool autoDepthStencil);
// The sampler states of every stage of a new device.
void DefaultSamplerStates(DWORD (&states)[D3DSAMP_MAX]);
// The texture stage states of `stage` on a new device: stage 0 modulates its texture with the colour
// and takes the texture's alpha, every later stage is disabled; each stage reads the texture
// coordinates of its own number.
void DefaultTextureStageStates(DWORD (&states)[D3DTSS_MAX], DWORD stage);
D3DMATRIX IdentityMatrix();

inline bool ValidRenderState(D3DRENDERSTATETYPE state) { return uint32_t(state) < D3DRS_MAX; }
inline bool ValidSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type)
{
    return sampler < kSamplers && uint32_t(type) < D3DSAMP_MAX;
}
// A stage the device keeps and a state type it knows (types start at 1).
inline bool ValidTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    return stage < kTextureStages && uint32_t(type) >= D3DTSS_COLOROP && uint32_t(type) < D3DTSS_MAX;
}
// `count` registers from `start` lie in a file of `registers`.
inline bool ValidConstants(UINT start, UINT count, UINT registers) { return uint64_t(start) + count <= registers; }
// A viewport of at least one pixel inside the target, with 0 <= MinZ <= MaxZ <= 1.
bool ValidViewport(const D3DVIEWPORT9& viewport, UINT targetWidth, UINT targetHeight);
// The matrix a transform state names: 0 world, 1 view, 2 projection; -1 for one the device does not keep.
int TransformSlot(D3DTRANSFORMSTATETYPE state);

} // namespace host::device
