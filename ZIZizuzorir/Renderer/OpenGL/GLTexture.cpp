/*
 * Turns pixels in memory into OpenGL textures and draws parts of them as quads. A GLImage
 * describes pixels that are borrowed from the caller or held in a buffer of its own, and
 * LGLTexture::Load binds a texture name, sets its filters, allocates power-of-two storage, then
 * has the image scale, convert and upload itself, in that order. Draw divides pixel coordinates by
 * the storage size Load left behind, so loading comes first. The texture work needs a current
 * rendering context, and a texture remembers the one its name was made in so that its destructor
 * can delete the name there.
 */
#include "ZIZizuzorir/Renderer/OpenGL/GLTexture.h"

#include "ZIZizuzorir/Renderer/OpenGL/GLContexts.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "ZIZizuzorir/Utilities/Graphics/BitmapData.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace VX
{
namespace
{
constexpr int32_t kLargestTexture = 16384;

// Clearing the two low bits after adding 3 takes 13 to 16 and leaves 16 as it is.
int32_t RoundUpToFour(int32_t value)
{
    return (value + 3) & ~3;
}

// The unpack alignment of rows `stride` bytes apart: 1 when the stride is a whole number of
// pixels, else the smallest power of two above the remainder.
GLint UnpackAlignment(int32_t stride, int32_t bytesPerPixel)
{
    // With a stride of 8 and 3 bytes per pixel the remainder is 2 and the alignment 4: the row
    // length the callers set, 8 / 3 = 2 pixels, is 6 bytes, which OpenGL then rounds up to 8
    // again.
    int32_t remainder = bytesPerPixel > 0 ? stride % bytesPerPixel : 0;
    GLint alignment = 1;
    while (alignment <= remainder && remainder > 0)
        alignment *= 2;
    return alignment;
}
}

// 300 gives 512 and 256 stays 256; sizes above the largest texture give 16384, which is then
// smaller than the size asked for, and sizes below 1 give 0.
int32_t NextPowerOfTwo(int32_t size)
{
    if (size < 1)
        return 0;
    int32_t power = 1;
    while (power < size && power < kLargestTexture)
        power *= 2;
    return power;
}

void DrainGLErrors()
{
    // A context that is not current answers GL_INVAL_OPERATION or nothing, forever: bounded.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// Keeps the pointer without copying, so the pixels must stay alive until the image is done with or
// Scale or ConvertToAlpha has replaced them.
GLImage::GLImage(GLenum format, GLenum type, void* data, int32_t width, int32_t height, int32_t stride,
                 int32_t bytesPerPixel)
    : format(format), type(type), data(static_cast<uint8_t*>(data)), width(width), height(height), stride(stride),
      bytesPerPixel(bytesPerPixel)
{
}

GLImage::GLImage(GLImage&& other) noexcept
{
    *this = std::move(other);
}

GLImage& GLImage::operator=(GLImage&& other) noexcept
{
    if (this != &other)
    {
        Free();
        format = other.format;
        type = other.type;
        ownsData = other.ownsData;
        data = other.data;
        width = other.width;
        height = other.height;
        stride = other.stride;
        bytesPerPixel = other.bytesPerPixel;
        // The buffer now belongs to this image; with the flag still set, Free would release it
        // under the new owner.
        other.ownsData = false;
        other.Free();
    }
    return *this;
}

GLImage::~GLImage()
{
    Free();
}

// Takes over a buffer that must come from the malloc family, since it is released with std::free.
// Borrowed pixels are left alone. Format and type stay as they were, so a caller that changes the
// pixel layout sets them itself.
void GLImage::SetOwnedData(uint8_t* newData, int32_t newWidth, int32_t newHeight, int32_t newStride,
                           int32_t newBytesPerPixel)
{
    if (ownsData)
        std::free(data);
    data = newData;
    ownsData = true;
    width = newWidth;
    height = newHeight;
    stride = newStride;
    bytesPerPixel = newBytesPerPixel;
}

void GLImage::Free()
{
    if (ownsData)
        std::free(data);
    format = type = 0;
    ownsData = false;
    data = nullptr;
    width = height = stride = bytesPerPixel = 0;
}

// The darker the pixel, the more opaque: pure green has luminance 0.59 * 255 = 150.45, cut to 150,
// and gives 105. The pixel's own alpha byte does not enter the sum.
uint8_t GLImage::AlphaOf(uint32_t pixel)
{
    // Fully transparent black would otherwise come out as 255, fully opaque.
    if (pixel == 0)
        return 0;
    double blue = pixel & 0xFF, green = (pixel >> 8) & 0xFF, red = (pixel >> 16) & 0xFF;
    double luminance = (0.59 * green + 0.3 * red) + 0.11 * blue;
    return uint8_t(255 - int32_t(luminance));
}

// Reads four bytes per pixel with blue in the lowest, so it must run while the image still has
// that layout, and not a second time.
void GLImage::ConvertToAlpha()
{
    int32_t alphaStride = RoundUpToFour(width);
    auto* alpha = static_cast<uint8_t*>(std::calloc(size_t(alphaStride) * size_t(height > 0 ? height : 1), 1));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint32_t pixel;
            std::memcpy(&pixel, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            alpha[size_t(y) * size_t(alphaStride) + size_t(x)] = AlphaOf(pixel);
        }
    SetOwnedData(alpha, width, height, alphaStride, 1);
    format = GL_ALPHA;
    type = GL_UNSIGNED_BYTE;
}

void GLImage::Scale(int32_t newWidth, int32_t newHeight)
{
    // Rows padded to four bytes match the pack alignment of 4 set below, by which GLU lays out its
    // result.
    int32_t newStride = RoundUpToFour(newWidth * bytesPerPixel);
    auto* scaled = static_cast<uint8_t*>(std::calloc(size_t(newStride) * size_t(newHeight > 0 ? newHeight : 1), 1));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerPixel ? stride / bytesPerPixel : 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, UnpackAlignment(stride, bytesPerPixel));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gluScaleImage(format, width, height, type, data, newWidth, newHeight, type, scaled);
    // Row length is context state: left set, it would skew later uploads that expect tightly
    // following rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    DrainGLErrors();
    SetOwnedData(scaled, newWidth, newHeight, newStride, bytesPerPixel);
}

void GLImage::Upload(GLenum target, GLint internalFormat, bool mipmaps) const
{
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerPixel ? stride / bytesPerPixel : 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, UnpackAlignment(stride, bytesPerPixel));
    // GLU allocates every level itself, while glTexSubImage2D only fills the corner of storage
    // that Load has already allocated.
    if (mipmaps)
        gluBuild2DMipmaps(target, internalFormat, width, height, format, type, data);
    else
        glTexSubImage2D(target, 0, 0, 0, width, height, format, type, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    DrainGLErrors();
}

LGLTexture::LGLTexture() = default;

LGLTexture::~LGLTexture()
{
    // Runs in the context the name was made in when GLContexts knew one, otherwise directly in
    // whichever is current.
    auto remove = [this] {
        if (glIsTexture(mName))
            glDeleteTextures(1, &mName);
        DrainGLErrors();
    };
    // A cache may let go of a texture while another renderer's context is current, whose
    // texture of the same name must stay. When its own context is gone, so is the texture.
    if (mName != kNoName && mMadeInRenderer)
        GLContexts::RunIn(mContext, remove);
    else if (mName != kNoName)
        remove();
    mName = kNoName;
    mTextureWidth = mTextureHeight = mImageWidth = mImageHeight = mWidth = mHeight = 0;
    mBitmap = nullptr;
}

void LGLTexture::Bind()
{
    // A name made here has no image yet; DrawBitmap makes the same test beforehand and loads the
    // bitmap again.
    if (mName == kNoName || !glIsTexture(mName))
    {
        glGenTextures(1, &mName);
        mContext = GLContexts::Current();
        mMadeInRenderer = !mContext.expired();
    }
    glBindTexture(mTarget, mName);
}

// The other texture should hold no name of its own, as it is overwritten without being deleted.
// This one ends without a name, so its destructor deletes nothing.
void LGLTexture::HandOver(LGLTexture& other)
{
    other.mTarget = mTarget;
    other.mName = std::exchange(mName, kNoName);
    other.mContext = std::exchange(mContext, {});
    other.mMadeInRenderer = std::exchange(mMadeInRenderer, false);
    other.mTextureWidth = std::exchange(mTextureWidth, 0.0f);
    other.mTextureHeight = std::exchange(mTextureHeight, 0.0f);
    other.mImageWidth = std::exchange(mImageWidth, 0.0f);
    other.mImageHeight = std::exchange(mImageHeight, 0.0f);
    other.mWidth = std::exchange(mWidth, 0.0f);
    other.mHeight = std::exchange(mHeight, 0.0f);
    other.mBitmap = std::exchange(mBitmap, nullptr);
}

void LGLTexture::Load(GLImage& image, GLint internalFormat, uint32_t flags, float scale)
{
    Bind();
    // The storage is described as alpha here although the image is converted only just before the
    // upload.
    bool toAlpha = internalFormat == GL_ALPHA8 || internalFormat == GL_ALPHA4;
    GLenum sourceFormat = toAlpha ? GL_ALPHA : image.format;
    GLenum sourceType = toAlpha ? GL_UNSIGNED_BYTE : image.type;
    mImageWidth = float(image.width);
    mImageHeight = float(image.height);
    mWidth = mImageWidth / scale;
    mHeight = mImageHeight / scale;
    // An image of 300 × 200 gets storage of 512 × 256 and fills only its top-left part unless it
    // is rescaled below.
    mTextureWidth = float(NextPowerOfTwo(image.width));
    mTextureHeight = float(NextPowerOfTwo(image.height));

    bool mipmaps = flags & kMipmaps;
    GLint magnify = (flags & kNearest) ? GL_NEAREST : GL_LINEAR;
    // A mipmap filter on a texture with only level 0 leaves it incomplete, and it would draw as if
    // untextured; OpenGL's default is such a filter, so this must be set.
    GLint minify = (flags & kNearest) ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                                      : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    GLint wrap = (flags & kRepeat) ? GL_REPEAT : GL_CLAMP;
    glTexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, magnify);
    glTexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, minify);
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_T, wrap);
    DrainGLErrors();
    Bind();
    // The loop below takes glGetError as the answer to its own call, so earlier errors must be
    // gone.
    DrainGLErrors();

    // The largest size the driver holds: halved until the proxy accepts it.
    int32_t reduction = 1;
    GLint tryFormat = internalFormat;
    while (mTextureWidth > 1.0f && mTextureHeight > 1.0f)
    {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, tryFormat, GLsizei(mTextureWidth), GLsizei(mTextureHeight), 0,
                     sourceFormat, sourceType, nullptr);
        if (glGetError() == GL_NO_ERROR)
            break;
        GLint width = 0, height = 0, format = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        tryFormat = format;
        if (float(width) == mTextureWidth && float(height) == mTextureHeight)
            break;
        mTextureWidth /= 2;
        mTextureHeight /= 2;
        reduction *= 2;
    }
    DrainGLErrors();
    glTexImage2D(mTarget, 0, internalFormat, GLsizei(mTextureWidth), GLsizei(mTextureHeight), 0, sourceFormat,
                 sourceType, nullptr);
    DrainGLErrors();

    // Repeating wraps at the edge of the storage, not of the image: 300 columns in 512 would show
    // 212 unfilled ones between copies, so the image is stretched to fill it.
    bool rescale = (reduction > 1 || (flags & kRepeat)) &&
                   (float(image.width) != mTextureWidth || float(image.height) != mTextureHeight);
    if (rescale)
    {
        image.Scale(int32_t(mTextureWidth), int32_t(mTextureHeight));
        mImageWidth = mTextureWidth;
        mImageHeight = mTextureHeight;
    }
    // After scaling, which still works on the source format.
    if (toAlpha)
        image.ConvertToAlpha();
    image.Upload(mTarget, internalFormat, mipmaps);
}

