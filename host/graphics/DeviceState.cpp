/*
 * Fills caller-owned state tables with the values a new device starts with, and decides which
 * viewports and transform states a device accepts. The three table functions zero the whole array
 * before writing named entries, so a state without a line here reads as 0. Nothing is kept between
 * calls, so the functions can run in any order and more than once.
 */
#include "host/graphics/DeviceState.h"

#include <algorithm>

namespace host::device {

void DefaultRenderStates(DWORD (&rs)[D3DRS_MAX], bool autoDepthStencil)
{
    std::fill(std::begin(rs), std::end(rs), 0u);
    rs[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_ALPHATESTENABLE] = FALSE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_ALPHABLENDENABLE] = FALSE;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    // One bit per channel: red 1, green 2, blue 4 and alpha 8 add up to 0xF.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
}

void DefaultSamplerStates(DWORD (&s)[D3DSAMP_MAX])
{
    std::fill(std::begin(s), std::end(s), 0u);
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_BORDERCOLOR] = 0;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    s[D3DSAMP_MAXANISOTROPY] = 1;
}

void DefaultTextureStageStates(DWORD (&t)[D3DTSS_MAX], DWORD stage)
{
    std::fill(std::begin(t), std::end(t), 0u);
    t[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = stage;
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
}

D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

bool ValidViewport(const D3DVIEWPORT9& vp, UINT targetWidth, UINT targetHeight)
{
    // The sums are made in 64 bits because X = 0xFFFFFFFF with Width = 2 would wrap to 1 in 32
    // bits and pass. A NaN depth fails, since its comparisons are false.
    return vp.Width > 0 && vp.Height > 0 && uint64_t(vp.X) + vp.Width <= targetWidth
        && uint64_t(vp.Y) + vp.Height <= targetHeight && vp.MinZ >= 0.0f && vp.MaxZ <= 1.0f && vp.MinZ <= vp.MaxZ;
}

int TransformSlot(D3DTRANSFORMSTATETYPE state)
{
    // D3DTS_WORLD is world matrix 0; further world matrices and the texture transforms give -1,
    // which must not be used as an index.
    switch (state) {
    case D3DTS_WORLD: return 0;
    case D3DTS_VIEW: return 1;
    case D3DTS_PROJECTION: return 2;
    default: return -1;
    }
}

} // namespace host::device
