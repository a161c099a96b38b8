/*
 * Creates an OpenGL core context on an SDL window, works out which clip conventions and limits the
 * device can use, and then stands between the device and GL as a cache of the state last set. Each
 * setter compares the wanted value with the member that mirrors it and calls GL on a difference.
 * The mirrors are right just as long as that state changes through these setters and Create has
 * run first. When a GL object is deleted, its name has to be wiped from the mirrors too, because
 * GL may hand the same name out again and the setter would then skip a bind that is needed.
 */
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>

#include "host/core/Failure.h"
#include "host/graphics/gl/GLInternal.h"

namespace host::gl {

namespace {

constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

} // namespace

// The increment comes first, so the first serial is 1 and 0 stays free to mean "no shader" in the
// program keys. The counter is a plain static without a lock, so two threads must not call this at
// once.
uint64_t NextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

Context::~Context()
{
    // The GL objects still alive go with the context. Once the video subsystem has been shut down there
    // is no display left to ask, and the process is ending anyway.
    if (glContext && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GL_DeleteContext(glContext);
}

// Takes the first version the driver grants, loads the GL functions, then reads the limits the
// device depends on. On failure the reason is recorded and glContext is null again, so the
// destructor has nothing left to delete.
bool Context::Create(SDL_Window* target, bool legacyWanted)
{
    window = target;
    struct Attempt {
        int major, minor;
    };
    static const Attempt modern[] = { { 4, 5 }, { 3, 3 } };
    static const Attempt old[] = { { 3, 3 } };
    const Attempt* attempts = legacyWanted ? old : modern;
    const int count = legacyWanted ? 1 : 2;
    // SDL reads these attributes when it creates a context, so they are set anew for each attempt.
    // The loop ends at the first success.
    for (int i = 0; i < count && !glContext; ++i) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, attempts[i].major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attempts[i].minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        glContext = SDL_GL_CreateContext(window);
    }
    if (!glContext) {
        RecordFailureReason(D3DERR_NOTAVAILABLE, std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(window, glContext) != 0) {
        RecordFailureReason(D3DERR_NOTAVAILABLE, std::string("the OpenGL context cannot be made current: ") + SDL_GetError());
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
        return false;
    }
    // Both stay 0 when the GL functions cannot be loaded, so the version test below turns that
    // case away as well.
    GLint major = 0, minor = 0;
    if (gl.Load()) {
        gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    }
    // Major and minor in one number: 4.5 gives 45 and 3.3 gives 33.
    version = major * 10 + minor;
    if (version < 33) {
        RecordFailureReason(D3DERR_NOTAVAILABLE, "OpenGL 3.3 or later is needed; the driver gives "
                                                     + std::to_string(major) + "." + std::to_string(minor));
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
        return false;
    }
    // A core profile has no single string of all extensions, so the names are fetched one by one.
    std::set<std::string> extensions;
    GLint extensionCount = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (GLint i = 0; i < extensionCount; ++i)
        if (const GLubyte* name = gl.GetStringi(GL_EXTENSIONS, GLuint(i)))
            extensions.insert(reinterpret_cast<const char*>(name));

    // Clip control gives GL Direct3D's conventions: first row at the top and clip depth from 0 to
    // 1. Without it `legacy` is set and the vertex shaders have to make up the difference. The
    // wish for legacy is tested here too, since a driver may answer a request for 3.3 with a newer
    // context.
    clipControl = !legacyWanted && gl.ClipControl && (version >= 45 || extensions.count("GL_ARB_clip_control"));
    legacy = !clipControl;
    if (clipControl)
        gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    GLint subpixelBits = 0;
    gl.GetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    // The size of one subpixel step in pixels: 8 bits give 1/256 and 4 bits give 1/16. The clamp
    // keeps an odd answer such as 0 from giving a step of a whole pixel.
    subpixelStep = 1.0f / float(1 << std::clamp(subpixelBits, 4, 8));
    if (version >= 46 || extensions.count("GL_EXT_texture_filter_anisotropic")
        || extensions.count("GL_ARB_texture_filter_anisotropic"))
        gl.GetFloatv(kMaxTextureMaxAnisotropy, &maxAnisotropy);
    // A value of 1 means no anisotropic filtering; the device then leaves the sampler parameter
    // alone, which GL would refuse without the extension.
    if (maxAnisotropy < 1.0f)
        maxAnisotropy = 1.0f;
    // Mesa's software renderers filter anisotropically at a cost of seconds per frame: they sample
    // linearly instead.
    const GLubyte* renderer = gl.GetString(GL_RENDERER);
    const std::string name = renderer ? reinterpret_cast<const char*>(renderer) : "";
    if (name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos)
        maxAnisotropy = 1.0f;

    // A core profile draws nothing without a vertex array object, so one is made here for the
    // device's ordinary draws.
    gl.GenVertexArrays(1, &vao);
    BindVertexArray(vao);
    // Rows are passed without padding. With GL's default of 4, a one-byte-per-pixel image 5 wide
    // would be read as 8 bytes a row.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

// To be asked before GL is called: it makes this context current if another one is. The device
// pointer is null once the device is gone, so a resource that outlives the device gets false here.
bool Context::Usable()
{
    if (!device || !glContext)
        return false;
    if (SDL_GL_GetCurrentContext() != glContext)
        SDL_GL_MakeCurrent(window, glContext);
    return true;
}

// Returns the shader's name, or 0 when it does not compile. The log, if asked for, then holds the
// driver's message followed by the source.
GLuint Context::CompileShader(GLenum stage, const std::string& source, std::string* log)
{
    const GLuint shader = gl.CreateShader(stage);
    const GLchar* text = source.c_str();
    const GLint length = GLint(source.size());
    gl.ShaderSource(shader, 1, &text, &length);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    if (log) {
        GLint size = 0;
        gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
        // The length GL reports includes the closing null and may be 0, hence at least one byte.
        // Assigning through c_str() drops that null again.
        std::string text(size_t(size > 0 ? size : 1), '\0');
        gl.GetShaderInfoLog(shader, GLsizei(text.size()), nullptr, text.data());
        *log = text.c_str();
        *log += "\n" + source;
    }
    gl.DeleteShader(shader);
    return 0;
}

// Drops the linked programs that have this shader as either half of their key. The entry goes even
// when GL can no longer be called, so that the table keeps no key of a dead shader.
void Context::ForgetShader(uint64_t serial)
{
    for (auto it = programs.begin(); it != programs.end();) {
        if (it->first.first == serial || it->first.second == serial) {
            if (it->second.id && Usable()) {
                // ~0u stands for an unknown name. If the old name stayed, a new program given the
                // same name would be taken as already in use.
                if (m_Program == it->second.id)
                    m_Program = ~0u;
                gl.DeleteProgram(it->second.id);
            }
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
}

// --- cached state -----------------------------------------------------------------------------------------

void Context::UseProgram(GLuint program)
{
    if (m_Program != program) {
        gl.UseProgram(program);
        m_Program = program;
    }
}

// GL keeps the draw and read framebuffers apart, so each has its own mirror; a blit needs both
// set. Name 0 is the window.
void Context::BindDrawFramebuffer(GLuint fbo)
{
    if (m_DrawFbo != fbo) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        m_DrawFbo = fbo;
    }
}

void Context::BindReadFramebuffer(GLuint fbo)
{
    if (m_ReadFbo != fbo) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        m_ReadFbo = fbo;
    }
}

void Context::SetViewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ)
{
    if (m_Viewport[0] != x || m_Viewport[1] != y || m_Viewport[2] != w || m_Viewport[3] != h) {
        gl.Viewport(x, y, w, h);
        m_Viewport[0] = x;
        m_Viewport[1] = y;
        m_Viewport[2] = w;
        m_Viewport[3] = h;
    }
    if (m_DepthRange[0] != minZ || m_DepthRange[1] != maxZ) {
        gl.DepthRange(minZ, maxZ);
        m_DepthRange[0] = minZ;
        m_DepthRange[1] = maxZ;
    }
}

// The box is left alone while the test is off, and its mirror still holds what GL has, so turning
// the test on again with the same box sends just the enable.
void Context::SetScissor(bool on, GLint x, GLint y, GLsizei w, GLsizei h)
{
    if (m_Scissor != int(on)) {
        on ? gl.Enable(GL_SCISSOR_TEST) : gl.Disable(GL_SCISSOR_TEST);
        m_Scissor = on;
    }
    if (on && (m_ScissorBox[0] != x || m_ScissorBox[1] != y || m_ScissorBox[2] != w || m_ScissorBox[3] != h)) {
        gl.Scissor(x, y, w, h);
        m_ScissorBox[0] = x;
        m_ScissorBox[1] = y;
        m_ScissorBox[2] = w;
        m_ScissorBox[3] = h;
    }
}

void Context::SetDepth(bool test, GLenum func, bool write)
{
    if (m_DepthTest != int(test)) {
        test ? gl.Enable(GL_DEPTH_TEST) : gl.Disable(GL_DEPTH_TEST);
        m_DepthTest = test;
    }
    // The function has no effect while the test is off, so it waits until a call turns the test
    // on. The write mask is set in either case, because clearing depth obeys it.
    if (test && m_DepthFunc != func) {
        gl.DepthFunc(func);
        m_DepthFunc = func;
    }
    SetDepthMask(write);
}

void Context::SetDepthMask(bool write)
{
    if (m_DepthWrite != int(write)) {
        gl.DepthMask(write ? GL_TRUE : GL_FALSE);
        m_DepthWrite = write;
    }
}

void Context::SetBlend(bool on, GLenum src, GLenum dst, GLenum equation)
{
    if (m_Blend != int(on)) {
        on ? gl.Enable(GL_BLEND) : gl.Disable(GL_BLEND);
        m_Blend = on;
    }
    if (!on)
        return;
    if (m_BlendSrc != src || m_BlendDst != dst) {
        gl.BlendFunc(src, dst);
        m_BlendSrc = src;
        m_BlendDst = dst;
    }
    if (m_BlendEquation != equation) {
        gl.BlendEquation(equation);
        m_BlendEquation = equation;
    }
}

// The culled side is GL_BACK, set once by the device, so which triangles vanish is chosen by the
// winding that counts as front.
void Context::SetCull(bool on, GLenum frontFace)
{
    if (m_Cull != int(on)) {
        on ? gl.Enable(GL_CULL_FACE) : gl.Disable(GL_CULL_FACE);
        m_Cull = on;
    }
    if (on && m_FrontFace != frontFace) {
        gl.FrontFace(frontFace);
        m_FrontFace = frontFace;
    }
}

void Context::SetPolygonMode(GLenum mode)
{
    if (m_PolygonMode != mode) {
        gl.PolygonMode(GL_FRONT_AND_BACK, mode);
        m_PolygonMode = mode;
    }
}

void Context::ActiveUnit(GLuint unit)
{
    if (m_ActiveUnit != unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        m_ActiveUnit = unit;
    }
}

// Switches the active unit just when it has something to bind, so the active unit afterwards need
// not be `unit`.
void Context::BindTexture(GLuint unit, GLuint texture)
{
    if (m_Textures[unit] != texture) {
        ActiveUnit(unit);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        m_Textures[unit] = texture;
    }
}

// Unlike BindTexture this selects the unit even when the texture is already bound there, since the
// upload that follows acts on the active unit.
void Context::BindForUpload(GLuint texture)
{
    ActiveUnit(kUploadUnit);
    if (m_Textures[kUploadUnit] != texture) {
        gl.BindTexture(GL_TEXTURE_2D, texture);
        m_Textures[kUploadUnit] = texture;
    }
}

void Context::Forget(GLuint deletedTexture)
{
    for (GLuint& t : m_Textures)
        if (t == deletedTexture)
            t = ~0u;
}

void Context::BindSampler(GLuint unit, GLuint sampler)
{
    if (m_Samplers[unit] != sampler) {
        gl.BindSampler(unit, sampler);
        m_Samplers[unit] = sampler;
    }
}

void Context::BindVertexArray(GLuint array)
{
    if (m_Vao != array) {
        gl.BindVertexArray(array);
        m_Vao = array;
    }
}

void Context::BindArrayBuffer(GLuint buffer)
{
    if (m_ArrayBuffer != buffer) {
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        m_ArrayBuffer = buffer;
    }
}

// The element buffer binding belongs to the vertex array object, not to the context, so it is
// mirrored per array. The wanted array must be bound before this call.
void Context::BindElementBuffer(GLuint buffer)
{
    auto it = m_ElementBuffers.find(m_Vao);
    if (it == m_ElementBuffers.end() || it->second != buffer) {
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        m_ElementBuffers[m_Vao] = buffer;
    }
}

// Attributes also belong to the bound vertex array, whose list is made at its first use.
// `location` must lie in 0 to kAttributes - 1.
void Context::SetAttribute(int location, GLuint buffer, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           uintptr_t offset)
{
    auto& list = m_Attributes[m_Vao];
    if (list.empty())
        list.resize(kAttributes);
    AttributeState& a = list[size_t(location)];
    if (a.enabled != 1) {
        gl.EnableVertexAttribArray(GLuint(location));
        a.enabled = 1;
    }
    if (!a.known || a.buffer != buffer || a.size != size || a.type != type || a.normalized != normalized
        || a.stride != stride || a.offset != offset) {
        // The attribute takes its buffer from the GL_ARRAY_BUFFER binding at the moment of the
        // pointer call, so the bind has to come first.
        BindArrayBuffer(buffer);
        gl.VertexAttribPointer(GLuint(location), size, type, normalized, stride, reinterpret_cast<const void*>(offset));
        a.buffer = buffer;
        a.size = size;
        a.type = type;
        a.normalized = normalized;
        a.stride = stride;
        a.offset = offset;
        a.known = true;
    }
}

void Context::DisableAttribute(int location)
{
    auto& list = m_Attributes[m_Vao];
    if (list.empty())
        list.resize(kAttributes);
    AttributeState& a = list[size_t(location)];
    // Just the enable flag changes. GL keeps the pointer, and so does the mirror, so enabling the
    // attribute again with the same layout sends no new pointer.
    if (a.enabled != 0) {
        gl.DisableVertexAttribArray(GLuint(location));
        a.enabled = 0;
    }
}

void Context::ForgetBuffer(GLuint deletedBuffer)
{
    if (m_ArrayBuffer == deletedBuffer)
        m_ArrayBuffer = ~0u;
    for (auto& [vao, buffer] : m_ElementBuffers)
        if (buffer == deletedBuffer)
            buffer = ~0u;
    // Marking the attributes unknown makes the next SetAttribute send its pointer even if a new
    // buffer has the old name and the same layout.
    for (auto& [vao, list] : m_Attributes)
        for (auto& a : list)
            if (a.buffer == deletedBuffer)
                a.known = false;
}

void Context::ForgetFramebuffer(GLuint deletedFbo)
{
    if (m_DrawFbo == deletedFbo)
        m_DrawFbo = ~0u;
    if (m_ReadFbo == deletedFbo)
        m_ReadFbo = ~0u;
}

} // namespace host::gl
