// The OpenGL entry points the backend calls, loaded per context through SDL_GL_GetProcAddress.
#pragma once
#include <GL/glcorearb.h>

namespace host::gl {

// The entry points are kept as lists that take a macro X, so one line per function serves both the
// declaration of its pointer and its loading. X(PFNGLCLEARPROC, Clear) becomes a member Clear,
// starting as null, and a lookup of "glClear"; the name is therefore written without its gl
// prefix. Load fails if any function of this list is missing, so only what a 3.3 core context
// offers belongs here, and newer functions go into the optional list. The compiler cannot check
// that type and name match, because Load casts the address: a wrong pair builds and then calls
// with the wrong signature.
#define TARVIK_GL_FUNCTIONS(X)                                                                              \
    X(PFNGLGETSTRINGPROC, GetString)                                                                        \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                                      \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                    \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                                                        \
    X(PFNGLGETERRORPROC, GetError)                                                                          \
    X(PFNGLENABLEPROC, Enable)                                                                              \
    X(PFNGLDISABLEPROC, Disable)                                                                            \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                          \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                                                      \
    X(PFNGLSCISSORPROC, Scissor)                                                                            \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                      \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                      \
    X(PFNGLCLEARPROC, Clear)                                                                                \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                        \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                        \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                        \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                        \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                                \
    X(PFNGLCULLFACEPROC, CullFace)                                                                          \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                        \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                                    \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                    \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                      \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                                      \
    X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                                                      \
    X(PFNGLFINISHPROC, Finish)                                                                              \
    X(PFNGLFLUSHPROC, Flush)                                                                                \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                    \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                              \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                    \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                      \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                \
    X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                                              \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                                                    \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                              \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                                    \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                              \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                    \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                        \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                                        \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                                                      \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                      \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                      \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                      \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                                              \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                                    \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                            \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                      \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                            \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                          \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                    \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                              \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                            \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                      \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                            \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                  \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                            \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                              \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                          \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                    \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                          \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                    \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                            \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                  \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                  \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                    \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                          \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                  \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                  \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                                                  \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                  \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                        \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                      \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                      \
    X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                      \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                        \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                      \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                          \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                      \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)

// Entry points that a 3.3 context may lack.
#define TARVIK_GL_OPTIONAL_FUNCTIONS(X) X(PFNGLCLIPCONTROLPROC, ClipControl)

// The pointers are members rather than globals because an address obtained for one context need
// not be valid in another, as on Windows. All are null until Load has run with the context
// current, and calling through one before that is a null call. When Load returns false the table
// is partly filled, so it must not be used as if complete. A true result says nothing about
// ClipControl, which may still be null and has to be tested before it is called.
struct Functions {
// The semicolon is part of this macro because the lists put nothing between their entries. The PFN
// types also carry the calling convention of GL functions, which matters on 32-bit Windows, where
// a plain function pointer type would differ from it.
#define TARVIK_GL_DECLARE(type, name) type name = nullptr;
    // Both lists expand into the same structure, so a name may appear in only one of them: a
    // duplicate would declare the member twice and not compile. A function that moves from
    // required to optional keeps its member and its callers, but those callers then need a null
    // test. On some platforms, GLX among them, a lookup can give an address even for a function
    // the context does not support, so a pointer that is set does not replace a check of the
    // version or extension.
    TARVIK_GL_FUNCTIONS(TARVIK_GL_DECLARE)
    TARVIK_GL_OPTIONAL_FUNCTIONS(TARVIK_GL_DECLARE)
#undef TARVIK_GL_DECLARE

    // Loads every entry point of the current context; false when a required one is missing.
    bool Load();
};

} // namespace host::gl
