#pragma once
// VX::LColorizer: the colour of a visual part without an image, or the tint of a part's image
// or mask: solid, or a linear or radial gradient between two colours. Every colorizer lives in
// one process-wide registry sorted by value, so equal colours are shared: asking for a value
// that is registered, by name or anonymously, gives the registered object. Anonymous
// colorizers are named "*" followed by their key text. The registry's reference to an entry
// counts as the entry's internal reference. Registering, finding and releasing a colorizer cost
// log N in a registry of N. GUI thread only: the registry has no lock.
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LColorizer : public LTaggableObject
{
public:
    enum Type : int32_t
    {
        Solid = 0,
        LinearGradient = 1,
        RadialGradient = 2,
    };

    // The registered colorizer of these values (the first in registry order, named or not),
    // else a new anonymous one, registered. Never null.
    static RCPtr<LColorizer> FindOrCreate(const ColorRGBA& color, int32_t type, const ColorRGBA& endColor, float startX,
                                          float startY, float endX, float endY);
    // The colorizer registered under `name` when its values are these; an anonymous one of these
    // values, which takes the name; else a new one under the name. Null for the empty name, a
    // name beginning with "*", and a name registered with other values.
    static RCPtr<LColorizer> RegisterNamed(const StringW& name, const ColorRGBA& color, int32_t type,
                                           const ColorRGBA& endColor, float startX, float startY, float endX,
                                           float endY);
    // What runs after an anonymous colorizer took a name (null: nothing): registries above this
    // one that sort by colorizers, names included, put themselves back in order.
    static void SetAdoptionHandler(void (*adopted)());

    // Type and colour equal and, for gradients, the end colour and the four coordinates, all
    // exactly; false for null.
    bool HasSameValues(const LColorizer* other) const;
    // HasSameValues and the same name (case-sensitive).
    bool IsSame(const LColorizer* other) const;
    // The registry order: type, colour, for gradients the end colour and the coordinates, then
    // the name; false for null. Colours compare by their packed value (signed), and colours
    // that pack alike by alpha, red, green and blue, so that the order is strict.
    bool IsLess(const LColorizer* other) const;
    // A gradient whose two colours differ; one of equal colours paints as solid.
    bool IsGradient() const { return mType != Solid && !(mColor == mGradientEndColor); }
    // The colour at (u, v), fractions of the area the colorizer fills ((0, 0) its top-left
    // corner, (1, 1) its bottom-right). Linear: from the start colour at the start point to the
    // end colour at the end point along the line between them, constant across it and beyond
    // either end. Radial: from the start colour at the start point (the centre) to the end
    // colour at the distance of the end point and beyond. Points that coincide leave a linear
    // gradient its start colour and a radial one its end colour. A solid colorizer's colour
    // everywhere.
    ColorRGBA GetColorAt(float u, float v) const;

    // The key text: "%d:%s" of the type and the colour's hex text, for gradients followed by
    // ":%s:%f:%f:%f:%f" of the end colour and the start x, start y, end x and end y.
    StringW ToString() const override;
    // Takes the colorizer out of the registry: 0 when nobody but the caller holds it then,
    // else E_FAIL (it is taken out all the same).
    HRESULT ReleaseInternalReferences() override;

    const StringW& GetName() const { return mName; }
    int32_t GetType() const { return mType; }
    const ColorRGBA& GetColor() const { return mColor; }
    const ColorRGBA& GetGradientEndColor() const { return mGradientEndColor; }
    float GetGradientStartX() const { return mGradientStartX; }
    float GetGradientStartY() const { return mGradientStartY; }
    float GetGradientEndX() const { return mGradientEndX; }
    float GetGradientEndY() const { return mGradientEndY; }

private:
    // A solid colorizer keeps no end colour and no coordinates (all 0).
    LColorizer(const StringW& name, int32_t type, const ColorRGBA& color, const ColorRGBA& endColor, float startX,
               float startY, float endX, float endY);
    ~LColorizer() override;

    StringW mName;
    int32_t mType;
    ColorRGBA mColor;
    ColorRGBA mGradientEndColor;
    float mGradientStartX;
    float mGradientStartY;
    float mGradientEndX;
    float mGradientEndY;
};
}
