/*
 * Backs the Direct3D surfaces, textures, buffers and shaders with GL objects that share one
 * context. Textures, buffers and back buffers are made in two steps: the constructor only records
 * sizes and formats, then a create call makes the GL object and may fail. CPU writes pass through
 * a lock that hands out system memory and an unlock that uploads it. Framebuffers and shader
 * stages are made on first use and then kept. A resource can outlive the device, so destructors
 * and transfers ask Usable before they touch GL.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/graphics/gl/GLDeviceImpl.h"
#include "host/graphics/gl/GLInternal.h"

namespace host::gl {

namespace {

// The context's device pointer is null once the device is gone, so a resource that outlives it
// answers with an error and a null result. On success the caller owns the added reference.
HRESULT DeviceOf(const ContextPtr& context, IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = context->device;
    if (!*device)
        return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

// A8 is kept in the red channel; CreateStorage adds the swizzle that moves it back to alpha for
// sampling.
GLenum InternalFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_X8R8G8B8: return GL_RGB8; // alpha samples as 1
    case D3DFMT_A8: return GL_R8;
    default: return GL_RGBA8;
    }
}

// Describes the CPU side of a transfer. Allocation, upload and readback share it, so bytes read by
// a lock have the same layout as those an unlock sends.
void PixelFormat(D3DFORMAT format, GLenum& layout, GLenum& type)
{
    if (format == D3DFMT_A8) {
        layout = GL_RED;
        type = GL_UNSIGNED_BYTE;
    } else {
        layout = GL_BGRA; // 0xAARRGGBB values
        type = GL_UNSIGNED_INT_8_8_8_8_REV;
    }
}

} // namespace

// --- surfaces ---------------------------------------------------------------------------------------------

Surface::Surface(ContextPtr context, UINT width, UINT height, D3DFORMAT format, Texture* container, UINT level)
    : m_Context(std::move(context)), m_Width(width), m_Height(height), m_Format(format), m_Container(container),
      m_Level(level)
{
}

Surface::~Surface()
{
    if (m_Context->Usable()) {
        auto& gl = m_Context->gl;
        if (m_Fbo) {
            // The cache must drop the name before GL can hand it out again, or a later bind of a
            // new framebuffer with that number could be skipped as already done.
            m_Context->ForgetFramebuffer(m_Fbo);
            gl.DeleteFramebuffers(1, &m_Fbo);
        }
        if (m_ColorBuffer)
            gl.DeleteRenderbuffers(1, &m_ColorBuffer);
    }
}

ULONG Surface::AddRef()
{
    // A texture level has no lifetime of its own: its references count on the texture, which owns
    // the surface. Holding a level therefore keeps the whole texture alive, and m_RefCount serves
    // only a back buffer.
    if (m_Container)
        return m_Container->AddRef();
    return ++m_RefCount;
}

ULONG Surface::Release()
{
    if (m_Container)
        return m_Container->Release();
    const ULONG count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) { return DeviceOf(m_Context, device); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_Format;
    desc->Usage = m_Container ? m_Container->Usage() : D3DUSAGE_RENDERTARGET;
    desc->Pool = m_Container ? m_Container->Pool() : D3DPOOL_DEFAULT;
    desc->Width = m_Width;
    desc->Height = m_Height;
    return D3D_OK;
}

// A surface without a container is a back buffer and can be drawn to in any case; a texture level
// only if its texture was created with that usage.
bool Surface::IsRenderTarget() const { return !m_Container || (m_Container->Usage() & D3DUSAGE_RENDERTARGET); }

bool Surface::CreateBackBuffer()
{
    if (!m_Context->Usable())
        return false;
    auto& gl = m_Context->gl;
    gl.GenRenderbuffers(1, &m_ColorBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, m_ColorBuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(m_Width), GLsizei(m_Height));
    // The renderbuffer needs its storage by now, because Framebuffer attaches it and checks
    // completeness at once.
    return Framebuffer() != 0;
}

// Later calls return the stored name without binding it, while the first call leaves the new
// framebuffer bound for drawing. Callers should bind it themselves in both cases.
GLuint Surface::Framebuffer()
{
    if (m_Fbo || !m_Context->Usable())
        return m_Fbo;
    auto& gl = m_Context->gl;
    gl.GenFramebuffers(1, &m_Fbo);
    m_Context->BindDrawFramebuffer(m_Fbo);
    if (m_Container)
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Container->Name(),
                                GLint(m_Level));
    else
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ColorBuffer);
    // Attachments are set only on this first use, so the shared depth buffer has to exist before
    // any surface is asked for its framebuffer.
    if (m_Context->depthBuffer)
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Context->depthBuffer);
    const GLenum status = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "gl: render target %ux%u is incomplete (0x%x)\n", m_Width, m_Height, status);
    return m_Fbo;
}

// --- textures ---------------------------------------------------------------------------------------------

Texture::Texture(ContextPtr context, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_Context(std::move(context)), m_Usage(usage), m_Format(format), m_Pool(pool)
{
    // Length of the full mip chain down to 1x1. For 256x64 the larger side halves eight times,
    // giving 9 levels; a request for 0 levels means all 9, and one for 20 is cut to 9.
    UINT full = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++full;
    const UINT count = levels == 0 ? full : std::min(levels, full);
    m_Levels.resize(count);
    for (UINT l = 0; l < count; ++l) {
        // The shorter side reaches zero first and is held at 1: level 7 of 256x64 is 2x1, since 64
        // >> 7 is 0.
        m_Levels[l].width = std::max(1u, width >> l);
        m_Levels[l].height = std::max(1u, height >> l);
    }
}

bool Texture::CreateStorage()
{
    if (!m_Context->Usable())
        return false;
    auto& gl = m_Context->gl;
    gl.GenTextures(1, &m_Texture);
    m_Context->BindForUpload(m_Texture);
    GLenum layout, type;
    PixelFormat(m_Format, layout, type);
    // The null pointer allocates without defining any pixels, which is why hasContent stays false
    // until something is written.
    for (size_t l = 0; l < m_Levels.size(); ++l)
        gl.TexImage2D(GL_TEXTURE_2D, GLint(l), GLint(InternalFormat(m_Format)), GLsizei(m_Levels[l].width),
                      GLsizei(m_Levels[l].height), 0, layout, type, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL assumes a far longer chain by default and would treat a texture with fewer levels as
    // incomplete when a mipmapping filter samples it.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(m_Levels.size() - 1));
    if (m_Format == D3DFMT_A8) {
        // Sampling yields (0, 0, 0, red), so shaders see the stored byte as alpha with black
        // colour.
        const GLint swizzle[4] = { GL_ZERO, GL_ZERO, GL_ZERO, GL_RED };
        gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // GL holds an error until it is read, so this one check covers all the calls above.
    return gl.GetError() == GL_NO_ERROR;
}

Texture::~Texture()
{
    // The level surfaces go first: their framebuffers have this texture attached and should be
    // deleted before it.
    for (auto& level : m_Levels)
        level.surface.reset();
    if (m_Texture && m_Context->Usable()) {
        m_Context->Forget(m_Texture);
        m_Context->gl.DeleteTextures(1, &m_Texture);
    }
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) { return DeviceOf(m_Context, device); }

void Texture::GenerateMipSubLevels()
{
    if (m_Levels.size() < 2 || !m_Context->Usable())
        return;
    m_Context->BindForUpload(m_Texture);
    m_Context->gl.GenerateMipmap(GL_TEXTURE_2D);
    // Every level now has pixels in GL, so a later lock must read them back instead of starting
    // from zeros.
    for (auto& level : m_Levels)
        level.hasContent = true;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_Levels.size() || !desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_Format;
    desc->Usage = m_Usage;
    desc->Pool = m_Pool;
    desc->Width = m_Levels[level].width;
    desc->Height = m_Levels[level].height;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= m_Levels.size())
        return D3DERR_INVALIDCALL;
    // The surface is made once per level and stays in its slot until the texture dies, so repeated
    // calls return the same pointer. The texture holds no reference for it, which avoids a cycle.
    auto& slot = m_Levels[level].surface;
    if (!slot)
        slot = std::make_unique<Surface>(m_Context, m_Levels[level].width, m_Levels[level].height, m_Format, this, level);
    // This forwards to the texture, so the caller's reference is one on the texture.
    slot->AddRef();
    *surface = slot.get();
    return D3D_OK;
}

// Hands out a system-memory copy of the level, filled from GL when it has content to keep. The
// copy always spans the whole level, even for a small rectangle, because GetTexImage cannot read
// less. A level can be locked once at a time, but different levels may be locked together.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked->pBits = nullptr;
    locked->Pitch = 0;
    // Render targets live on the GPU only, as on the platform.
    if (level >= m_Levels.size() || m_Levels[level].locked || (m_Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    Level& l = m_Levels[level];
    RECT r { 0, 0, LONG(l.width), LONG(l.height) };
    if (rect) {
        // Empty, inverted or overhanging rectangles are refused, so the pointer arithmetic here
        // and in Upload stays inside the copy.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom
            || rect->right > LONG(l.width) || rect->bottom > LONG(l.height))
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    const size_t pitch = size_t(l.width) * BytesPerPixel();
    // Zeros are what the caller sees for a level never written, or one locked with discard.
    l.bytes.assign(pitch * l.height, 0);
    if (l.hasContent && !(flags & D3DLOCK_DISCARD) && m_Context->Usable()) {
        GLenum layout, type;
        PixelFormat(m_Format, layout, type);
        m_Context->BindForUpload(m_Texture);
        m_Context->gl.GetTexImage(GL_TEXTURE_2D, GLint(level), layout, type, l.bytes.data());
    }
    l.locked = true;
    l.flags = flags;
    l.rect = r;
    locked->Pitch = INT(pitch);
    // Points at the rectangle's first pixel, while the pitch remains that of the full level. With
    // 4-byte pixels, a width of 64 and a rectangle at left 8, top 2, the pitch is 256 and the
    // offset 2 * 256 + 8 * 4 = 544.
    locked->pBits = l.bytes.data() + size_t(r.top) * pitch + size_t(r.left) * BytesPerPixel();
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= m_Levels.size() || !m_Levels[level].locked)
        return D3DERR_INVALIDCALL;
    Level& l = m_Levels[level];
    // Only the locked rectangle is sent, and this must happen before the copy is freed below.
    if (!(l.flags & D3DLOCK_READONLY))
        Upload(level, l.rect);
    l.locked = false;
    l.bytes.clear();
    l.bytes.shrink_to_fit();
    return D3D_OK;
}

void Texture::Upload(UINT level, const RECT& r)
{
    if (!m_Context->Usable())
        return;
    auto& gl = m_Context->gl;
    const Level& l = m_Levels[level];
    GLenum layout, type;
    PixelFormat(m_Format, layout, type);
    m_Context->BindForUpload(m_Texture);
    // The source rows are as long as the level, not the rectangle, so GL has to step by the full
    // width. The value is global state and goes back to 0 afterwards, or other uploads would be
    // read with the wrong stride.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(l.width));
    const size_t pitch = size_t(l.width) * BytesPerPixel();
    gl.TexSubImage2D(GL_TEXTURE_2D, GLint(level), r.left, r.top, r.right - r.left, r.bottom - r.top, layout, type,
                     l.bytes.data() + size_t(r.top) * pitch + size_t(r.left) * BytesPerPixel());
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_Levels[level].hasContent = true;
}

// --- buffers ----------------------------------------------------------------------------------------------

BufferStore::BufferStore(ContextPtr context, UINT length, DWORD usage, D3DPOOL pool)
    : m_Usage(usage), m_Pool(pool), m_Context(std::move(context)), m_Bytes(length, 0)
{
}

BufferStore::~BufferStore()
{
    if (m_Buffer && m_Context->Usable()) {
        m_Context->ForgetBuffer(m_Buffer);
        m_Context->gl.DeleteBuffers(1, &m_Buffer);
    }
}

// Uploads the zeroed CPU copy, so both sides start out equal.
bool BufferStore::Create()
{
    if (!m_Context->Usable())
        return false;
    auto& gl = m_Context->gl;
    gl.GenBuffers(1, &m_Buffer);
    // The copy target is used for all transfers because it is separate from the vertex and index
    // bindings; binding an index buffer to its own target would change the current vertex array.
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_Buffer);
    gl.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_Bytes.size()), m_Bytes.data(),
                  (m_Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return gl.GetError() == GL_NO_ERROR;
}

HRESULT BufferStore::GetDevice(IDirect3DDevice9** device) { return DeviceOf(m_Context, device); }

HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = Length();
    // Comparing with length - offset avoids the overflow that offset + size could have. An offset
    // equal to the length passes with size 0 and gives an empty range.
    if (offset > length || (size != 0 && size > length - offset))
        return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: offset 40 in 100 bytes locks 60.
    if (size == 0)
        size = length - offset;
    // Locks may nest, and each Unlock closes the latest one. The CPU copy is never resized, so
    // pointers from earlier locks stay valid.
    m_Locks.push_back({ offset, size, flags });
    *data = m_Bytes.data() + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock()
{
    if (m_Locks.empty())
        return D3DERR_INVALIDCALL;
    const LockedRange range = m_Locks.back();
    m_Locks.pop_back();
    // The range is already popped, so lock and unlock stay paired even when there is nothing to
    // upload.
    if ((range.flags & D3DLOCK_READONLY) || range.size == 0 || !m_Context->Usable())
        return D3D_OK;
    auto& gl = m_Context->gl;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_Buffer);
    if (range.flags & D3DLOCK_DISCARD) {
        // New storage first (no data: drivers that cannot discard in place would wait for the draws
        // still reading the old contents), then the bytes into it.
        gl.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_Bytes.size()), nullptr,
                      (m_Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        // The whole copy is sent, not just the locked range, because the new storage has lost the
        // bytes outside it.
        gl.BufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(m_Bytes.size()), m_Bytes.data());
    } else if (range.flags & D3DLOCK_NOOVERWRITE) {
        // The caller promises not to touch what pending draws read: no synchronisation.
        void* p = gl.MapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(range.offset), GLsizeiptr(range.size),
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (p) {
            // The mapping gave up the old contents of the range, so all of it has to be written,
            // including bytes the caller left unchanged.
            std::memcpy(p, m_Bytes.data() + range.offset, range.size);
            gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
        } else {
            // Mapping can fail; this slower path gives the same contents, with GL keeping the
            // order against pending draws.
            gl.BufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(range.offset), GLsizeiptr(range.size),
                             m_Bytes.data() + range.offset);
        }
    } else {
        gl.BufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(range.offset), GLsizeiptr(range.size),
                         m_Bytes.data() + range.offset);
    }
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Usage = m_Usage;
    desc->Pool = m_Pool;
    desc->Size = Length();
    desc->FVF = m_Fvf;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_Format;
    desc->Usage = m_Usage;
    desc->Pool = m_Pool;
    desc->Size = Length();
    return D3D_OK;
}

// --- shaders ----------------------------------------------------------------------------------------------

VertexShader::VertexShader(ContextPtr context, TranslatedShader translated)
    : m_Context(std::move(context)), m_Serial(NextSerial()), m_Translated(std::move(translated))
{
}

VertexShader::~VertexShader()
{
    // Programs are keyed by this serial, which no later shader will carry, so they could never be
    // found again.
    m_Context->ForgetShader(m_Serial);
    if (m_Context->Usable())
        for (auto& [signature, stage] : m_Stages)
            if (stage)
                m_Context->gl.DeleteShader(stage);
}

// One translated body can need several GL stages, since the generated main has to match the inputs
// of the pixel stage it is linked with. The signature of those inputs is the key.
GLuint VertexShader::StageFor(const std::vector<Varying>& pixelInputs, std::string* log)
{
    const std::string signature = SignatureOf(pixelInputs);
    auto it = m_Stages.find(signature);
    if (it != m_Stages.end())
        return it->second;
    const std::string source
        = m_Translated.body + VertexShaderMain(m_Translated.varyings, pixelInputs, m_Context->legacy);
    const GLuint stage = m_Context->CompileShader(GL_VERTEX_SHADER, source, log);
    // A failed compile is stored as 0 as well, so it is not tried again at each use; the log is
    // written only by the call that compiles.
    m_Stages[signature] = stage;
    return stage;
}

PixelShader::PixelShader(ContextPtr context, TranslatedShader translated)
    : m_Context(std::move(context)), m_Serial(NextSerial()), m_Translated(std::move(translated))
{
}

PixelShader::~PixelShader()
{
    m_Context->ForgetShader(m_Serial);
    if (m_Stage && m_Context->Usable())
        m_Context->gl.DeleteShader(m_Stage);
}

GLuint PixelShader::Stage(std::string* log)
{
    // A stage of 0 could mean either not compiled yet or failed, so a separate flag keeps a broken
    // shader from being compiled again.
    if (!m_Tried) {
        m_Tried = true;
        m_Stage = m_Context->CompileShader(GL_FRAGMENT_SHADER,
                                           m_Translated.body + PixelShaderMain(m_Translated.varyings, m_Translated.pixelPosition),
                                           log);
    }
    return m_Stage;
}

} // namespace host::gl
