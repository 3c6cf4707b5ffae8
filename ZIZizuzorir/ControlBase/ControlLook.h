#pragma once
// What the control core asks of a look: its size and client rectangle, its label text and the
// text box it lays that text out in. The looks themselves (their parts, layout and drawing)
// implement it.
#include "ZIZizuzorir/Utilities/Graphics/FontText.h"

namespace VX
{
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
    // The label text and its line layout; null when the look shows no text.
    virtual RCPtr<LFontText> GetTextObject() const = 0;
    // The text box of the look's text placement.
    virtual LookTextBox GetTextBox() const = 0;
};
}
