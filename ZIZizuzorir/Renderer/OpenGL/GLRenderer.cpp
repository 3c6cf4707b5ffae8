// The OpenGL back-end's construction, render contexts and passes.
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderer.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/TimeApi.h"
#include "Platform/Gui/DeviceContext.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLContexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace VX
{
namespace
{
// The application's millisecond clock: the wait clock, which tests run on virtual time.
uint32_t ApplicationMilliseconds()
{
    return timeGetTime();
}

StringW FrameworkString(const WCHAR* id)
{
    StringW text;
    GetApplicationFrameworkStringTable()->GetString(id, text);
    return text;
}

using ExtensionsStringFunction = const char* (*)(HDC);

// With a context current: whether it draws.
bool DrawsIntoAFramebuffer()
{
    // A context that cannot name its version is turned down before anything is drawn.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || !*version)
        return false;
    // Each error flag once (a bounded drain: a broken context may answer with errors alone).
    for (int flag = 0; flag < 8 && glGetError() != GL_NO_ERROR; ++flag)
    {
    }
    // Windows are drawn into framebuffer objects: one of a few pixels is cleared to a colour
    // and read back.
    GLuint colour = 0, framebuffer = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // Starts at zero, so a read that writes nothing fails the comparison below.
    GLubyte pixel[4] = {};
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    // A channel stores the colour times 255: 0.25 gives 63.75, 0.5 gives 127.5 and 0.75 gives
    // 191.25, hence 64, 128 and 191. The margin of 2 allows for rounding either way.
    auto near = [](GLubyte value, int expected) { return std::abs(int(value) - expected) <= 2; };
    return complete && glGetError() == GL_NO_ERROR && near(pixel[0], 64) && near(pixel[1], 128) &&
           near(pixel[2], 191) && near(pixel[3], 255);
}

PIXELFORMATDESCRIPTOR PixelFormatRequest(bool doubleBuffered)
{
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    // These flags are a wish: ChoosePixelFormat answers with the nearest format it has, so the
    // constructor reads back afterwards what was granted.
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SWAP_COPY | (doubleBuffered ? PFD_DOUBLEBUFFER : 0);
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    return request;
}
}

bool LGLRenderer::IsAvailable()
{
    // A display may offer formats and still refuse a context (indirect GLX where the server
    // allows none), or make one that cannot draw (indirect GLX the server cannot render): only
    // a context made, made current and seen to draw counts.
    HDC screen = GetDC(nullptr);
    PIXELFORMATDESCRIPTOR request = PixelFormatRequest(true);
    int format = ChoosePixelFormat(screen, &request);
    // No format, a refused format or a refused context all end in null here, and the answer stays
    // false.
    HGLRC context = format && SetPixelFormat(screen, format, &request) ? wglCreateContext(screen) : nullptr;
    bool draws = false;
    if (context)
    {
        if (wglMakeCurrent(screen, context))
        {
            draws = DrawsIntoAFramebuffer();
            wglMakeCurrent(nullptr, nullptr);
        }
        wglDeleteContext(context);
    }
    ReleaseDC(nullptr, screen);
    return draws;
}

LGLRenderer::LGLRenderer(const RCPtr<LFontRenderer>& fontRenderer, HWND window)
    : mFontRenderer(fontRenderer), mWindow(window), mLastPurge(ApplicationMilliseconds())
{
    // The window's own device context stands where a probe window's would: GLX chooses formats
    // per screen, so a window can take the format once chosen.
    HDC deviceContext = GetDC(window);
    PIXELFORMATDESCRIPTOR request = PixelFormatRequest(mDoubleBuffered);
    // The device context is released before the error is raised, as the release at the
    // constructor's end is then not reached. The steps below rely on Fail not returning.
    auto fail = [&](const WCHAR* id, int line) {
        ReleaseDC(window, deviceContext);
        Fail(id, "VX::LGLRenderer::LGLRenderer", line);
    };
    mPixelFormat = ChoosePixelFormat(deviceContext, &request);
    if (mPixelFormat == 0)
        fail(u"GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT", 146);
    if (!SetPixelFormat(deviceContext, mPixelFormat, &request))
        fail(u"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", 163);
    *mContext = wglCreateContext(deviceContext);
    if (!*mContext)
        fail(u"GL_ERROR_MESSAGE_CREATE_CONTEXT", 173);
    // From here on, whatever creates a texture in this context can obtain its cell through
    // GLContexts::Current.
    GLContexts::Register(mContext);
    DescribePixelFormat(deviceContext, mPixelFormat, sizeof(PIXELFORMATDESCRIPTOR), &mPixelFormatDescriptor);
    // Replaces the wish with what the format has; RenderFinish decides by it whether to swap or to
    // flush.
    mDoubleBuffered = mPixelFormatDescriptor.dwFlags & PFD_DOUBLEBUFFER;
    // A format that supports composition does not count as swap copy, even when it carries the
    // swap copy flag.
    mSwapCopy =
        (mPixelFormatDescriptor.dwFlags & PFD_SWAP_COPY) && !(mPixelFormatDescriptor.dwFlags & PFD_SUPPORT_COMPOSITION);
    wglMakeCurrent(deviceContext, *mContext);
    // A format without double buffering or swap copy would be sought again through
    // WGL_ARB_pixel_format; the substitute's formats all have both and no composition, and it
    // offers no such query, so the first choice stays.
    wglMakeCurrent(nullptr, nullptr);
    ReleaseDC(window, deviceContext);
}

LGLRenderer::~LGLRenderer()
{
    // The caches' lists and textures go while the rendering context is current.
    if (*mContext)
    {
        HDC deviceContext = GetDC(mWindow);
        wglMakeCurrent(deviceContext, *mContext);
        // Cleared by hand, because the members' own destructors run after this body, when the
        // context is already deleted; a display list deletes its names in whatever context is
        // current at that moment.
        mFillCache.Clear();
        mOutlineCache.Clear();
        mLinesCache.Clear();
        mStripCache.Clear();
        mRectListCache.Clear();
        mTextureCache.Clear();
        mFontRenderer = nullptr; // its glyph atlases are textures too
        wglMakeCurrent(nullptr, nullptr);
        // The handle is the map's key, so it is unregistered before the cell is emptied. The
        // emptied cell then tells holders of weak references, such as offscreen contexts, that
        // their names went with the context.
        GLContexts::Unregister(*mContext);
        wglDeleteContext(*mContext);
        *mContext = nullptr;
        ReleaseDC(mWindow, deviceContext);
    }
}

void LGLRenderer::Fail(const WCHAR* messageId, const char* function, int line)
{
    StringW message = FrameworkString(messageId) + FrameworkString(u"GL_ERROR_UPDATE_DRIVER");
    // The caption goes to the debug output alone; the raised error carries the message and the
    // driver advice.
    StringW warning = FrameworkString(u"GL_ERROR_CAPTION") + StringW(u": ") + message;
    OutputDebugStringW(warning.GetString());
    Detail::Raise(ErrorKind::RuntimeError, function, __FILE__, line, StringA(message.GetString()).GetString());
}

bool LGLRenderer::ExtensionListed(const char* extensions, const char* name)
{
    // The list is separated by spaces, so a name containing one could match across two
    // neighbouring entries.
    if (!extensions || !name || !*name || std::strchr(name, ' '))
        return false;
    size_t length = std::strlen(name);
    // Whole words count, not parts. Looking for "GL_a" in "GL_a_b GL_a", the first hit is followed
    // by an underscore and is passed over; the search goes on one character later and finds the
    // second.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name))
    {
        // The start of the list is tested first, so that at[-1] is not read in front of the
        // string.
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

bool LGLRenderer::IsWGLExtensionSupported(HDC deviceContext, const char* name)
{
    if (!name || !*name || std::strchr(name, ' '))
        return false;
    // WGL looks functions up for the current rendering context, so one must be current; without it
    // the lookup yields null and the answer is false.
    auto extensionsString = reinterpret_cast<ExtensionsStringFunction>(wglGetProcAddress("wglGetExtensionsStringARB"));
    if (!extensionsString)
    {
        OutputDebugStringW((FrameworkString(u"GL_ERROR_CAPTION") + StringW(u": ") +
                            FrameworkString(u"GL_ERROR_MESSAGE_GET_PROC_ADDRESS"))
                               .GetString());
        return false;
    }
    return ExtensionListed(extensionsString(deviceContext), name);
}

LGLRenderContextInfo* LGLRenderer::CurrentGLContext() const
{
    // The unchecked cast rests on RenderStart, which throws for a context of another back-end
    // before pushing it.
    return static_cast<LGLRenderContextInfo*>(GetCurrentContext());
}

// Points the renderer's one rendering context at the given target: its device context and, when
// offscreen, also its framebuffer. Since all targets share that rendering context, OpenGL state
// set for one is still in force for the next.
void LGLRenderer::MakeCurrent(LGLRenderContextInfo& context)
{
    if (!wglMakeCurrent(context.mDC, *mContext))
    {
        StringW message = FrameworkString(u"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT");
        OutputDebugStringW((FrameworkString(u"GL_ERROR_CAPTION") + StringW(u": ") + message).GetString());
        VX_THROW_RUNTIME_ERROR("wglMakeCurrent failed");
    }
    if (context.mOffscreen)
        context.BindPicture();
}

HRESULT LGLRenderer::InitRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                           RCPtr<LRenderContextInfo>& context)
{
    // The new context reads its limits from the rendering context, current on it.
    HDC deviceContext = GetDC(window);
    wglMakeCurrent(deviceContext, *mContext);
    ReleaseDC(window, deviceContext);
    RCPtr<LGLRenderContextInfo> made(new LGLRenderContextInfo(viewport, window, offscreen, mContext));
    context = made;
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    format.nVersion = 1;
    // WGL makes a context current only on a device context of the same pixel format, so the new
    // one takes the format chosen in the constructor. The index selects the format, which is why
    // the descriptor holds just its size and version.
    if (!SetPixelFormat(made->mDC, mPixelFormat, &format))
        Fail(u"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", "VX::LGLRenderer::InitRenderContextInfo", 336);
    MakeCurrent(*made);
    glClearColor(0, 0, 0, 0);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    // Rows of uploaded pixels follow each other without padding: a row of 3 bytes takes 3, not the
    // 4 of OpenGL's default alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_ALPHA_TEST);
    // Drops nearly transparent fragments: an alpha of 1/255 fails the test, 2/255 passes.
    glAlphaFunc(GL_GREATER, 1.0f / 255.0f);
    // The texture is multiplied by the current colour, so the opaque white set above shows it
    // unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Lines and points unsmoothed, as the GDI+ renderer draws them: one picture either way.
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_SCISSOR_TEST);
    DrainGLErrors();
    // A pass under way keeps drawing where it drew.
    if (LGLRenderContextInfo* current = CurrentGLContext())
        MakeCurrent(*current);
    else if (!offscreen)
        wglMakeCurrent(nullptr, nullptr);
    return S_OK;
}

HRESULT LGLRenderer::SetViewport(const RectT<int32_t>& viewport)
{
    LRenderer::SetViewport(viewport);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    GLint stored[4];
    glGetIntegerv(GL_VIEWPORT, stored);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel and y runs down: in a viewport 600 high, y 0 is the top edge and y 600
    // the bottom. Scissor boxes and textures still count from the bottom, hence the flips in
    // ScissorBox and in the copying methods.
    glOrtho(0, viewport.width, viewport.height, 0, -1, 1);
    // The matrix calls elsewhere, such as those in Translate and RenderStart, expect the modelview
    // matrix to be selected.
    glMatrixMode(GL_MODELVIEW);
    return S_OK;
}

HRESULT LGLRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    auto* glContext = dynamic_cast<LGLRenderContextInfo*>(context.Get());
    if (context && !glContext)
        VX_THROW_RUNTIME_ERROR("not an OpenGL render context");
    LRenderer::RenderStart(context);
    try
    {
        MakeCurrent(*glContext);
    }
    catch (...)
    {
        // Not started: the context goes off the stack it was pushed on.
        LRenderer::RenderFinish(context);
        throw;
    }
    SetViewport(glContext->mViewport);
    // Saves the modelview matrix of the pass around this one; RenderFinish pops it, so each
    // successful start needs its finish.
    glPushMatrix();
    // However the last pass left the context: its origin and clip, as the state has them.
    const RenderState& state = glContext->mState;
    glLoadIdentity();
    if (state.mOrigin.x != 0 || state.mOrigin.y != 0)
        glTranslatef(float(state.mOrigin.x), float(state.mOrigin.y), 0);
    ApplyScissor(state.mClipRect);
    return S_OK;
}

