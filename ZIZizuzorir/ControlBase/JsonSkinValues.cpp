// The values of the JSON skin documents as the writer writes them: colours, colorizers, parts,
// non-client lists, looks, layouts, fonts, create parameters and string tables.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"

#include <cmath>
#include <cstdio>

namespace VX::JsonSkin
{
namespace
{
// The text of a code among the texts; a code without one refuses the save.
const char* Choice(int32_t code, std::initializer_list<const char*> texts)
{
    // Valid codes run from 0 to one less than the number of texts: with three texts, 2 is
    // accepted, while 3 and -1 both end in the failure.
    if (code < 0 || static_cast<size_t>(code) >= texts.size())
        Fail("unexpected enumeration value");
    // The code is the index itself, so each caller must list its texts in the numeric order of its
    // enumeration. Two texts swapped would write the wrong word without a failure.
    return texts.begin()[code];
}

// With `always` false, a side is written only when its bit in mFlags is set: bit 0 is left, 1 top,
// 2 right, 3 bottom. Flags of 5 thus write offsetLeft and offsetRight alone. With `always` true
// the flags are not consulted and all four sides are written, zeros included.
void WriteOffsets(Output& out, const LDockedPart::Offsets& offsets, bool always)
{
    // The order of this table is tied to the bits of mFlags, since the loop tests bit `side` for
    // entry `side`.
    const std::pair<const char*, int32_t> sides[] = {
        {"offsetLeft", offsets.mLeft},
        {"offsetTop", offsets.mTop},
        {"offsetRight", offsets.mRight},
        {"offsetBottom", offsets.mBottom},
    };
    for (int side = 0; side < 4; ++side)
        if (always || (offsets.mFlags & (1 << side)))
            out.IntMember(sides[side].first, sides[side].second);
}

// Parts are referred to by name, from docked parts as well as from a look's client part and text.
// A null part has no name to write, so it refuses the save.
const StringW& PartName(const RCPtr<LVisualPartDescriptor>& part)
{
    if (!part)
        Fail("docked part without a visual part");
    return part->GetName();
}

// A sibling is written by its own name. That case is decided before Choice, which has texts for
// codes 0 and 1 only and would fail on others.
void WritePosition(Output& out, const LayoutPosition& position)
{
    out.BeginObject();
    out.RealMember("anchor", position.anchor);
    out.BoolMember("docked", position.docked);
    out.Member("reference", position.reference == kPositionSibling
                                ? ToUtf8(position.referenceName)
                                : std::string(Choice(position.reference, {"parent", "client"})));
    out.RealMember("relOffset", position.relOffset);
    out.DoubleMember("absOffset", position.absOffset);
    out.End();
}

// Works as WritePosition does, but a size has a third fixed reference, code 2, written as "self".
void WriteSize(Output& out, const LayoutSize& size)
{
    out.BeginObject();
    out.Member("reference", size.reference == kSizeSibling
                                ? ToUtf8(size.referenceName)
                                : std::string(Choice(size.reference, {"parent", "client", "self"})));
    out.RealMember("relOffset", size.relOffset);
    out.DoubleMember("absOffset", size.absOffset);
    out.End();
}

// A limit carries no reference code: an unnamed one is written as "self", one named
// kChildrenReference as "children", and another name as it stands.
void WriteLimit(Output& out, const LayoutLimit& limit)
{
    out.BeginObject();
    if (!limit.named)
        out.Member("reference", "self");
    else if (limit.referenceName == kChildrenReference)
        out.Member("reference", "children");
    else
        out.Member("reference", ToUtf8(limit.referenceName));
    out.RealMember("relOffset", limit.relOffset);
    out.DoubleMember("absOffset", limit.absOffset);
    out.End();
}

// Each nested writer opens and closes its own object after the key, so the End here closes only
// the axis.
void WritePlacement(Output& out, const LayoutAxis& axis)
{
    out.BeginObject();
    WritePosition(out.Key("position"), axis.position);
    WriteSize(out.Key("size"), axis.size);
    WriteLimit(out.Key("minSize"), axis.minimum);
    WriteLimit(out.Key("maxSize"), axis.maximum);
    out.End();
}

// An empty family, a size of 0 and a style of -1 count as not set; a style of 0 counts as set. The
// tests must match those in WriteFontFields: a field added only there would be lost whenever it is
// the one field set, because the callers skip a font this function calls empty.
bool HasFontFields(const LFontDescriptor& font)
{
    return !font.mFamily.IsEmpty() || font.mSize != 0 || font.mStyle != -1;
}

// Adds members to an object the caller has already opened, and leaves closing it to the caller.
void WriteFontFields(Output& out, const LFontDescriptor& font)
{
    if (!font.mFamily.IsEmpty())
        out.Member("family", ToUtf8(font.mFamily));
    if (font.mSize != 0)
        out.RealMember("size", font.mSize);
    if (font.mStyle != -1)
        out.IntMember("style", font.mStyle);
}
}

// The returned string is built before the temporary made by ToNarrow is destroyed, so callers hold
// text of their own.
std::string ToUtf8(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// Gives "#RRGGBBAA", alpha last. Components are scaled by 255, rounded and clamped: 0.5 gives
// 127.5, rounded to 128 and written 80; 1.2 gives 306, clamped to FF; a negative one gives 00.
std::string WriteColor(const ColorRGBA& color)
{
    auto byte = [](float component) {
        long value = std::lround(static_cast<double>(component) * 255);
        return static_cast<unsigned>(value < 0 ? 0 : value > 255 ? 255 : value);
    };
    // The "#", eight digits and the terminator need 10 characters; the clamping in `byte` keeps
    // each component to two digits.
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue),
                  byte(color.alpha));
    return text;
}

