#pragma once
// VX::LFont: a font named by family, size and style, shared: GetFont hands out the one font
// object of a (family, size, style) triple from the process's font list, so that renderers
// can compare fonts by identity and key their caches by the font's unique id. Fonts stay
// listed, and alive, until the process ends. A font's line height, ascent and descent are asked
// of the main renderer once, at first use, and kept.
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

    // In pixels, as the main renderer measures the font: the line height, the ascent (negative:
    // the top of the characters above the baseline) and the descent (positive). Asked of the
    // main renderer until one reports a height of 0 or more, then kept; the height is -1
    // while no renderer has measured the font.
    int32_t GetHeight();
    int32_t GetAscent();
    int32_t GetDescent();

    // Takes the font off the font list: 0, or E_FAIL when it is not listed.
    HRESULT ReleaseInternalReferences() override;
    StringW ToString() const override;

private:
    LFont(const StringW& family, float size, int32_t style, int32_t uniqueID);
    void EnsureMetrics();

    StringW mFamily; // as first requested
    float mSize;     // points
    int32_t mStyle;
    int32_t mHeight = -1; // pixels; negative until measured
    int32_t mAscent = 0;
    int32_t mDescent = 0;
    int32_t mUniqueID;
};

// Whether an installed font family has the name (ignoring case): the system's families are
// listed once, at the first question, by their full names, a full name "<family> Regular"
// listed as the bare family. The empty name is never installed.
bool EnumerateInstalledFontFamilies(const StringW& name);
// The name a full font name is listed under: without a trailing " Regular".
StringW InstalledFamilyName(const StringW& fullName);
}
