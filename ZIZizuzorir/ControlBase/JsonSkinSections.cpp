// The resource sections of a JSON skin document: colorizers, visual parts, non-client lists and
// looks, registered in the skin model and by name in the document's registries (the first of a
// name counts), and the index of its control skin records.
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"

namespace VX
{
using namespace JsonSkin;

namespace
{
bool IsAnonymous(const StringW& name)
{
    // A leading "*" keeps a name local to its document: the readers below skip RegisterNamed for
    // it and put it only in the document's own registry. Two documents can therefore both use "*1"
    // for different things.
    return name.StartsWith(StringW(u"*"));
}

template <class T>
const RCPtr<T>& Lookup(const std::map<StringW, RCPtr<T>>& registry, const Json& name, const char* failure)
{
    // Only names read so far are found, so an entry must stand in an earlier section than its
    // user. A name that is not a string throws before the search. The reference returned points
    // into the registry and holds only as long as that entry stays there.
    auto found = registry.find(ToWide(name.get<std::string>()));
    if (found == registry.end())
        Fail(failure);
    return found->second;
}

// The optional file of a part: the image or the mask region.
ImageRegion ReadRegion(const Json& record, const StringW& rootFolder, const char* fileKey, const char* xKey,
                       const char* yKey, const char* kind, int32_t width, int32_t height)
{
    ImageRegion region;
    auto file = record.find(fileKey);
    // No file key means no image or mask, which is allowed: the caller gets an empty region. A key
    // with an empty text is an error instead, so the two cases stay distinct.
    if (file == record.end())
        return region;
    if (file->get<std::string>().empty())
        Fail("'" + std::string(fileKey) + "' is defined but empty");
    const StringW name = ReadFileName(*file);
    std::string blocked;
    region.mFileName = JsonSkinReader::ResolveImagePath(rootFolder, name, &blocked);
    // Tested before the plain "not found" below, so that a folder standing in the file's place,
    // for example, is named as the cause.
    if (region.mFileName.IsEmpty() && !blocked.empty())
        Fail(std::string(kind) + " file could not be read: " + blocked);
    if (region.mFileName.IsEmpty())
        Fail(std::string(kind) + " file could not be found: \"" + std::string(name.ToNarrow().GetString()) + "\"");
    // The location comes from the record but the size is the part's own, so image and mask cover
    // the same extent. A 16 by 8 part with imageLocX 32 and imageLocY 0 gets {32, 0, 16, 8}. Both
    // location keys are required once a file is given.
    region.mRect = {ReadInt(record.at(xKey)), ReadInt(record.at(yKey)), width, height};
    return region;
}
}

void JsonSkinReader::ReadSections(const Json& document)
{
    ClearRegistries();
    // A document that is not an object simply has no sections; it ends here with empty registries
    // and without an error.
    if (!document.is_object())
        return;
    using Reader = void (JsonSkinReader::*)(const Json&);
    // The order follows the look-ups: parts name colorizers, non-client lists name parts, and
    // looks name parts and lists. Moving an entry ahead of one it depends on would make valid
    // names fail as not found.
    const std::pair<const char*, Reader> sections[] = {
        {"colorizers", &JsonSkinReader::ReadColorizers},
        {"parts", &JsonSkinReader::ReadParts},
        {"nonClientLists", &JsonSkinReader::ReadNonClientLists},
        {"looks", &JsonSkinReader::ReadLooks},
        {"controls", &JsonSkinReader::IndexControls},
    };
    for (const auto& [key, read] : sections)
    {
        auto section = document.find(key);
        // Each section is optional; a missing one leaves its registry empty, and only an entry
        // that names something from it then fails.
        if (section != document.end())
            (this->*read)(*section);
    }
}

void JsonSkinReader::ReadColorizers(const Json& value)
{
    for (const Json& record : ExpectArray(value))
    {
        StringW name = ReadString(record, "name");
        ColorizerValues values = ReadColorizerValues(record);
        RCPtr<LColorizer> colorizer;
        if (!IsAnonymous(name))
            colorizer = LColorizer::RegisterNamed(name, values.color, values.type, values.endColor, values.start.x,
                                                  values.start.y, values.end.x, values.end.y);
        // Reached for anonymous names and also when RegisterNamed gave nothing, so a named
        // colorizer still gets an object to resolve to. Parts, non-client lists and looks follow
        // the same pattern.
        if (!colorizer)
            colorizer = values.FindOrCreate();
        // emplace keeps the first entry of a repeated name. The later one has still been read and
        // offered to the skin model by then, so its errors count although this document never
        // resolves to it.
        mColorizers.emplace(name, colorizer);
    }
}

void JsonSkinReader::ReadParts(const Json& value)
{
    for (const Json& record : ExpectArray(value))
    {
        StringW name = ReadString(record, "name");
        int32_t width = ReadInt(record.at("width"));
        int32_t height = ReadInt(record.at("height"));
        int32_t resize =
            ReadChoice(record.at("resize"), {"stretch", "tile", "center"}, "unexpected resize type: ", true);
        ImageRegion image =
            ReadRegion(record, mRootFolder, "imageFile", "imageLocX", "imageLocY", "image", width, height);
        RCPtr<LColorizer> colorizer;
        if (record.contains("colorizer"))
            colorizer = Lookup(mColorizers, record.at("colorizer"), "colorizer not found");
        // A part needs something to draw: a colorizer, an image or both. A mask alone is not
        // enough, which is why this test does not wait for the mask.
        if (!colorizer && !image.HasImage())
            Fail("neither 'colorizer' nor 'imageFile' is defined");
        float alpha = record.contains("colorizerAlphaMod") ? ReadFloat(record.at("colorizerAlphaMod")) : 1.0f;
        ImageRegion mask = ReadRegion(record, mRootFolder, "maskFile", "maskLocX", "maskLocY", "mask", width, height);

        RCPtr<LVisualPartDescriptor> part;
        PointT<int32_t> size{width, height};
        // An image decides the kind: a part with both image and colorizer becomes an image part
        // that carries the colorizer. Its size travels in the image's rectangle, while a color
        // part has none and is given the size separately.
        if (image.HasImage())
        {
            if (!IsAnonymous(name))
                part = LVisualPartDescriptor::RegisterNamedImagePart(name, image, resize, colorizer, alpha, mask);
            if (!part)
                part = LVisualPartDescriptor::FindOrCreateImagePart(image, resize, colorizer, alpha, mask);
        }
        else
        {
            if (!IsAnonymous(name))
                part = LVisualPartDescriptor::RegisterNamedColorPart(name, colorizer, size, resize, alpha, mask);
            if (!part)
                part = LVisualPartDescriptor::FindOrCreateColorPart(colorizer, size, resize, alpha, mask);
        }
        mParts.emplace(name, part);
    }
}

RCPtr<LVisualPartDescriptor> JsonSkinReader::FindPart(const Json& name) const
{
    // An unknown name throws, so callers need no null test for a missing part.
    return Lookup(mParts, name, "part not found");
}

void JsonSkinReader::ReadNonClientLists(const Json& value)
{
    for (const Json& record : ExpectArray(value))
    {
        StringW name = ReadString(record, "name");
        RCPtrArray<LDockedPart> dockedParts;
        // Docked parts are added in the order of the text. One unknown part ends the whole read
        // rather than leaving a shorter list.
        for (const Json& docked : ExpectArray(record.at("parts")))
        {
            RCPtr<LVisualPartDescriptor> part = FindPart(docked.at("name"));
            LDockedPart::Offsets offsets = ReadDockedOffsets(docked);
            dockedParts.Add(LDockedPart::FindOrCreate(part, offsets));
        }
        RCPtr<LNonClientList> list;
        if (!IsAnonymous(name))
            list = LNonClientList::RegisterNamed(name, dockedParts);
        if (!list)
            list = LNonClientList::FindOrCreate(dockedParts);
        mNonClientLists.emplace(name, list);
    }
}

void JsonSkinReader::ReadLooks(const Json& value)
{
    for (const Json& record : ExpectArray(value))
    {
        StringW name = ReadString(record, "name");
        const Json& client = record.at("clientPart");
        // The client part is the only required piece of a look; without a non-client list or text,
        // null is passed on for it.
        RCPtr<LVisualPartDescriptor> clientPart = FindPart(client.at("name"));
        LDockedPart::Offsets offsets = ReadClientOffsets(client);
        RCPtr<LDockedPart> clientDocked = LDockedPart::FindOrCreate(clientPart, offsets);

        RCPtr<LNonClientList> nonClientList;
        if (record.contains("nonClientList"))
            nonClientList = Lookup(mNonClientLists, record.at("nonClientList"), "non-client list not found");
        RCPtr<LLookTextDescriptor> text;
        if (record.contains("text"))
        {
            const Json& placement = record.at("text");
            TextPlacement textPlacement = ReadTextPlacement(placement);
            // Calls Lookup directly instead of FindPart so that the error says it was the text's
            // part that is missing.
            RCPtr<LVisualPartDescriptor> part =
                Lookup(mParts, placement.at("part"), "text foreground client part not found");
            text = new LLookTextDescriptor(textPlacement, part, nullptr);
        }

        RCPtr<LLookDescriptorBase> base;
        if (!IsAnonymous(name))
            base = LLookDescriptorBase::RegisterNamed(name, clientDocked, nonClientList, text);
        if (!base)
            base = LLookDescriptorBase::FindOrCreate(clientDocked, nonClientList, text);
        // The registry holds a look wrapped around the base, not the base itself, because
        // ReadLookList hands these objects straight to the controls' look lists.
        mLooks.emplace(name, LLookDescriptor::Create(base));
    }
}

void JsonSkinReader::IndexControls(const Json& value)
{
    for (const Json& record : ExpectArray(value))
        mControlIndex.emplace(ControlSkinKey(ReadString(record, "class"), ReadString(record, "skin")), &record);
}

RCPtr<LookDescriptorList> JsonSkinReader::ReadLookList(const Json& value)
{
    // ExpectArray is applied here, ahead of the loop, which then walks the value directly.
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, static_cast<uint32_t>(ExpectArray(value).size()));
    for (const Json& entry : value)
        looks->Add(entry.is_null() ? RCPtr<LLookDescriptor>() : Lookup(mLooks, entry, "look not found"));
    return looks;
}
}