void WriteColorizer(Output& out, const LColorizer& colorizer)
{
    out.BeginObject();
    out.Member("name", ToUtf8(colorizer.GetName()));
    out.Member("color", WriteColor(colorizer.GetColor()));
    out.Member("type", Choice(colorizer.GetType(), {"solid", "linearGradient", "radialGradient"}));
    // A solid colorizer has its gradient values left out, even if it holds some.
    if (colorizer.GetType() != LColorizer::Solid)
    {
        out.Member("gradientEndColor", WriteColor(colorizer.GetGradientEndColor()));
        out.RealMember("gradientStartX", colorizer.GetGradientStartX());
        out.RealMember("gradientStartY", colorizer.GetGradientStartY());
        out.RealMember("gradientEndX", colorizer.GetGradientEndX());
        out.RealMember("gradientEndY", colorizer.GetGradientEndY());
    }
    out.End();
}

// The colorizer is written by name only; its values belong in the "colorizers" section, which
// WriteSections puts before the parts.
void WritePart(Output& out, const LVisualPartDescriptor& part)
{
    out.BeginObject();
    out.Member("name", ToUtf8(part.GetName()));
    out.IntMember("width", part.GetSize().x);
    out.IntMember("height", part.GetSize().y);
    out.Member("resize", Choice(part.GetResizeType(), {"stretch", "tile", "center"}));
    if (part.GetColorizer())
        out.Member("colorizer", ToUtf8(part.GetColorizer()->GetName()));
    // A part without a colorizer keeps an alpha it was read with, which would otherwise read back
    // as 1.
    if (part.GetColorizer() || part.GetAlphaModifier() != 1.0f)
        out.RealMember("colorizerAlphaMod", part.GetAlphaModifier());
    const ImageRegion& image = part.GetImage();
    if (!image.mFileName.IsEmpty())
    {
        // Only the file name is kept: "Images/knob.png" becomes "knob.png", and "::KNOB" becomes
        // "KNOB". Of the rectangle, only x and y are written.
        out.Member("imageFile", ToUtf8(JsonSkinWriter::GetImageFileName(image.mFileName)));
        out.IntMember("imageLocX", image.mRect.x);
        out.IntMember("imageLocY", image.mRect.y);
    }
    // The mask is independent of the image: it has its own file and location, and is written for a
    // part without an image too.
    const ImageRegion& mask = part.GetMask();
    if (!mask.mFileName.IsEmpty())
    {
        out.Member("maskFile", ToUtf8(JsonSkinWriter::GetImageFileName(mask.mFileName)));
        out.IntMember("maskLocX", mask.mRect.x);
        out.IntMember("maskLocY", mask.mRect.y);
    }
    out.End();
}

