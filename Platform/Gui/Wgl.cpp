/*
 * Provides the WGL calls on top of GLX, drawing each window into a framebuffer object that
 * outlives a swap. A thread sets a pixel format for a window, creates a context from it, and makes
 * the context current, which binds the window's picture as the drawing target. SwapBuffers then
 * copies that picture to the X window's back buffer and binds it again. The formats set and the
 * current binding are kept per thread, while the pictures belong to the context.
 */
#include "Platform/Gui/DeviceContext.h"
#include "Platform/Gui/GuiErrors.h"
#include "Platform/Gui/OpenGL.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/XConnection.h"

#include <GL/glx.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace Platform::Gui;

namespace
{
// A window's persistent picture: a framebuffer object with one colour renderbuffer.
struct WindowPicture
{
    GLuint Framebuffer = 0;
    GLuint Colour = 0;
    int Width = 0;
    int Height = 0;
};
}

// Owns the GLX context, the hidden X window and the pictures; wglDeleteContext releases all three.
// Connection is borrowed from the thread that created the context.
struct HGLRC__
{
    Display* Connection = nullptr;
    GLXContext Context = nullptr;
    ::Window Hidden = 0;                    // the drawable when no window is drawn into
    std::map<HWND, WindowPicture> Pictures; // by window, made on first use, dropped once it is gone
};

