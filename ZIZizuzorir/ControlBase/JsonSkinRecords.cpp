// The records of a JSON skin document that stand alone: layouts, create parameters, string
// tables and fonts.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"

namespace VX::JsonSkin
{
namespace
{
// A reference text: the index of one of the names, else the last kind, named by the text.
int32_t ReadReference(const Json& record, std::initializer_list<const char*> names, StringW& referenceName)
{
    // A match returns the name's index and leaves referenceName untouched; anything else returns
    // the number of names and stores the text. With {"parent", "client"}, "client" gives 1, and
    // "header" gives 2 with referenceName "header".
    std::string text = record.at("reference").get<std::string>();
    int32_t kind = 0;
    for (const char* name : names)
    {
        if (text == name)
            return kind;
        ++kind;
    }
    referenceName = ToWide(text);
    return kind;
}

double ReadAbsOffset(const Json& record)
{
    // The offset is read with ReadInt and only then widened to the double the model holds.
    return ReadInt(record.at("absOffset"));
}

LayoutLimit ReadLimit(const Json& record)
{
    LayoutLimit limit;
    limit.relOffset = ReadFloat(record.at("relOffset"));
    limit.absOffset = ReadAbsOffset(record);
    std::string reference = record.at("reference").get<std::string>();
    // "self" is the one reference that leaves the limit unnamed, with no reference name. Unlike
    // ReadReference, "parent" and "client" get no index here: they are kept as names like any
    // other text.
    limit.named = reference != "self";
    if (reference == "children")
        limit.referenceName = kChildrenReference;
    else if (limit.named)
        limit.referenceName = ToWide(reference);
    return limit;
}

LayoutAxis ReadPlacement(const Json& record)
{
    // Each key of a placement is required, since at() throws on a missing one and so ends the read
    // of the whole layout.
    LayoutAxis axis;
    const Json& position = record.at("position");
    axis.position.anchor = ReadFloat(position.at("anchor"));
    axis.position.docked = ReadBool(position.at("docked"));
    axis.position.relOffset = ReadFloat(position.at("relOffset"));
    axis.position.absOffset = ReadAbsOffset(position);
    // The kind numbers depend on the list given: 2 means a named reference here, but "self" for
    // the size below, where a named reference is 3. The two lists must not be merged.
    axis.position.reference = ReadReference(position, {"parent", "client"}, axis.position.referenceName);
    const Json& size = record.at("size");
    axis.size.relOffset = ReadFloat(size.at("relOffset"));
    axis.size.absOffset = ReadAbsOffset(size);
    axis.size.reference = ReadReference(size, {"parent", "client", "self"}, axis.size.referenceName);
    axis.minimum = ReadLimit(record.at("minSize"));
    axis.maximum = ReadLimit(record.at("maxSize"));
    return axis;
}

void ReadFontFields(const Json& record, LFontDescriptor& font)
{
    // An absent key leaves the value that LFontDescriptor::Create gave the font, so a record need
    // only hold what differs.
    if (record.contains("family"))
        font.mFamily = ReadString(record, "family");
    if (record.contains("size"))
        font.mSize = ReadFloat(record.at("size"));
    if (record.contains("style"))
        font.mStyle = ReadInt(record.at("style"));
}

int32_t ReadOverflow(const Json& value)
{
    return ReadChoice(value, {"clip", "expand", "wrap"}, "unexpected text overflow type value", false);
}
}

RCPtr<LLayoutDescriptor> ReadLayout(const Json& record)
{
    // A layout has no optional fields, in contrast to the fonts below: leaving out even "tabStop"
    // throws.
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    layout->mClip = ReadBool(record.at("clip"));
    layout->mZOrder = ReadInt(record.at("zOrder"));
    layout->mTabStop = ReadInt(record.at("tabStop"));
    layout->mVisible = ReadBool(record.at("visible"));
    layout->mLayoutOrder = ReadInt(record.at("lOrder"));
    layout->mAxes[0] = ReadPlacement(record.at("xPlacement"));
    layout->mAxes[1] = ReadPlacement(record.at("yPlacement"));
    return layout;
}

RCPtr<LCreateParamTable> ReadCreateParams(const Json& value)
{
    RCPtr<LCreateParamTable> table = LCreateParamTable::Create({});
    for (const Json& record : ExpectArray(value))
    {
        StringW id = ReadString(record, "id");
        // Read before the test for an earlier parameter, so a repeated id still needs its "type"
        // and "value", although they are then dropped.
        int32_t type = ReadChoice(record.at("type"), {"bool", "integer", "real", "string"},
                                  "unexpected create param type value", false);
        StringW text = ReadString(record, "value");
        // The first parameter of an id counts.
        StringW earlier;
        // With two records of id "a" and values "1" and "2", the second finds "1" here and is
        // dropped. The text put into "earlier" is not used otherwise.
        if (!table->Lookup(id.GetString(), earlier))
            table->AddParam(id.GetString(), text, type);
    }
    return table;
}

RCPtr<LStringTable> ReadStringTable(const Json& value)
{
    LStringTable::Entries entries;
    for (const Json& record : ExpectArray(value))
    {
        StringW id = ReadString(record, "id");
        // An id of exactly kMaxStringIdLength characters passes. The test comes before the entry
        // is stored, so it holds for repeated ids too.
        if (static_cast<uint32_t>(id.GetLength()) > SkinLimits::kMaxStringIdLength)
            Fail("string id longer than " + std::to_string(SkinLimits::kMaxStringIdLength) + " characters");
        LStringTable::Entry entry;
        if (record.contains("help"))
            entry.help = ReadString(record, "help");
        // The first text of a language counts, and the first entry of an id.
        for (const Json& text : ExpectArray(record.at("strings")))
            entry.texts.emplace(ReadInt(text.at("lcid")), ReadString(text, "text"));
        // Entries of the same id are not merged: if the first has a text for language 1033 and a
        // second one for 1031, the 1031 text is lost, as is the second's help.
        entries.emplace(id, entry);
    }
    return LStringTable::Create(entries);
}

RCPtr<LFontDescriptor> ReadSkinFont(const Json& record)
{
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    // Only family, size and style are taken; overflow or relative size keys in a skin's font are
    // ignored.
    ReadFontFields(ExpectObject(record), *font);
    return font;
}

RCPtr<LFontDescriptor> ReadControlFont(const Json& record, bool& inheritsFromParent)
{
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    ExpectObject(record);
    // A control's font inherits unless the record says otherwise: {"size": 12} gives true. The
    // result is set before the remaining fields are read, so a caller may find it changed even
    // when one of those throws.
    inheritsFromParent = record.contains("inheritsFromParent") ? ReadBool(record.at("inheritsFromParent")) : true;
    if (record.contains("sizeIsRelative"))
        font->mSizeIsRelative = ReadBool(record.at("sizeIsRelative"));
    ReadFontFields(record, *font);
    if (record.contains("xOverflow"))
        font->mXOverflow = ReadOverflow(record.at("xOverflow"));
    if (record.contains("yOverflow"))
        font->mYOverflow = ReadOverflow(record.at("yOverflow"));
    return font;
}
}