void WriteNonClientList(Output& out, const LNonClientList& list)
{
    out.BeginObject();
    out.Member("name", ToUtf8(list.GetName()));
    out.Key("parts").BeginArray();
    const ConstRCPtrArray<LDockedPart>& docked = list.GetDockedParts();
    for (uint32_t i = 0; i < docked.GetCount(); ++i)
    {
        const LDockedPart& part = **docked.GetAt(i);
        out.BeginObject();
        out.Member("name", ToUtf8(PartName(part.GetDescriptor())));
        WriteOffsets(out, part.GetOffsets(), false);
        // The flag, not the value, decides, so a width of 0 that was set is written and differs
        // from one not set.
        if (part.GetOffsets().mHasWidth)
            out.IntMember("width", part.GetOffsets().mWidth);
        if (part.GetOffsets().mHasHeight)
            out.IntMember("height", part.GetOffsets().mHeight);
        out.End();
    }
    // Closes the "parts" array; the next End closes the list itself.
    out.End();
    out.End();
}

// The name comes from the caller because WriteSections passes the key the look is registered
// under, while the base descriptor supplies the rest.
void WriteLook(Output& out, const StringW& name, const LLookDescriptorBase& look)
{
    // Checked before anything is written, and the uses of the client part below rely on it.
    if (!look.GetClientPart())
        Fail("look without a client part");
    out.BeginObject();
    out.Member("name", ToUtf8(name));
    out.Key("clientPart").BeginObject();
    out.Member("name", ToUtf8(PartName(look.GetClientPart()->GetDescriptor())));
    WriteOffsets(out, look.GetClientPart()->GetOffsets(), true);
    out.End();
    if (look.GetNonClientList())
        out.Member("nonClientList", ToUtf8(look.GetNonClientList()->GetName()));
    if (const LLookTextDescriptor* text = look.GetTextDescriptor().Get())
    {
        const TextPlacement& placement = text->mPlacement;
        // Writes two values as one array, left and right or top and bottom. The type of `first`
        // picks the form at compile time: exactly float goes out as reals, any other type through
        // Int, so a field changed to double would take the integer branch.
        const auto pair = [&out](const char* key, auto first, auto second) {
            out.Key(key).BeginArray();
            if constexpr (std::is_same_v<decltype(first), float>)
            {
                out.Real(first);
                out.Real(second);
            }
            else
            {
                out.Int(first);
                out.Int(second);
            }
            out.End();
        };
        out.Key("text").BeginObject();
        out.RealMember("xAlignment", placement.mAlignX);
        pair("xRelOffset", placement.mLeftRel, placement.mRightRel);
        pair("xAbsOffset", placement.mLeftAbs, placement.mRightAbs);
        out.RealMember("yAlignment", placement.mAlignY);
        pair("yRelOffset", placement.mTopRel, placement.mBottomRel);
        pair("yAbsOffset", placement.mTopAbs, placement.mBottomAbs);
        out.Member("part", ToUtf8(PartName(text->mForegroundPart)));
        out.End();
    }
    out.End();
}