HRESULT LGLRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    // A context that is not the current one is left to the base class, and no OpenGL state
    // changes.
    if (!context || GetCurrentContext() != context.Get())
        return LRenderer::RenderFinish(context);
    // A reference of its own, since the context is still asked about after the base class has
    // taken it off the stack.
    RCPtr<LGLRenderContextInfo> finished(CurrentGLContext());
    DrainGLErrors();
    glPopMatrix();
    if (finished->mOffscreen || !mDoubleBuffered)
        glFlush();
    else
        finished->SwapLayerBuffers();
    LRenderer::RenderFinish(context);
    // A nested pass ended. glPopMatrix brought back the outer pass's translation, but the target,
    // projection and scissor box are not on that stack and are set again from the outer context.
    if (LGLRenderContextInfo* outer = CurrentGLContext())
    {
        MakeCurrent(*outer);
        SetViewport(outer->mViewport);
        ApplyScissor(outer->mState.mClipRect);
        return S_OK;
    }
    // The outermost pass: what the caches drop goes while the rendering context is current.
    uint32_t now = ApplicationMilliseconds();
    if (PurgeDue(now, mLastPurge))
    {
        mLastPurge = now;
        mFillCache.Purge();
        mOutlineCache.Purge();
        mLinesCache.Purge();
        mStripCache.Purge();
        mRectListCache.Purge();
        mTextureCache.Purge();
    }
    // After an outermost offscreen pass the rendering context stays current; a window's pass
    // releases it.
    if (!finished->mOffscreen)
    {
        DrainGLErrors();
        wglMakeCurrent(nullptr, nullptr);
    }
    return S_OK;
}

