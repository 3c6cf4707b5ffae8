#pragma once
// VX::LFont: a font named by family, size and style, shared: GetFont hands out the one font
// object of a (family, size, style) triple from the process's font list, so that renderers
// can compare fonts by identity and key their caches by the font's unique id. Fonts stay
// listed, and alive, until the process ends.
//
// The font list is used on the GUI thread only; only its creation is guarded.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LFont : public virtual LRefCountedObject
{
public:
    // Style bits; the system font may also carry 4 (underline) and 8 (strike-out).
    static constexpr int32_t StyleBold = 1;
    static constexpr int32_t StyleItalic = 2;

    // The listed font whose family equals `family` ignoring case and whose size and style are
    // equal; a new one, listed, when there is none.
    static RCPtr<LFont> GetFont(const StringW& family, float size, int32_t style);
    // The index in the font list of such a font, the last listed first; -1 when none.
    static int32_t FindFont(const StringW& family, float size, int32_t style);
    // The font's number: 1 for the first font made in the process, one more for each next.
    static int32_t GetUniqueID(const LFont& font) { return font.mUniqueID; }

    const StringW& GetFamily() const { return mFamily; }
    // In points.
    float GetSize() const { return mSize; }
    int32_t GetStyle() const { return mStyle; }

    StringW ToString() const override;

private:
    LFont(const StringW& family, float size, int32_t style, int32_t uniqueID);

    StringW mFamily; // as first requested
    float mSize;     // points
    int32_t mStyle;
    int32_t mUniqueID;
};
}