void WriteLayout(Output& out, const LLayoutDescriptor& layout)
{
    out.BeginObject();
    out.BoolMember("clip", layout.mClip);
    out.IntMember("zOrder", layout.mZOrder);
    out.IntMember("lOrder", layout.mLayoutOrder);
    out.IntMember("tabStop", layout.mTabStop);
    out.BoolMember("visible", layout.mVisible);
    // Axis 0 is horizontal and axis 1 vertical.
    WritePlacement(out.Key("xPlacement"), layout.mAxes[0]);
    WritePlacement(out.Key("yPlacement"), layout.mAxes[1]);
    out.End();
}

// Inheriting is expressed by leaving "inheritsFromParent" out, so a control that inherits and sets
// nothing gets no font member at all. One that does not inherit always gets the object, even with
// a null font, which then holds only "inheritsFromParent": false.
void WriteControlFont(Output& out, const char* key, const LFontDescriptor* font, bool inheritsFromParent)
{
    const bool empty = inheritsFromParent &&
                       (!font || (!font->mSizeIsRelative && !HasFontFields(*font) &&
                                  font->mXOverflow == kTextOverflowNotSet && font->mYOverflow == kTextOverflowNotSet));
    if (empty)
        return;
    out.Key(key).BeginObject();
    if (!inheritsFromParent)
        out.BoolMember("inheritsFromParent", false);
    if (font)
    {
        if (font->mSizeIsRelative)
            out.BoolMember("sizeIsRelative", true);
        WriteFontFields(out, *font);
        // The not-set value is sorted out first, as Choice would either refuse it or write a word
        // for it.
        if (font->mXOverflow != kTextOverflowNotSet)
            out.Member("xOverflow", Choice(font->mXOverflow, {"clip", "expand", "wrap"}));
        if (font->mYOverflow != kTextOverflowNotSet)
            out.Member("yOverflow", Choice(font->mYOverflow, {"clip", "expand", "wrap"}));
    }
    out.End();
}

// Only family, size and style are written for a skin's font; when none is set, the key is left out
// too.
void WriteSkinFont(Output& out, const char* key, const LFontDescriptor* font)
{
    if (!font || !HasFontFields(*font))
        return;
    out.Key(key).BeginObject();
    WriteFontFields(out, *font);
    out.End();
}

void WriteCreateParams(Output& out, const LCreateParamTable& params)
{
    out.BeginArray();
    for (const auto& [name, entry] : params.GetParams())
    {
        int32_t type = 0;
        // The stored type name is parsed to a code and written back from the fixed texts, so the
        // file holds one of four spellings whatever the entry held. A name that does not parse
        // refuses the save. The value goes out as text for every type.
        if (LCreateParamTable::ParseTypeName(entry.mTypeName, type) != 0)
            Fail("unexpected enumeration value");
        out.BeginObject();
        out.Member("id", ToUtf8(name));
        out.Member("type", Choice(type, {"bool", "integer", "real", "string"}));
        out.Member("value", ToUtf8(entry.mValue));
        out.End();
    }
    out.End();
}

// An empty table still gives an empty array, which AppSkinValues and SubControlEntry rely on to
// tell it from a missing one.
void WriteStringTable(Output& out, const LStringTable& table)
{
    out.BeginArray();
    for (const auto& [id, entry] : table.entries)
    {
        // The readers refuse a longer id: a description holding one would not read back.
        if (static_cast<uint32_t>(id.GetLength()) > SkinLimits::kMaxStringIdLength)
            Fail("string id longer than " + std::to_string(SkinLimits::kMaxStringIdLength) + " characters");
        out.BeginObject();
        out.Member("id", ToUtf8(id));
        out.Member("help", ToUtf8(entry.help));
        // One entry per language; an id without texts keeps its help and gets an empty array.
        out.Key("strings").BeginArray();
        for (const auto& [lcid, text] : entry.texts)
        {
            out.BeginObject();
            out.IntMember("lcid", lcid);
            out.Member("text", ToUtf8(text));
            out.End();
        }
        out.End();
        out.End();
    }
    out.End();
}
}