namespace
{
struct CurrentBinding
{
    HGLRC Context = nullptr;
    HDC DeviceContext = nullptr;
    HWND Window = nullptr; // the window drawn into; null: the hidden drawable
    ::Window XWindow = 0;
};
// Mirrors what GLX has current on this thread, so it must change together with every
// glXMakeCurrent call.
thread_local CurrentBinding current;

// Pixel formats set on the thread's windows, by window (null: the screen's device context).
std::map<HWND, int>& FormatsOfWindows()
{
    // Being per thread, a format is found by wglCreateContext only on the thread that set it.
    thread_local std::map<HWND, int> formats;
    return formats;
}

XConnection* ThreadConnection()
{
    return Connection(CurrentThread());
}

int Attribute(::Display* display, GLXFBConfig config, int name)
{
    // Stays 0 when GLX does not fill it in, so an attribute that cannot be read counts as absent.
    int value = 0;
    glXGetFBConfigAttrib(display, config, name, &value);
    return value;
}

// The formats on offer: RGBA configurations that draw to windows of the default visual.
std::vector<GLXFBConfig> Formats(XConnection& x)
{
    // The position in this list, plus one, is the pixel format number that callers hold. The list
    // is built anew on each call, so the filter and the order must stay the same for a number to
    // keep its meaning.
    std::vector<GLXFBConfig> offered;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(x.Connection, x.Screen, &count);
    if (!configs)
        return offered;
    VisualID visual = XVisualIDFromVisual(x.DefaultVisual);
    for (int i = 0; i < count; ++i)
    {
        if ((Attribute(x.Connection, configs[i], GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) &&
            (Attribute(x.Connection, configs[i], GLX_RENDER_TYPE) & GLX_RGBA_BIT) &&
            VisualID(Attribute(x.Connection, configs[i], GLX_VISUAL_ID)) == visual)
            offered.push_back(configs[i]);
    }
    // Frees only the array; the configurations it listed belong to the display and stay usable.
    XFree(configs);
    return offered;
}

// Format numbers start at 1: with three formats on offer, 3 gives offered[2], while 0, 4 and
// negative numbers give null.
GLXFBConfig FormatAt(XConnection& x, int format)
{
    std::vector<GLXFBConfig> offered = Formats(x);
    return format >= 1 && size_t(format) <= offered.size() ? offered[size_t(format) - 1] : nullptr;
}

::Window XWindowOfWindow(HWND window)
{
    // A result of 0 makes wglMakeCurrent fall back to the context's hidden window.
    auto record = window ? OwnWindow(window) : nullptr;
    return record ? record->XWindow : 0;
}

// Binds the window's picture, made or resized to the window's size first (a resized picture
// keeps what it showed at its top-left corner).
void BindPicture(HGLRC context, HWND window, ::Window xWindow)
{
    ::Window root;
    int x, y;
    unsigned width, height, border, depth;
    // Asks the X server for the size rather than the window record, as the picture has to match
    // the real drawable that SwapBuffers copies it to.
    if (!XGetGeometry(context->Connection, xWindow, &root, &x, &y, &width, &height, &border, &depth))
        return;
    // Creates an empty entry on first use; a Framebuffer of 0 marks a picture that is not made
    // yet.
    WindowPicture& picture = context->Pictures[window];
    if (picture.Framebuffer && picture.Width == int(width) && picture.Height == int(height))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, picture.Framebuffer);
        return;
    }
    // The new picture is built beside the old one, because the old contents are still needed for
    // the copy below.
    WindowPicture resized;
    resized.Width = int(width);
    resized.Height = int(height);
    glGenRenderbuffers(1, &resized.Colour);
    glBindRenderbuffer(GL_RENDERBUFFER, resized.Colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, resized.Width, resized.Height);
    glGenFramebuffers(1, &resized.Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, resized.Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resized.Colour);
    // The scissor test would clip both the clear and the copy, so it is off for their duration and
    // put back at the end.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // The clear colour is the program's own state: it is saved, replaced by transparent black for
    // the new storage, and restored.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (picture.Framebuffer)
    {
        // Rows count from the bottom: the top-left corner stays where it was.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.Framebuffer);
        // Growing from 100 to 150 rows copies to rows 50 to 150, so the old top row is again the
        // top one. Shrinking from 100 to 60 copies to rows -40 to 60, and the part below 0 is
        // clipped away.
        glBlitFramebuffer(0, 0, picture.Width, picture.Height, 0, resized.Height - picture.Height, picture.Width,
                          resized.Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The copy left the old picture bound for reading; this binds the new one for both reading
        // and drawing before the old one is deleted.
        glBindFramebuffer(GL_FRAMEBUFFER, resized.Framebuffer);
        glDeleteFramebuffers(1, &picture.Framebuffer);
        glDeleteRenderbuffers(1, &picture.Colour);
    }
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // This writes through the reference into the context's map, so the next call finds the new
    // size and names.
    picture = resized;
}

// Deletes the pictures of windows that no longer exist (handles are not reused); the context
// is current.
void DropPicturesOfDestroyedWindows(HGLRC context)
{
    for (auto entry = context->Pictures.begin(); entry != context->Pictures.end();)
    {
        if (IsWindow(entry->first))
        {
            ++entry;
            continue;
        }
        glDeleteFramebuffers(1, &entry->second.Framebuffer);
        glDeleteRenderbuffers(1, &entry->second.Colour);
        // Erasing returns the next entry, which is why only the branch that keeps a picture
        // advances the iterator.
        entry = context->Pictures.erase(entry);
    }
}

// Lists nothing but the extension that provides this very string, so a program that checks the
// list will not look for other WGL extensions.
const char* ExtensionsString(HDC)
{
    return "WGL_ARB_extensions_string";
}
}

