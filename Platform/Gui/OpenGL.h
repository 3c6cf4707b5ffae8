#pragma once
// OpenGL, GLU and the WGL calls of the OpenGL back-end. OpenGL and GLU are Mesa's, as they are;
// WGL (pixel formats, rendering contexts, buffer swaps, extension lookup) is ours, over GLX on
// the windows' X server (Mesa's software renderer under Xvfb; set LIBGL_ALWAYS_SOFTWARE=1 on a
// machine with a GPU to draw the same way there).
//
// What stands for what:
// - A pixel format is a GLX frame-buffer configuration of the screen's default visual (the
//   visual every window is made with), numbered from 1 in the server's order. Only RGBA
//   formats that draw to windows are offered.
// - Every format keeps the back buffer after a swap (PFD_SWAP_COPY) and none supports
//   composition: a window drawn through a context draws into a framebuffer object of the
//   window's size that persists from frame to frame; SwapBuffers copies it to the back buffer
//   and swaps. So a frame that repaints a part of a window keeps the rest.
// - A rendering context is a GLX context. Made current on the device context of a window
//   that has an X window, it draws into that window's framebuffer object; on any other device
//   context (the screen's, or a window not on the screen yet) into a hidden 1 × 1 window of its
//   own, for drawing that goes to framebuffer objects of the caller's.
// - The WGL extension string holds WGL_ARB_extensions_string only: GLX has no swap-method
//   choice to offer through WGL_ARB_pixel_format.
// GUI thread only: the thread's X connection.
#include "Platform/Gui/GuiTypes.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

struct HGLRC__;
using HGLRC = HGLRC__*;
using PROC = void (*)();

struct PIXELFORMATDESCRIPTOR
{
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
constexpr DWORD PFD_SWAP_COPY = 0x00000400;
constexpr DWORD PFD_SUPPORT_COMPOSITION = 0x00008000;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr UINT WGL_SWAP_MAIN_PLANE = 0x00000001;

// The first format that draws to windows in RGBA and, when asked, double-buffered; 0 (last
// error ERROR_NOT_SUPPORTED, or ERROR_NOT_READY without a display) when there is none.
int ChoosePixelFormat(HDC context, const PIXELFORMATDESCRIPTOR* request);
// Gives the device context's window (the screen's context: every context made on it) the
// format; FALSE for a format that does not exist.
BOOL SetPixelFormat(HDC context, int format, const PIXELFORMATDESCRIPTOR* request);
// The number of formats; `description` (when not null) receives the format's properties, and
// stays untouched for a format that does not exist.
int DescribePixelFormat(HDC context, int format, UINT size, PIXELFORMATDESCRIPTOR* description);

// A context of the device context's pixel format; null when none is set, GLX refuses, or GLX
// offers only an indirect one (rendered by the server, without framebuffer objects).
HGLRC wglCreateContext(HDC context);
// The context must not be current on another thread.
BOOL wglDeleteContext(HGLRC glContext);
// Makes the context current on the device context; both null: none is current. The context
// deletes then the pictures it kept for windows destroyed since.
BOOL wglMakeCurrent(HDC context, HGLRC glContext);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// An OpenGL function or a WGL extension function; null for a name there is none of.
PROC wglGetProcAddress(LPCSTR name);
// Shows the window's picture (the main plane): copies its framebuffer object to the back
// buffer and swaps; the framebuffer object keeps the picture.
BOOL wglSwapLayerBuffers(HDC context, UINT planes);
BOOL SwapBuffers(HDC context);
