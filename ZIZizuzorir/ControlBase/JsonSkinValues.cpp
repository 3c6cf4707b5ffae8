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
    if (code < 0 || static_cast<size_t>(code) >= texts.size())
        Fail("unexpected enumeration value");
    return texts.begin()[code];
}

// Reals are single-precision values, written as the shortest text of their double.
double Real(float value)
{
    return static_cast<double>(value);
}

Json Offsets(const LDockedPart::Offsets& offsets, bool always)
{
    Json record = Json::object();
    const std::pair<const char*, int32_t> sides[] = {
        {"offsetLeft", offsets.mLeft},
        {"offsetTop", offsets.mTop},
        {"offsetRight", offsets.mRight},
        {"offsetBottom", offsets.mBottom},
    };
    for (int side = 0; side < 4; ++side)
        if (always || (offsets.mFlags & (1 << side)))
            record[sides[side].first] = sides[side].second;
    return record;
}

const StringW& PartName(const RCPtr<LVisualPartDescriptor>& part)
{
    if (!part)
        Fail("docked part without a visual part");
    return part->GetName();
}

Json Position(const LayoutPosition& position)
{
    Json record = Json::object();
    record["anchor"] = Real(position.anchor);
    record["docked"] = position.docked;
    record["reference"] = position.reference == kPositionSibling ? ToUtf8(position.referenceName)
                                                                 : Choice(position.reference, {"parent", "client"});
    record["relOffset"] = Real(position.relOffset);
    record["absOffset"] = position.absOffset;
    return record;
}

Json Size(const LayoutSize& size)
{
    Json record = Json::object();
    record["reference"] = size.reference == kSizeSibling ? ToUtf8(size.referenceName)
                                                         : Choice(size.reference, {"parent", "client", "self"});
    record["relOffset"] = Real(size.relOffset);
    record["absOffset"] = size.absOffset;
    return record;
}

Json Limit(const LayoutLimit& limit)
{
    Json record = Json::object();
    if (!limit.named)
        record["reference"] = "self";
    else if (limit.referenceName == kChildrenReference)
        record["reference"] = "children";
    else
        record["reference"] = ToUtf8(limit.referenceName);
    record["relOffset"] = Real(limit.relOffset);
    record["absOffset"] = limit.absOffset;
    return record;
}

Json Placement(const LayoutAxis& axis)
{
    Json record = Json::object();
    record["position"] = Position(axis.position);
    record["size"] = Size(axis.size);
    record["minSize"] = Limit(axis.minimum);
    record["maxSize"] = Limit(axis.maximum);
    return record;
}

void FontFields(const LFontDescriptor& font, Json& record)
{
    if (!font.mFamily.IsEmpty())
        record["family"] = ToUtf8(font.mFamily);
    if (font.mSize != 0)
        record["size"] = Real(font.mSize);
    if (font.mStyle != -1)
        record["style"] = font.mStyle;
}
}

std::string ToUtf8(const StringW& text)
{
    return text.ToNarrow().GetString();
}

std::string WriteColor(const ColorRGBA& color)
{
    auto byte = [](float component) {
        long value = std::lround(static_cast<double>(component) * 255);
        return static_cast<unsigned>(value < 0 ? 0 : value > 255 ? 255 : value);
    };
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue),
                  byte(color.alpha));
    return text;
}

Json WriteColorizer(const LColorizer& colorizer)
{
    Json record = Json::object();
    record["name"] = ToUtf8(colorizer.GetName());
    record["color"] = WriteColor(colorizer.GetColor());
    record["type"] = Choice(colorizer.GetType(), {"solid", "linearGradient", "radialGradient"});
    if (colorizer.GetType() != LColorizer::Solid)
    {
        record["gradientEndColor"] = WriteColor(colorizer.GetGradientEndColor());
        record["gradientStartX"] = Real(colorizer.GetGradientStartX());
        record["gradientStartY"] = Real(colorizer.GetGradientStartY());
        record["gradientEndX"] = Real(colorizer.GetGradientEndX());
        record["gradientEndY"] = Real(colorizer.GetGradientEndY());
    }
    return record;
}

Json WritePart(const LVisualPartDescriptor& part)
{
    Json record = Json::object();
    record["name"] = ToUtf8(part.GetName());
    record["width"] = part.GetSize().x;
    record["height"] = part.GetSize().y;
    record["resize"] = Choice(part.GetResizeType(), {"stretch", "tile", "center"});
    if (part.GetColorizer())
    {
        record["colorizer"] = ToUtf8(part.GetColorizer()->GetName());
        record["colorizerAlphaMod"] = Real(part.GetAlphaModifier());
    }
    const ImageRegion& image = part.GetImage();
    if (!image.mFileName.IsEmpty())
    {
        record["imageFile"] = ToUtf8(JsonSkinWriter::GetImageFileName(image.mFileName));
        record["imageLocX"] = image.mRect.x;
        record["imageLocY"] = image.mRect.y;
    }
    const ImageRegion& mask = part.GetMask();
    if (!mask.mFileName.IsEmpty())
    {
        record["maskFile"] = ToUtf8(JsonSkinWriter::GetImageFileName(mask.mFileName));
        record["maskLocX"] = mask.mRect.x;
        record["maskLocY"] = mask.mRect.y;
    }
    return record;
}