void LGLRenderer::ScissorBox(const RectT<double>& rect, int32_t viewportWidth, int32_t viewportHeight, GLint box[4])
{
    constexpr double kLimit = 1073741824.0;
    // The edges are limited, not the size, so a rectangle wholly beyond the limit collapses: with
    // x 5e9 and width 100 both edges become 1073741824, the width is 0 and the empty case below
    // applies.
    double left = std::clamp(rect.x, -kLimit, kLimit);
    double top = std::clamp(rect.y, -kLimit, kLimit);
    double right = std::clamp(rect.x + rect.width, -kLimit, kLimit);
    double bottom = std::clamp(rect.y + rect.height, -kLimit, kLimit);
    int32_t x = RoundToPixel(left);
    int32_t width = RoundToPixel(right - left);
    int32_t height = RoundToPixel(bottom - top);
    // OpenGL measures the box from the bottom edge: in a viewport 600 high, a rectangle with top
    // 100 and height 50 gets y 600 - 150 = 450.
    int32_t y = RoundToPixel(double(viewportHeight) - (top + (bottom - top)));
    // Cuts off what lies left of the viewport: x -10 and width 50 become x 0 and width 40. The
    // next test does the same below the bottom edge.
    if (x < 0)
        width += x;
    if (y < 0)
        height += y;
    // The cuts can leave a negative size, which glScissor rejects: x -60 and width 50 give -10. An
    // empty clip becomes one pixel just right of a viewport that starts at 0, so nothing in it is
    // drawn.
    if (width > 0 && height > 0)
    {
        box[0] = std::max(x, 0);
        box[1] = std::max(y, 0);
        box[2] = width;
        box[3] = height;
    }
    else
    {
        box[0] = viewportWidth;
        box[1] = 0;
        box[2] = 1;
        box[3] = 1;
    }
}