int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR* request)
{
    XConnection* x = ThreadConnection();
    if (!x)
        return 0;
    // Only the double-buffer flag of the request is considered, and a null request counts as
    // single-buffered. The first format with 8 bits each of red, green and blue wins; a match at
    // index 4 returns 5.
    std::vector<GLXFBConfig> offered = Formats(*x);
    bool doubleBuffered = request && (request->dwFlags & PFD_DOUBLEBUFFER);
    for (size_t i = 0; i < offered.size(); ++i)
    {
        if (Attribute(x->Connection, offered[i], GLX_DOUBLEBUFFER) == (doubleBuffered ? 1 : 0) &&
            Attribute(x->Connection, offered[i], GLX_RED_SIZE) == 8 &&
            Attribute(x->Connection, offered[i], GLX_GREEN_SIZE) == 8 &&
            Attribute(x->Connection, offered[i], GLX_BLUE_SIZE) == 8)
            return int(i) + 1;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

BOOL SetPixelFormat(HDC context, int format, const PIXELFORMATDESCRIPTOR*)
{
    XConnection* x = ThreadConnection();
    if (!x || !FormatAt(*x, format))
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // Setting a format again replaces the earlier number. The number is only recorded here; it
    // takes effect when wglCreateContext looks it up under the same window.
    FormatsOfWindows()[WindowFromDC(context)] = format;
    return TRUE;
}

int DescribePixelFormat(HDC, int format, UINT, PIXELFORMATDESCRIPTOR* description)
{
    XConnection* x = ThreadConnection();
    if (!x)
        return 0;
    // The count is returned even when the format is out of range or no description is wanted, so a
    // caller can first ask how many formats there are. The description is left untouched in those
    // cases.
    int count = int(Formats(*x).size());
    GLXFBConfig config = FormatAt(*x, format);
    if (!config || !description)
        return count;
    auto bits = [&](int name) { return BYTE(Attribute(x->Connection, config, name)); };
    *description = PIXELFORMATDESCRIPTOR{};
    description->nSize = sizeof(PIXELFORMATDESCRIPTOR);
    description->nVersion = 1;
    // Every format keeps its picture across swaps (the window's framebuffer object).
    description->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SWAP_COPY;
    if (Attribute(x->Connection, config, GLX_DOUBLEBUFFER))
        description->dwFlags |= PFD_DOUBLEBUFFER;
    description->iPixelType = PFD_TYPE_RGBA;
    description->cColorBits = bits(GLX_BUFFER_SIZE);
    description->cRedBits = bits(GLX_RED_SIZE);
    description->cGreenBits = bits(GLX_GREEN_SIZE);
    description->cBlueBits = bits(GLX_BLUE_SIZE);
    description->cAlphaBits = bits(GLX_ALPHA_SIZE);
    description->cDepthBits = bits(GLX_DEPTH_SIZE);
    description->cStencilBits = bits(GLX_STENCIL_SIZE);
    return count;
}

HGLRC wglCreateContext(HDC deviceContext)
{
    XConnection* x = ThreadConnection();
    if (!x)
        return nullptr;
    // A context can be made only after SetPixelFormat has recorded a format for the same window on
    // this thread.
    auto set = FormatsOfWindows().find(WindowFromDC(deviceContext));
    GLXFBConfig config = set == FormatsOfWindows().end() ? nullptr : FormatAt(*x, set->second);
    if (!config)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    // The last argument merely requests direct rendering; GLX may still hand back an indirect
    // context, so the result is tested below. No objects are shared with another context.
    GLXContext glContext = glXCreateNewContext(x->Connection, config, GLX_RGBA_TYPE, nullptr, True);
    // Windows are drawn into framebuffer objects, which an indirect context (the server's own
    // OpenGL, at most 1.4, as on a remote display) does not have.
    if (glContext && !glXIsDirect(x->Connection, glContext))
    {
        glXDestroyContext(x->Connection, glContext);
        glContext = nullptr;
    }
    if (!glContext)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // The hidden window is one pixel in size and is not mapped here. It copies its visual from the
    // root window, which matches the default visual that Formats insists on.
    XSetWindowAttributes attributes{};
    ::Window hidden = XCreateWindow(x->Connection, x->Root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    0, &attributes);
    auto* context = new HGLRC__;
    context->Connection = x->Connection;
    context->Context = glContext;
    context->Hidden = hidden;
    return context;
}

BOOL wglDeleteContext(HGLRC context)
{
    if (!context)
        return FALSE;
    // Its pictures go with it: deleted with it current.
    HGLRC previous = current.Context;
    // Both are saved because the code below may clear the thread's binding, and wglMakeCurrent
    // needs the pair to restore it.
    HDC previousDC = current.DeviceContext;
    // OpenGL deletes objects of the current context only, so this one is made current on its
    // hidden window first. That step is skipped when there are no pictures to delete.
    if (!context->Pictures.empty() && glXMakeCurrent(context->Connection, context->Hidden, context->Context))
    {
        for (auto& [window, picture] : context->Pictures)
        {
            glDeleteFramebuffers(1, &picture.Framebuffer);
            glDeleteRenderbuffers(1, &picture.Colour);
        }
        // Released before it is destroyed, since GLX puts off destroying a context for as long as
        // it is current.
        glXMakeCurrent(context->Connection, None, nullptr);
        current = {};
        // Goes through wglMakeCurrent rather than GLX directly, so that the previous context's
        // picture is bound again too.
        if (previous && previous != context)
            wglMakeCurrent(previousDC, previous);
    }
    // Covers a context that is still current because the block above did not run.
    if (current.Context == context)
    {
        glXMakeCurrent(context->Connection, None, nullptr);
        current = {};
    }
    glXDestroyContext(context->Connection, context->Context);
    XDestroyWindow(context->Connection, context->Hidden);
    delete context;
    return TRUE;
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC context)
{
    // A null context releases whatever is current and succeeds even when nothing was.
    if (!context)
    {
        if (current.Context)
            glXMakeCurrent(current.Context->Connection, None, nullptr);
        current = {};
        return TRUE;
    }
    // A released context, or one of a window that is gone, is refused as Windows refuses it:
    // drawing into the hidden window in its place would report a pass that showed nothing.
    HWND window = WindowFromDC(deviceContext);
    if ((deviceContext && GetObjectType(deviceContext) != OBJ_DC) || (window && !IsWindow(window)))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ::Window xWindow = XWindowOfWindow(window);
    ::Window drawable = xWindow ? xWindow : context->Hidden;
    // On failure the thread's recorded binding is left as it was.
    if (!glXMakeCurrent(context->Connection, drawable, context->Context))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Window is recorded only when it has an X window, so SwapBuffers refuses while the hidden
    // window is the drawable.
    current = {context, deviceContext, xWindow ? window : nullptr, xWindow};
    // The deletions need the context current, so this has to follow glXMakeCurrent.
    DropPicturesOfDestroyedWindows(context);
    // This is the one place where a picture is made or resized, so a new window size reaches the
    // picture at the next wglMakeCurrent. Without an X window, framebuffer 0 is the hidden window
    // itself.
    if (xWindow)
        BindPicture(context, window, xWindow);
    else
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return TRUE;
}

HGLRC wglGetCurrentContext()
{
    return current.Context;
}

HDC wglGetCurrentDC()
{
    return current.DeviceContext;
}

PROC wglGetProcAddress(LPCSTR name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
        return reinterpret_cast<PROC>(&ExtensionsString);
    // No other WGL function is on offer; GLX answers for every OpenGL name it knows.
    if (std::strncmp(name, "wgl", 3) == 0)
        return nullptr;
    // GLX may return an address even for a function the driver lacks, so a result that is not null
    // does not prove support.
    return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

BOOL wglSwapLayerBuffers(HDC deviceContext, UINT planes)
{
    // Only the main plane can be swapped; a request for overlay planes alone returns FALSE.
    if (!(planes & WGL_SWAP_MAIN_PLANE))
        return FALSE;
    return SwapBuffers(deviceContext);
}

BOOL SwapBuffers(HDC deviceContext)
{
    HWND window = WindowFromDC(deviceContext);
    // Swaps only the window this thread is drawing into; another window's device context returns
    // FALSE and changes nothing.
    if (!current.Context || !current.Window || current.Window != window)
        return FALSE;
    auto found = current.Context->Pictures.find(window);
    if (found == current.Context->Pictures.end())
        return FALSE;
    const WindowPicture& picture = found->second;
    // An enabled scissor test would restrict the copy to its box, so it is suspended until the
    // picture has been shown.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.Framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // Both rectangles are equal, so pixels are copied one to one without scaling.
    glBlitFramebuffer(0, 0, picture.Width, picture.Height, 0, 0, picture.Width, picture.Height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // The back buffer's contents are undefined after a swap. The picture is unaffected, which is
    // what lets DescribePixelFormat report PFD_SWAP_COPY.
    glXSwapBuffers(current.Context->Connection, current.XWindow);
    // Later drawing must land in the picture again, not in the window's own buffers.
    glBindFramebuffer(GL_FRAMEBUFFER, picture.Framebuffer);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    return TRUE;
}