void LGLTexture::LoadBitmap(const RCPtr<LBitmap>& bitmap)
{
    mBitmap = bitmap;
    if (!bitmap)
        return;
    RCPtr<LBitmapData> pixels = bitmap->GetBitmapData();
    if (!pixels || !pixels->GetPixelAddress(0, 0))
        return;
    // Borrows the pixels, which outlive the image because they are declared before it. Nothing
    // writes through the cast pointer, as scaling and converting write to new buffers.
    GLImage image(GL_BGRA_EXT, GL_UNSIGNED_BYTE, const_cast<LONG*>(std::as_const(*pixels).GetPixelAddress(0, 0)),
                  pixels->GetWidth(), pixels->GetHeight(), pixels->GetStride(), 4);
    // Sampled at the nearest pixel, as the GDI+ renderer scales bitmaps.
    Load(image, GL_RGBA8, kNearest, 1.0f);
}

// Both arrays are left, top, right, bottom: the first in image pixels, the second in drawing
// coordinates. The first row uploaded lies at texture coordinate 0, so the picture stands upright
// with y downwards.
void LGLTexture::Draw(const float texture[4], const float frame[4])
{
    glEnable(mTarget);
    Bind();
    // In storage 512 wide, the right edge of a 300-pixel image is 300 / 512, about 0.586, not 1.
    float left = texture[0] / mTextureWidth, top = texture[1] / mTextureHeight;
    float right = texture[2] / mTextureWidth, bottom = texture[3] / mTextureHeight;
    glBegin(GL_QUADS);
    glTexCoord2f(left, top);
    glVertex2f(frame[0], frame[1]);
    glTexCoord2f(left, bottom);
    glVertex2f(frame[0], frame[3]);
    glTexCoord2f(right, bottom);
    glVertex2f(frame[2], frame[3]);
    glTexCoord2f(right, top);
    glVertex2f(frame[2], frame[1]);
    glEnd();
    glDisable(mTarget);
}
}
