#pragma once
// OpenGL textures of the OpenGL back-end and the pixel work behind them.
//
// VX::GLImage carries pixel data to OpenGL: format and type as OpenGL names them, rows a
// stride apart, the data owned or borrowed. VX::LGLTexture turns such an image (or a bitmap's
// whole source image) into a texture whose sides are powers of two, the image in its top-left
// corner, and draws textured quads from it. Both expect the renderer's rendering context to be
// current; OpenGL errors of their calls are drained and ignored (a texture the driver cannot
// hold at full size is shrunk by powers of two instead). Drawing thread only.
#include "Platform/Gui/OpenGL.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <memory>

namespace VX
{
class LBitmap;

// The smallest power of two not below the size, at most 16384; 0 for a size below 1.
int32_t NextPowerOfTwo(int32_t size);
// Empties the OpenGL error queue.
void DrainGLErrors();

struct GLImage
{
    GLImage() = default;
    GLImage(GLenum format, GLenum type, void* data, int32_t width, int32_t height, int32_t stride,
            int32_t bytesPerPixel);
    GLImage(GLImage&& other) noexcept;
    GLImage& operator=(GLImage&& other) noexcept;
    GLImage(const GLImage&) = delete;
    GLImage& operator=(const GLImage&) = delete;
    ~GLImage();

    // Owned data; the old data is freed first when owned.
    void SetOwnedData(uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t bytesPerPixel);
    // Frees owned data and clears every field.
    void Free();
    // 32-bit pixels (blue in the low byte) to one byte of opacity each: 0 for a pixel whose 32
    // bits are all 0, else 255 minus the truncated luminance, so dark becomes opaque and white
    // transparent. The pixel's own alpha is not used.
    void ConvertToAlpha();
    // The image resampled to the new size (GLU), into owned data.
    void Scale(int32_t width, int32_t height);
    // Into the bound texture of the target at (0, 0), or as the base of mipmaps.
    void Upload(GLenum target, GLint internalFormat, bool mipmaps) const;
    // The opacity of one 32-bit pixel, as ConvertToAlpha makes it.
    static uint8_t AlphaOf(uint32_t pixel);

    GLenum format = 0;
    GLenum type = 0;
    bool ownsData = false;
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bytesPerPixel = 0;
};

class LGLTexture : public virtual LRefCountedObject
{
public:
    // Flags of Load.
    static constexpr uint32_t kNearest = 1; // nearest-pixel filters, else linear
    static constexpr uint32_t kRepeat = 2;  // repeating wrap; the image is scaled to the texture
    static constexpr uint32_t kMipmaps = 4; // uploaded with mipmaps

    LGLTexture();
    // Deletes the texture when it names one, in the renderer's context it was made in
    // whichever is current now (nothing when that context is gone, and the texture with it),
    // and releases the bitmap.
    ~LGLTexture() override;

    // Binds the texture, generating its name first when it has none.
    void Bind();
    // Gives the texture (its name, context, sizes and bitmap) to `other`, which has none; this
    // one is then without a texture.
    void HandOver(LGLTexture& other);
    // Makes the texture from the image: see the flags. The logical size is the image's divided
    // by `scale`. A GL_ALPHA8 or GL_ALPHA4 internal format converts 32-bit pixels to alpha.
    void Load(GLImage& image, GLint internalFormat, uint32_t flags, float scale);
    // The bitmap's whole source image, as RGBA8 sampled at the nearest pixel; the bitmap is
    // kept.
    void LoadBitmap(const RCPtr<LBitmap>& bitmap);
    // One quad of the frame rectangle (left, top, right, bottom) showing the texture rectangle
    // in texture pixels, tinted by the current colour.
    void Draw(const float texture[4], const float frame[4]);

    GLuint GetName() const { return mName; }

    GLenum mTarget = GL_TEXTURE_2D;
    GLuint mName = kNoName;
    float mTextureWidth = 0;
    float mTextureHeight = 0;
    float mImageWidth = 0;
    float mImageHeight = 0;
    float mWidth = 0;
    float mHeight = 0;
    RCPtr<LBitmap> mBitmap;
    std::weak_ptr<HGLRC> mContext; // the renderer's context the name was made in
    bool mMadeInRenderer = false;  // whether it was a renderer's

    static constexpr GLuint kNoName = GLuint(-1);
};
}