void LGLRenderer::ApplyScissor(const RectT<double>& rect)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    // The clip is kept relative to the origin, and glScissor ignores the modelview matrix, so the
    // origin is added here: x 5 under an origin of 20 gives 25.
    const PointT<double>& origin = context->mState.mOrigin;
    GLint box[4];
    ScissorBox({rect.x + origin.x, rect.y + origin.y, rect.width, rect.height}, context->mViewport.width,
               context->mViewport.height, box);
    glScissor(box[0], box[1], box[2], box[3]);
}

void LGLRenderer::SetClipRect(const RectT<double>& clip)
{
    LRenderer::SetClipRect(clip);
    // Takes the rectangle from the state after the base class has handled it, not from the
    // argument.
    if (LRenderContextInfo* context = GetCurrentContext())
        ApplyScissor(context->mState.mClipRect);
}

void LGLRenderer::Translate(const PointT<double>& offset)
{
    LRenderer::Translate(offset);
    // Adds to the translation already in the matrix. RenderStart rebuilds that matrix from the
    // state's origin, so the two have to stay in step.
    if (GetCurrentContext() && (offset.x != 0 || offset.y != 0))
        glTranslatef(float(offset.x), float(offset.y), 0);
}

// Shifts an offscreen picture within itself, in a pass of its own that may be nested in another.
// With an offset of (0, -10) the row at y 10 moves to y 0; the bottom ten rows, which the shifted
// copy does not cover, keep their old pixels.
HRESULT LGLRenderer::ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int32_t>& offset)
{
    auto* offscreen = dynamic_cast<LGLRenderContextInfo*>(context.Get());
    if (!offscreen || !offscreen->mOffscreen)
        return E_INVALIDARG;
    RenderStart(context);
    const RectT<int32_t>& viewport = offscreen->mViewport;
    PushClipRect({double(viewport.x), double(viewport.y), double(viewport.width), double(viewport.height)},
                 {double(viewport.x), double(viewport.y), double(viewport.width), double(viewport.height)}, nullptr,
                 false);
    // The picture cannot be read while it is drawn into: drawn from a copy of itself.
    GLuint copy = 0;
    glGenTextures(1, &copy);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, copy);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Reads from the framebuffer that RenderStart bound, which is the picture itself.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, viewport.width, viewport.height, 0);
    glColor4f(1, 1, 1, 1);
    // Replaces instead of blending, so a half-transparent pixel arrives with its own colour and
    // alpha, not mixed with what lay there. The usual blending is put back after the quad.
    glBlendFunc(GL_ONE, GL_ZERO);
    float x = float(offset.x), y = float(offset.y), w = float(viewport.width), h = float(viewport.height);
    glBegin(GL_QUADS);
    // The picture's top row has texture coordinate 1, as textures count from the bottom, so the
    // top corners take 1 and the bottom corners 0.
    glTexCoord2f(0, 1);
    glVertex2f(x, y);
    glTexCoord2f(0, 0);
    glVertex2f(x, y + h);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y + h);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDeleteTextures(1, &copy);
    PopState();
    RenderFinish(context);
    return S_OK;
}

