/*
 * Holds what one drawing target needs: the window's device context and, for an offscreen target, a
 * texture with a framebuffer object around it. BindPicture makes the pair when first asked,
 * remakes it when the viewport's size has changed, and binds it for drawing. The destructor
 * borrows the renderer's rendering context to delete the pair and then puts the previous context
 * back.
 */
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderContextInfo.h"

#include "Platform/Gui/DeviceContext.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLTexture.h"

namespace VX
{
LGLRenderContextInfo::LGLRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                                           const std::weak_ptr<HGLRC>& renderingContext)
    : LRenderContextInfo(viewport, window, offscreen), mDC(GetDC(window)), mRenderingContext(renderingContext)
{
    if (wglGetCurrentContext())
    {
        GLint dimensions[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dimensions);
        mMaxViewportSize = {dimensions[0], dimensions[1]};
    }
}

LGLRenderContextInfo::~LGLRenderContextInfo()
{
    if (mFramebuffer)
    {
        // The picture lives in the renderer's rendering context: deleted there, or gone with it.
        std::shared_ptr<HGLRC> context = mRenderingContext.lock();
        if (context && *context)
        {
            HGLRC previous = wglGetCurrentContext();
            HDC previousDC = wglGetCurrentDC();
            // When the context is already current there is no switch, and so nothing to put back
            // afterwards.
            if (previous == *context || wglMakeCurrent(mDC, *context))
            {
                DeletePicture();
                if (previous != *context)
                    wglMakeCurrent(previousDC, previous);
            }
        }
    }
    // Last, because the deletion above may have made the rendering context current on this device
    // context.
    if (mDC)
        ReleaseDC(mWindow, mDC);
}

PointT<int32_t> LGLRenderContextInfo::GetMaxTextureSize() const
{
    return mMaxViewportSize;
}

BOOL LGLRenderContextInfo::SwapLayerBuffers()
{
    return mOffscreen ? TRUE : wglSwapLayerBuffers(mDC, WGL_SWAP_MAIN_PLANE);
}

void LGLRenderContextInfo::DeletePicture()
{
    // Whichever framebuffer was bound stays usable: the default one takes the place of ours.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (GLuint(bound) == mFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteTextures(1, &mTexture);
    DrainGLErrors();
    // Zero names make the next BindPicture build a new picture.
    mFramebuffer = mTexture = 0;
    mPictureSize = {};
}

void LGLRenderContextInfo::BindPicture()
{
    // A framebuffer needs an attachment with some area: a viewport 0 wide and 30 high gets a
    // picture of 1 by 30.
    PointT<int32_t> size{std::max(mViewport.width, 1), std::max(mViewport.height, 1)};
    if (mFramebuffer && (size.x != mPictureSize.x || size.y != mPictureSize.y))
        DeletePicture();
    if (!mFramebuffer)
    {
        GLint texture = 0;
        // The caller's texture binding is kept and put back once the new texture is set up.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        // The default minifying filter wants mipmaps; with level 0 alone the texture would be
        // incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
        // glTexImage2D without data leaves the pixels undefined, and glClear obeys the scissor
        // box, so a box left from earlier drawing would leave part of the picture uncleared.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        mPictureSize = size;
        DrainGLErrors();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
}
}
