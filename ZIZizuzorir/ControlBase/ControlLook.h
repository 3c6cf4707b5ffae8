#pragma once
// What the control core asks of a look: its size and client rectangle, its label text and the
// text box it lays that text out in, its drawing, the colour it shows at a point, the region it
// is limited to and the bitmap a control may lay over it. The looks themselves (their parts,
// layout and drawing) implement it.
#include "ZIZizuzorir/Renderer/FontText.h"
#include "ZIZizuzorir/Renderer/RenderState.h"
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

namespace VX
{
class LBitmap;
class LLookTextDescriptor;
class LRenderer;
class LVisualPart;

// Where a look's text box lies, as fractions of the look's size plus pixels, per edge.
struct LookTextBox
{
    float leftRel = 0;
    int32_t leftAbs = 0;
    float rightRel = 1;
    int32_t rightAbs = 0;
    float topRel = 0;
    int32_t topAbs = 0;
    float bottomRel = 1;
    int32_t bottomAbs = 0;
};

class IControlLook : public virtual LRefCountedObject
{
public:
    // The look's size: the control's, rounded.
    virtual PointT<int32_t> GetSize() const = 0;
    // Lays the look out for a new size; true.
    virtual bool SetSize(PointT<int32_t> size) = 0;
    // Where the client part lies, in the look's coordinates.
    virtual RectT<int32_t> GetClientRect() const = 0;
    // True when the text changed, or when the look has no text object.
    virtual bool SetText(const StringW& text) = 0;
    // The font the label text is laid out in: whether it changed.
    virtual bool SetFont(const RCPtr<LFont>& font) = 0;
    // The label text and its line layout; null when the look shows no text.
    virtual RCPtr<LFontText> GetTextObject() const = 0;
    // The text box of the look's text placement.
    virtual LookTextBox GetTextBox() const = 0;
    // Where and how the look places its label text, in which font; null when it shows none.
    virtual const LLookTextDescriptor* GetTextDescriptor() const = 0;

    // Drawing at the renderer's current origin, the control's top-left corner; the repaint
    // region is in the context's pixels.
    virtual int32_t DrawNonClient(LRenderer& renderer, const RectList& repaintRegion) = 0;
    virtual int32_t DrawClient(LRenderer& renderer, const RectList& repaintRegion) = 0;
    virtual int32_t DrawLabelText(LRenderer& renderer, const RectList& repaintRegion,
                                  const PointT<double>& textOffset) = 0;
    // The packed colour at the point (look coordinates); 0x00FFFFFF where the look is
    // transparent.
    virtual uint32_t GetColorAtPoint(const PointT<int32_t>& point) const = 0;
    // What the children are clipped to: a rectangle and a clip shape (may be null).
    virtual RectT<int32_t> GetChildClipRect() const = 0;
    virtual RCPtr<LStencil> GetStencil() const = 0;
    // When not empty, the area in look coordinates that drawing is limited to.
    virtual RectList& GetRegion() = 0;
    // Lays the bitmap over the client part (in its place with `replacesClient`); null removes
    // it. 1 when a null bitmap meets a look without one; else 0.
    virtual HRESULT SetBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool replacesClient) = 0;
    // The part the label text is painted with, until the skin sets the look's parts again.
    virtual void SetTextPart(const RCPtr<LVisualPart>& part) = 0;
    virtual RCPtr<LVisualPart> GetTextPart() const = 0;
};
}
