#pragma once
// VX::LLook: one look of one control, ready to draw: the skin look resolved into visual parts,
// laid out for the control's size (the client part inside its offsets, the docked parts of
// the non-client list, the label-text box), the label text with its line layout, and the
// colour the look shows at a point. Look rectangles are in look coordinates, with the origin at
// the control's top-left corner.
//
// Drawing paints only where the repaint region, the look's own region and the renderer's
// current clip meet, one clip rectangle at a time. GUI thread only.
#include "ZIZizuzorir/ControlBase/ControlLook.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/Renderer/FontText.h"
#include "ZIZizuzorir/Renderer/RenderState.h"
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

#include <functional>

namespace VX
{
class LRenderer;

class LLook : public IControlLook
{
public:
    // A look over the skin look, laid out once its size leaves 0 × 0. `wrap`: the control's
    // text wraps (x overflow kTextOverflowWrap).
    static RCPtr<LLook> Create(const RCPtr<LLookDescriptor>& descriptor, bool wrap);

    // Resolves the parts of the skin look (overrides over the base) and lays the look out
    // again. 0.
    HRESULT SetDescriptor(const RCPtr<LLookDescriptor>& descriptor, bool wrap);
    // Lays the look out for the size; true (also when nothing changed).
    bool SetSize(int32_t width, int32_t height);
    // False when the text is the one held; else true (also for a look without text, which
    // keeps none).
    bool SetText(const StringW& text) override;

    // What a control asks of its look.
    PointT<int32_t> GetSize() const override { return {mWidth, mHeight}; }
    bool SetSize(PointT<int32_t> size) override { return SetSize(size.x, size.y); }
    RectT<int32_t> GetClientRect() const override { return mClientRect; }
    RCPtr<LFontText> GetTextObject() const override { return mText; }
    // The resolved text placement's edges; the whole look for a look without text.
    LookTextBox GetTextBox() const override;
    // The skin look's text descriptor, else its base's; "no text" means none.
    const LLookTextDescriptor* GetTextDescriptor() const override;
    // Whether the text's font changed (family, size or style, or one of them null); always
    // true for a look without text. The font is stored either way.
    bool SetFont(const RCPtr<LFont>& font) override;
    // The packed colour at the point: the first docked part's, else the bitmap part's, else
    // the client part's that is not transparent; 0x00FFFFFF where none answers.
    uint32_t GetColorAtPoint(const PointT<int32_t>& point) const override;

    // Drawing at the renderer's current origin, the control's top-left corner; the repaint
    // region is in the context's pixels. DrawNonClient and DrawClient answer 1 when a part's
    // Draw did, else 0; DrawLabelText answers 1 for a look without text, else 0, drawing the
    // lines moved back by the text offset.
    int32_t DrawNonClient(LRenderer& renderer, const RectList& repaintRegion) override;
    int32_t DrawClient(LRenderer& renderer, const RectList& repaintRegion) override;
    int32_t DrawLabelText(LRenderer& renderer, const RectList& repaintRegion,
                          const PointT<double>& textOffset) override;
    RectT<int32_t> GetChildClipRect() const override { return mChildClipRect; }
    RCPtr<LStencil> GetStencil() const override { return mStencil; }
    RectList& GetRegion() override { return mRegion; }
    // A bitmap part made through the part registry (the same bitmap and resize type give the
    // same part); for a bitmap made in memory, a part of its own over that bitmap. The
    // replaces-client flag stays when the bitmap is removed.
    HRESULT SetBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool replacesClient) override;
    void SetTextPart(const RCPtr<LVisualPart>& part) override { mTextPart = part; }
    RCPtr<LVisualPart> GetTextPart() const override { return mTextPart; }

    // The skin look's non-client list, else its base's; null for none. Known whatever the
    // look's size, unlike the laid-out docked parts.
    const LNonClientList* ResolvedNonClientList() const;

    RCPtr<LLookDescriptor> mDescriptor;
    RCPtr<LVisualPart> mTextPart; // what the label text is painted with
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    RectT<int32_t> mClientRect;
    Array<RectT<int32_t>> mDockedRects;   // one per docked part of the non-client list
    RCPtrArray<LVisualPart> mDockedParts; // the same order
    RCPtr<LVisualPart> mClientPart;
    // An extra part a control may set, drawn over the client part, or instead of it when it
    // replaces it.
    RCPtr<LVisualPart> mBitmapPart;
    bool mBitmapReplacesClient = false;
    // Set whenever the layout or the parts change; the control's to read.
    bool mLayoutDirty = true;
    // The client rectangle at the last layout: the control clips its children to it.
    RectT<int32_t> mChildClipRect;
    RCPtr<LStencil> mStencil; // cleared by every layout
    RCPtr<LFontText> mText;   // null when the look has no text placement
    PointT<int32_t> mTextOrigin;
    // When not empty, the area in look coordinates that drawing is limited to.
    RectList mRegion;

private:
    LLook() = default;
    ~LLook() override;

    // The resolved parts: the overrides over the base, the empty list meaning none.
    const LDockedPart* ResolvedClientPart() const;
    void UpdateClientArea();
    // Calls `draw` with the part of each clip rectangle of the repaint region that meets the
    // target (in look coordinates) inside the renderer's clip.
    void ForEachClip(LRenderer& renderer, const RectList& repaintRegion, const RectT<int32_t>& target,
                     const std::function<void(const RectT<double>& clip)>& draw) const;
};
}
