// The D3DX services the program uses: textures from image files, run-time HLSL compilation, fonts,
// the matrix helpers, and the descriptions of result codes. They work through the device interface only,
// so they serve every backend.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/D3D9.h"

namespace host {

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------------------------
// Buffers

class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// A buffer of `numBytes` zero bytes.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);

// ---------------------------------------------------------------------------------------------------------
// Textures: .jpg, .png, .tga and .bmp. Width and height D3DX_DEFAULT take the image's size rounded up to
// powers of two (the picture is scaled to fill it); mipLevels 0 gives a full chain. Images without alpha
// sample alpha 1. Failure: D3DXERR_INVALIDDATA (undecodable or missing file), D3DERR_INVALIDCALL (no data).

struct D3DXIMAGE_INFO;
struct PALETTEENTRY;

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* device, LPCWSTR path, UINT width, UINT height, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture);

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// The host's own, not a D3DX call: image files decoded ahead of their loads, side by side. For each request
// a worker thread reads the file and makes the pixels of every level as D3DXCreateTextureFromFileExW does
// with these arguments; no device is touched there. The next D3DXCreateTextureFromFileExW of the same path
// and arguments takes them, when the file still holds the bytes that were decoded; otherwise (a changed
// file, a damaged one, a failure of any kind) that call reads and decodes the file itself, with its usual
// result. Only the thread that loads the textures makes and ends these objects. Pixels not taken are
// dropped with the object, which waits for its workers first.
struct HostTextureFileRequest {
    std::u16string path;
    UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT, mipLevels = D3DX_DEFAULT;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

class HostTextureFilePrefetch {
public:
    explicit HostTextureFilePrefetch(std::vector<HostTextureFileRequest> requests);
    ~HostTextureFilePrefetch();
    HostTextureFilePrefetch(const HostTextureFilePrefetch&) = delete;
    HostTextureFilePrefetch& operator=(const HostTextureFilePrefetch&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_State;
};

// How many decoded files wait to be taken (the host's own, for tests).
size_t HostPrefetchedTextureCount();

// ---------------------------------------------------------------------------------------------------------
// Shaders: HLSL compiled at run time for "vs_2_0" / "ps_2_0". `errors` receives a buffer (narrow,
// zero-terminated text) whenever the compiler has any message, warnings included; `code` receives the
// compiled code container (ShaderContainer.h) on success.

struct D3DXMACRO;
class ID3DXInclude;
class ID3DXConstantTable;

HRESULT D3DXCompileShaderFromFileW(LPCWSTR file, const D3DXMACRO* defines, ID3DXInclude* include, LPCSTR entryPoint,
                                   LPCSTR profile, DWORD flags, ID3DXBuffer** code, ID3DXBuffer** errors,
                                   ID3DXConstantTable** constantTable);

// The same from HLSL text in memory (`name` appears in messages).
HRESULT D3DXCompileShader(const char* source, UINT sourceLength, const D3DXMACRO* defines, ID3DXInclude* include,
                          LPCSTR entryPoint, LPCSTR profile, DWORD flags, ID3DXBuffer** code, ID3DXBuffer** errors,
                          ID3DXConstantTable** constantTable);

// Host: the size in bytes of the compiled shader code at `code` (at any address), version token to end
// token, when the whole of it lies within its first `availableBytes` bytes; 0 when it does not (no end
// token inside them, or no compiled code at all). Code read from a file is checked with it before it
// goes to CreatePixelShader or CreateVertexShader, which take no length.
UINT HostShaderCodeSize(const void* code, UINT availableBytes);

// ---------------------------------------------------------------------------------------------------------
// Fonts

constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_CENTER = 0x1;
constexpr DWORD DT_RIGHT = 0x2;
constexpr DWORD DT_VCENTER = 0x4;
constexpr DWORD DT_BOTTOM = 0x8;
constexpr DWORD DT_WORDBREAK = 0x10;
constexpr DWORD DT_SINGLELINE = 0x20;
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_CALCRECT = 0x400;

constexpr UINT FW_DONTCARE = 0;
constexpr UINT FW_NORMAL = 400;
constexpr UINT FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;

class ID3DXSprite;

class ID3DXFont : public IUnknown {
public:
    // Draws `text` (count -1: zero-terminated) in `rect` with the DT_ format flags: LF breaks lines,
    // DT_CENTER centres each line, DT_VCENTER centres the block vertically, text is clipped to the rect.
    // Returns the height of the text drawn.
    virtual INT DrawTextW(ID3DXSprite* sprite, LPCWSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color) = 0;
};

// `height` is the cell height in pixels; an unknown face (such as a file name) falls back to the default
// sans-serif face (Liberation Sans, metric-compatible with Arial); weight 700 selects bold.
HRESULT D3DXCreateFontW(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, BOOL italic,
                        DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName,
                        ID3DXFont** font);

// ---------------------------------------------------------------------------------------------------------
// Matrices and vectors (row vectors, left-handed)

struct D3DXVECTOR3 {
    float x, y, z;
};

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() : D3DMATRIX {} {}
    D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
    D3DXMATRIX operator*(const D3DXMATRIX& other) const;
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom, float top, float zNear,
                                       float zFar);

// ---------------------------------------------------------------------------------------------------------
// Descriptions of result codes, for failure messages ("Invalid call", ...; unknown codes as their hex value).

const char16_t* DXGetErrorDescription(HRESULT hr);

} // namespace host
