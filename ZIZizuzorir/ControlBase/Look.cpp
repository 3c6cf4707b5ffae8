/*
 * Keeps what a look descriptor draws ready for one size: the visual parts, their rectangles, the
 * client area and the text box. SetDescriptor takes the parts from the descriptor and then forces
 * SetSize, which places everything and ends in UpdateClientArea to mark the layout dirty and drop
 * the stencil. The text object caches its broken lines and their rectangles, and each setter
 * clears just what its change makes stale. GetColorAtPoint reads the parts and rectangles left by
 * the last sizing, along with a bitmap part that SetBitmap may have put over the client area.
 */
#include "ZIZizuzorir/ControlBase/Look.h"

#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <limits>

namespace VX
{
namespace
{
// This is 2 to the power 23; within it a float holds whole numbers exactly, and halves too.
constexpr float kFloatPixelLimit = 8388608.0f;

float LimitedFloat(double value)
{
    return float(std::clamp(value, double(-kFloatPixelLimit), double(kFloatPixelLimit)));
}

// Toward zero, within the 32-bit range.
int32_t Truncated(float value)
{
    // Clamped as a double because the largest 32-bit integer has no exact float: it would round up
    // to 2147483648, and converting that back is out of range.
    return int32_t(std::clamp(double(value), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// Line breaks depend on the text, font, wrapping and box, so a change to one of these passes
// linesToo; a new alignment only moves the lines, and their rectangles alone are dropped.
void ClearLayout(LFontText& text, bool linesToo)
{
    if (linesToo)
        text.mLines.Clear();
    text.mLineRects.Clear();
}

RCPtr<LVisualPart> PartOf(const LDockedPart* docked)
{
    return docked && docked->GetDescriptor() ? docked->GetDescriptor()->GetVisualPart() : nullptr;
}
}

RCPtr<LLook> LLook::Create(const RCPtr<LLookDescriptor>& descriptor, bool wrap)
{
    RCPtr<LLook> look(new LLook);
    look->SetDescriptor(descriptor, wrap);
    return look;
}

LLook::~LLook()
{
    mRegion.RemoveAll();
}

const LDockedPart* LLook::ResolvedClientPart() const
{
    return mDescriptor ? mDescriptor->GetDrawnClientPart().Get() : nullptr;
}

const LNonClientList* LLook::ResolvedNonClientList() const
{
    return mDescriptor ? mDescriptor->GetDrawnNonClientList().Get() : nullptr;
}

const LLookTextDescriptor* LLook::GetTextDescriptor() const
{
    return mDescriptor ? mDescriptor->GetDrawnTextDescriptor().Get() : nullptr;
}

// A null descriptor is allowed and leaves the look without parts or text.
HRESULT LLook::SetDescriptor(const RCPtr<LLookDescriptor>& descriptor, bool wrap)
{
    mDescriptor = descriptor;
    mTextPart = nullptr;
    if (const LLookTextDescriptor* text = GetTextDescriptor())
    {
        if (text->mForegroundPart)
            mTextPart = text->mForegroundPart->GetVisualPart();
        // An existing text object is kept, so its text and font survive a change between
        // descriptors that both have text. A descriptor without text drops it, and both then have
        // to be set again.
        if (!mText)
            mText = new LFontText;
        if (mText->mWrap != wrap)
        {
            mText->mWrap = wrap;
            ClearLayout(*mText, true);
        }
        if (mText->mAlignX != text->mPlacement.mAlignX || mText->mAlignY != text->mPlacement.mAlignY)
        {
            mText->mAlignX = text->mPlacement.mAlignX;
            mText->mAlignY = text->mPlacement.mAlignY;
            ClearLayout(*mText, false);
        }
    }
    else
        mText = nullptr;
    mClientPart = PartOf(ResolvedClientPart());
    const LNonClientList* list = ResolvedNonClientList();
    uint32_t count = list ? list->GetDockedParts().GetCount() : 0;
    // The arrays must have their new length before SetSize runs, since it fills as many entries as
    // they hold.
    mDockedRects.SetCount(count);
    mDockedParts.SetCount(count);
    mLayoutDirty = true;
    int32_t width = mWidth, height = mHeight;
    // With the old size still in place, SetSize would find nothing changed and return before
    // placing the new parts.
    mWidth = mHeight = 0;
    SetSize(width, height);
    return S_OK;
}

bool LLook::SetSize(int32_t width, int32_t height)
{
    if (width == mWidth && height == mHeight)
        return true;
    mWidth = width;
    mHeight = height;

    LDockedPart::Offsets client;
    if (const LDockedPart* part = ResolvedClientPart())
        client = part->GetOffsets();
    // The left and top offsets are limited to the look, and the right and bottom ones are added to
    // the far edges, so a negative value insets. At width 100 with left 8 and right -8, x is 8 and
    // the client is 84 wide; a larger right offset cannot push it past the 92 that remain.
    int32_t x = client.mLeft < 0 ? 0 : std::min(client.mLeft, width);
    int32_t y = client.mTop < 0 ? 0 : std::min(client.mTop, height);
    int32_t roomX = std::max(0, width - x), roomY = std::max(0, height - y);
    mClientRect = {x, y, std::clamp(width - x + client.mRight, 0, roomX),
                   std::clamp(height - y + client.mBottom, 0, roomY)};

    if (const LNonClientList* list = ResolvedNonClientList())
        for (uint32_t i = 0, count = mDockedRects.GetCount(); i < count; ++i)
        {
            const LDockedPart* docked = list->GetDockedParts().GetAt(i)->Get();
            const LDockedPart::Offsets& o = docked->GetOffsets();
            // A docked part without a size of its own takes its descriptor's size, or 0 by 0
            // without a descriptor.
            PointT<int32_t> natural = docked->GetDescriptor() ? docked->GetDescriptor()->GetSize() : PointT<int32_t>{};
            int32_t partWidth = o.mHasWidth ? o.mWidth : natural.x;
            int32_t partHeight = o.mHasHeight ? o.mHeight : natural.y;
            bool left = o.mFlags & LDockedPart::DockLeft, top = o.mFlags & LDockedPart::DockTop;
            bool right = o.mFlags & LDockedPart::DockRight, bottom = o.mFlags & LDockedPart::DockBottom;
            // One docked side fixes that edge and the part's size gives the other; two opposite
            // sides stretch it. At width 200 with a part 16 wide, right alone at -4 gives 180 to
            // 196, left alone at 4 gives 4 to 20, and both give 4 to 196.
            int32_t r = right ? width + o.mRight : width;
            int32_t b = bottom ? height + o.mBottom : height;
            int32_t l = left ? o.mLeft : r - partWidth;
            int32_t t = top ? o.mTop : b - partHeight;
            if (!right)
                r = l + partWidth;
            if (!bottom)
                b = t + partHeight;
            // Docked to neither side, the part is centred, replacing the edges worked out above:
            // 16 wide in 200, it runs from 92 to 108.
            if (!left && !right)
            {
                l = (width - partWidth) / 2;
                r = l + partWidth;
            }
            if (!top && !bottom)
            {
                t = (height - partHeight) / 2;
                b = t + partHeight;
            }
            *mDockedRects.GetAt(i) = {l, t, r - l, b - t};
            *mDockedParts.GetAt(i) = PartOf(docked);
        }

    if (mText)
        if (const LLookTextDescriptor* text = GetTextDescriptor())
        {
            const TextPlacement& p = text->mPlacement;
            // Each edge is an absolute offset plus a fraction of the look's size: at width 200,
            // left 4 + 0 and right -4 + 1 give 4 to 196, a box 192 wide.
            float left = float(p.mLeftAbs) + float(width) * p.mLeftRel;
            float right = float(p.mRightAbs) + float(width) * p.mRightRel;
            float top = float(p.mTopAbs) + float(height) * p.mTopRel;
            float bottom = float(p.mBottomAbs) + float(height) * p.mBottomRel;
            int32_t boxWidth = RoundToPixel(right - left), boxHeight = RoundToPixel(bottom - top);
            // Lines are broken to fit the box, so they are kept while its rounded size stays the
            // same, even if its origin moves.
            if (boxWidth != mText->mBoxWidth || boxHeight != mText->mBoxHeight)
            {
                mText->mBoxWidth = boxWidth;
                mText->mBoxHeight = boxHeight;
                ClearLayout(*mText, true);
            }
            mTextOrigin = {Truncated(left), Truncated(top)};
        }
    UpdateClientArea();
    return true;
}

void LLook::UpdateClientArea()
{
    // The child clip goes back to the whole client area, so a narrower clip does not outlast a new
    // size.
    mChildClipRect = mClientRect;
    mLayoutDirty = true;
    mStencil = nullptr;
}

LookTextBox LLook::GetTextBox() const
{
    const LLookTextDescriptor* text = GetTextDescriptor();
    if (!text)
        return {};
    const TextPlacement& p = text->mPlacement;
    // Filled by position, so the order has to match the fields of LookTextBox.
    return {p.mLeftRel, p.mLeftAbs, p.mRightRel, p.mRightAbs, p.mTopRel, p.mTopAbs, p.mBottomRel, p.mBottomAbs};
}

// Returns false only when the text is already the same; a look without text answers true and
// stores nothing.
bool LLook::SetText(const StringW& text)
{
    if (!mText)
        return true;
    if (mText->mText == text)
        return false;
    mText->mText = text;
    ClearLayout(*mText, true);
    return true;
}

bool LLook::SetFont(const RCPtr<LFont>& font)
{
    if (!mText)
        return true;
    // This refers to the member itself, so the comparison has to come before the assignment below,
    // after which it would see the new font.
    const RCPtr<LFont>& old = mText->mFont;
    // Fonts are compared by family, size and style, not by object: an equal font from another
    // object keeps the lines. Two nulls count as equal, one null as a change.
    bool changed = !old || !font ? bool(old) != bool(font)
                                 : old->GetFamily() != font->GetFamily() || old->GetSize() != font->GetSize() ||
                                       old->GetStyle() != font->GetStyle();
    if (changed)
        ClearLayout(*mText, true);
    mText->mFont = font;
    return changed;
}

uint32_t LLook::GetColorAtPoint(const PointT<int32_t>& point) const
{
    auto colorOf = [&point](const LVisualPart* part, const RectT<int32_t>& rect) {
        // Subtracted as doubles because two far apart 32-bit coordinates could overflow an
        // integer. The point is made relative to the part's rectangle.
        return part->GetColorAtPoint(
            PointT<float>{LimitedFloat(double(point.x) - rect.x), LimitedFloat(double(point.y) - rect.y)},
            PointT<float>{LimitedFloat(rect.width), LimitedFloat(rect.height)});
    };
    // Transparent white is the answer when there is no part to ask.
    uint32_t color = 0x00FFFFFFu;
    for (uint32_t i = 0, count = mDockedParts.GetCount(); i < count; ++i)
        if (const LVisualPart* part = mDockedParts.GetAt(i)->Get())
        {
            color = colorOf(part, *mDockedRects.GetAt(i));
            // The top byte is the alpha: the first docked part in list order that is not fully
            // transparent wins, ahead of the bitmap and the client part.
            if (color >> 24)
                return color;
        }
    if (mBitmapPart)
        color = colorOf(mBitmapPart.Get(), mClientRect);
    if (!(color >> 24) && mClientPart)
        color = colorOf(mClientPart.Get(), mClientRect);
    return color;
}

HRESULT LLook::SetBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool replacesClient)
{
    if (!bitmap)
    {
        // S_FALSE tells the caller that there was no bitmap to remove, so nothing changed.
        if (!mBitmapPart)
            return S_FALSE;
        mBitmapPart = nullptr;
        return S_OK;
    }
    if (bitmap->GetRootImageName().IsEmpty())
    {
        // Made in memory (a colorized part's bitmap, say): no description can name its pixels,
        // so the part holds the bitmap itself, already tinted; set again, the part stays.
        bool same = mBitmapPart && mBitmapPart->GetBitmap() == bitmap && mBitmapPart->GetResizeType() == resizeType;
        if (!same)
            mBitmapPart = new LVisualPart(StringW(), bitmap, resizeType, nullptr, {}, 1.0f, nullptr);
    }
    else
    {
        // A bitmap with an image name goes through a descriptor, which supplies the visual part;
        // without a descriptor the look is left with no bitmap part.
        RCPtr<LVisualPartDescriptor> descriptor =
            LVisualPartDescriptor::FindOrCreateForBitmap(bitmap, resizeType, 1.0f, ImageRegion());
        mBitmapPart = descriptor ? descriptor->GetVisualPart() : nullptr;
    }
    mBitmapReplacesClient = replacesClient;
    return S_OK;
}
}
