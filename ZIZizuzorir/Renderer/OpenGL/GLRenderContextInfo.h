#pragma once
// The OpenGL back-end's render context: a window drawn through the renderer's one rendering
// context, or an offscreen surface, whose picture is a texture of the viewport's size behind a
// framebuffer object of its own, so that it can be copied into other contexts and scrolled.
#include "Platform/Gui/OpenGL.h"
#include "ZIZizuzorir/Renderer/RenderContextInfo.h"

#include <memory>

namespace VX
{
class LGLRenderContextInfo : public LRenderContextInfo
{
public:
    // Reads the largest viewport of the rendering context current now (0 by 0 when none is).
    // `renderingContext` is the renderer's, while it lives: an offscreen picture is deleted with
    // it current.
    LGLRenderContextInfo(const RectT<int32_t>& viewport, HWND window, bool offscreen,
                         const std::weak_ptr<HGLRC>& renderingContext);
    ~LGLRenderContextInfo() override;

    PointT<int32_t> GetMaxTextureSize() const override;
    // Shows a window context's picture (unless offscreen); FALSE when it could not be shown.
    BOOL SwapLayerBuffers();
    // An offscreen context's picture at the viewport's size, made or remade (empty, transparent)
    // when it has another size, and bound for drawing; the rendering context must be current.
    void BindPicture();
    GLuint GetTexture() const { return mTexture; }

    PointT<int32_t> mMaxViewportSize;
    HDC mDC = nullptr;

private:
    void DeletePicture();

    std::weak_ptr<HGLRC> mRenderingContext;
    GLuint mFramebuffer = 0;
    GLuint mTexture = 0;
    PointT<int32_t> mPictureSize;
};
}