HRESULT LGLRenderer::CopyFromRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int32_t>& destination,
                                           const RectT<int32_t>& sourceRect)
{
    auto* offscreen = dynamic_cast<LGLRenderContextInfo*>(source.Get());
    if (!offscreen || !offscreen->mOffscreen)
        return E_INVALIDARG;
    // There must be a pass under way to draw into and a picture to draw from.
    if (!GetCurrentContext() || !offscreen->GetTexture())
        return E_FAIL;
    float width = float(offscreen->mViewport.width), height = float(offscreen->mViewport.height);
    // Pixels become fractions of the picture, with y flipped. For a picture of 200 by 100 and a
    // source at (50, 20) of 100 by 30, left is 0.25, right 0.75, top 0.8 and bottom 0.5.
    float left = float(sourceRect.x) / width, right = float(sourceRect.x + sourceRect.width) / width;
    float top = (height - float(sourceRect.y)) / height;
    float bottom = (height - float(sourceRect.y) - float(sourceRect.height)) / height;
    float x = float(destination.x), y = float(destination.y);
    float w = float(sourceRect.width), h = float(sourceRect.height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, offscreen->GetTexture());
    glColor4f(1, 1, 1, 1);
    // The quad has the source rectangle's size, so pixels are copied without scaling. The current
    // origin, clip and blending apply, so transparent parts let the destination show through.
    glBegin(GL_QUADS);
    glTexCoord2f(left, top);
    glVertex2f(x, y);
    glTexCoord2f(left, bottom);
    glVertex2f(x, y + h);
    glTexCoord2f(right, bottom);
    glVertex2f(x + w, y + h);
    glTexCoord2f(right, top);
    glVertex2f(x + w, y);
    glEnd();
    return S_OK;
}
}