Json WriteNonClientList(const LNonClientList& list)
{
    Json parts = Json::array();
    const ConstRCPtrArray<LDockedPart>& docked = list.GetDockedParts();
    for (uint32_t i = 0; i < docked.GetCount(); ++i)
    {
        const LDockedPart& part = **docked.GetAt(i);
        Json record = Json::object();
        record["name"] = ToUtf8(PartName(part.GetDescriptor()));
        record.update(Offsets(part.GetOffsets(), false));
        if (part.GetOffsets().mHasWidth)
            record["width"] = part.GetOffsets().mWidth;
        if (part.GetOffsets().mHasHeight)
            record["height"] = part.GetOffsets().mHeight;
        parts.push_back(record);
    }
    Json record = Json::object();
    record["name"] = ToUtf8(list.GetName());
    record["parts"] = parts;
    return record;
}

Json WriteLook(const StringW& name, const LLookDescriptorBase& look)
{
    Json record = Json::object();
    record["name"] = ToUtf8(name);
    if (!look.GetClientPart())
        Fail("look without a client part");
    Json client = Json::object();
    client["name"] = ToUtf8(PartName(look.GetClientPart()->GetDescriptor()));
    client.update(Offsets(look.GetClientPart()->GetOffsets(), true));
    record["clientPart"] = client;
    if (look.GetNonClientList())
        record["nonClientList"] = ToUtf8(look.GetNonClientList()->GetName());
    if (const LLookTextDescriptor* text = look.GetTextDescriptor().Get())
    {
        const TextPlacement& placement = text->mPlacement;
        Json textRecord = Json::object();
        textRecord["xAlignment"] = Real(placement.mAlignX);
        textRecord["xRelOffset"] = {Real(placement.mLeftRel), Real(placement.mRightRel)};
        textRecord["xAbsOffset"] = {placement.mLeftAbs, placement.mRightAbs};
        textRecord["yAlignment"] = Real(placement.mAlignY);
        textRecord["yRelOffset"] = {Real(placement.mTopRel), Real(placement.mBottomRel)};
        textRecord["yAbsOffset"] = {placement.mTopAbs, placement.mBottomAbs};
        textRecord["part"] = ToUtf8(PartName(text->mForegroundPart));
        record["text"] = textRecord;
    }
    return record;
}

Json WriteLayout(const LLayoutDescriptor& layout)
{
    Json record = Json::object();
    record["clip"] = layout.mClip;
    record["zOrder"] = layout.mZOrder;
    record["lOrder"] = layout.mLayoutOrder;
    record["tabStop"] = layout.mTabStop;
    record["visible"] = layout.mVisible;
    record["xPlacement"] = Placement(layout.mAxes[0]);
    record["yPlacement"] = Placement(layout.mAxes[1]);
    return record;
}

Json WriteControlFont(const LFontDescriptor* font, bool inheritsFromParent)
{
    Json record = Json::object();
    if (!inheritsFromParent)
        record["inheritsFromParent"] = false;
    if (!font)
        return record;
    if (font->mSizeIsRelative)
        record["sizeIsRelative"] = true;
    FontFields(*font, record);
    if (font->mXOverflow != kTextOverflowNotSet)
        record["xOverflow"] = Choice(font->mXOverflow, {"clip", "expand", "wrap"});
    if (font->mYOverflow != kTextOverflowNotSet)
        record["yOverflow"] = Choice(font->mYOverflow, {"clip", "expand", "wrap"});
    return record;
}

Json WriteSkinFont(const LFontDescriptor* font)
{
    Json record = Json::object();
    if (font)
        FontFields(*font, record);
    return record;
}

Json WriteCreateParams(const LCreateParamTable& params)
{
    Json records = Json::array();
    for (const auto& [name, entry] : params.GetParams())
    {
        int32_t type = 0;
        if (LCreateParamTable::ParseTypeName(entry.mTypeName, type) != 0)
            Fail("unexpected enumeration value");
        Json record = Json::object();
        record["id"] = ToUtf8(name);
        record["type"] = Choice(type, {"bool", "integer", "real", "string"});
        record["value"] = ToUtf8(entry.mValue);
        records.push_back(record);
    }
    return records;
}

Json WriteStringTable(const LStringTable& table)
{
    Json records = Json::array();
    for (const auto& [id, entry] : table.entries)
    {
        // The readers refuse a longer id: a description holding one would not read back.
        if (static_cast<uint32_t>(id.GetLength()) > SkinLimits::kMaxStringIdLength)
            Fail("string id longer than " + std::to_string(SkinLimits::kMaxStringIdLength) + " characters");
        Json strings = Json::array();
        for (const auto& [lcid, text] : entry.texts)
        {
            Json localized = Json::object();
            localized["lcid"] = lcid;
            localized["text"] = ToUtf8(text);
            strings.push_back(localized);
        }
        Json record = Json::object();
        record["id"] = ToUtf8(id);
        record["help"] = ToUtf8(entry.help);
        record["strings"] = strings;
        records.push_back(record);
    }
    return records;
}
}
