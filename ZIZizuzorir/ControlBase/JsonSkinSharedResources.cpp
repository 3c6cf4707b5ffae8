// The shared skin resources of the JSON skin store: visual parts (".vpt"), non-client lists
// (".ncl") and looks (".lkd"), one record per file of the skin source tree's shared folders,
// read when first asked for, registered under the file's name and kept.
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/System/DebugStream.h"

namespace VX
{
using namespace JsonSkin;

namespace
{
// The image or mask region of a part file: its file in the root folder's "Images" folder.
ImageRegion ReadRegion(const Json& record, const StringW& rootFolder, const char* fileKey, const char* xKey,
                       const char* yKey, PointT<int32_t> size)
{
    ImageRegion region;
    auto file = record.find(fileKey);
    if (file == record.end())
        return region;
    if (file->get<std::string>().empty())
        Fail("'" + std::string(fileKey) + "' is defined but empty");
    // Joined as paths are: without a root the folder is relative, not "/Images".
    region.mFileName =
        (rootFolder.IsEmpty() ? StringW() : rootFolder + StringW(u"/")) + StringW(u"Images/") + ReadFileName(*file);
    region.mRect = {ReadInt(record.at(xKey)), ReadInt(record.at(yKey)), size.x, size.y};
    return region;
}

// Steps shared by the three kinds: no file, nothing cached; a cached result, even an empty
// one, as it is; else the file read, built and cached, unless reading or building fails.
template <class T, class Build>
RCPtr<T> LoadShared(std::map<StringW, RCPtr<T>>& cache, const StringW& name, const StringW& path, Build build)
{
    if (path.IsEmpty())
        return nullptr;
    auto cached = cache.find(name);
    if (cached != cache.end())
        return cached->second;
    try
    {
        std::vector<uint8_t> bytes = JsonSkinStore::ReadFile(path);
        RCPtr<T> built = build(ParseDocument(bytes));
        cache.emplace(name, built);
        return built;
    }
    catch (const std::exception& error)
    {
        DebugOutput::Stream() << "skin: " << path.ToNarrow().GetString() << ": " << ErrorText(error) << std::endl;
        return nullptr;
    }
}
}

RCPtr<LVisualPartDescriptor> JsonSkinStore::LoadVisualPartDescriptor(const StringW& name)
{
    return LoadShared(mParts, name, SkinUtils::FindSharedPartFile(name), [&](const Json& record) {
        PointT<int32_t> size{ReadInt(record.at("width")), ReadInt(record.at("height"))};
        int32_t resize =
            ReadChoice(record.at("resize"), {"stretch", "tile", "center"}, "unexpected resize type: ", true);
        ImageRegion image = ReadRegion(record, mRootFolder, "imageFile", "imageLocX", "imageLocY", size);
        RCPtr<LColorizer> colorizer;
        if (record.contains("colorizer"))
            colorizer = ReadColorizerValues(ExpectObject(record.at("colorizer"))).FindOrCreate();
        if (!colorizer && !image.HasImage())
            Fail("neither colorizer nor imageFile is defined");
        float alpha = record.contains("colorizerAlphaMod") ? ReadFloat(record.at("colorizerAlphaMod")) : 1.0f;
        ImageRegion mask = ReadRegion(record, mRootFolder, "maskFile", "maskLocX", "maskLocY", size);
        return image.HasImage()
                   ? LVisualPartDescriptor::RegisterNamedImagePart(name, image, resize, colorizer, alpha, mask)
                   : LVisualPartDescriptor::RegisterNamedColorPart(name, colorizer, size, resize, alpha, mask);
    });
}

RCPtr<LNonClientList> JsonSkinStore::LoadNonClientList(const StringW& name)
{
    return LoadShared(mNonClientLists, name, SkinUtils::FindSharedNonClientListFile(name), [&](const Json& record) {
        RCPtrArray<LDockedPart> dockedParts;
        for (const Json& docked : record.at("parts").get<Json::array_t>())
        {
            // A list missing one of its parts would dock nothing there: no list.
            RCPtr<LVisualPartDescriptor> part = LoadVisualPartDescriptor(ReadString(docked, "name"));
            if (!part)
                return RCPtr<LNonClientList>();
            dockedParts.Add(LDockedPart::FindOrCreate(part, ReadDockedOffsets(docked)));
        }
        return LNonClientList::RegisterNamed(name, dockedParts);
    });
}

RCPtr<LLookDescriptor> JsonSkinStore::LoadLookDescriptor(const StringW& name)
{
    return LoadShared(mLooks, name, SkinUtils::FindSharedLookFile(name), [&](const Json& record) {
        const Json& client = record.at("clientPart");
        // Like a missing list or text part, a missing client part leaves no look to draw.
        RCPtr<LVisualPartDescriptor> clientVisual = LoadVisualPartDescriptor(ReadString(client, "name"));
        if (!clientVisual)
            return RCPtr<LLookDescriptor>();
        RCPtr<LDockedPart> clientPart = LDockedPart::FindOrCreate(clientVisual, ReadClientOffsets(client));
        RCPtr<LNonClientList> nonClientList;
        if (record.contains("nonClientList"))
        {
            nonClientList = LoadNonClientList(ReadString(record, "nonClientList"));
            if (!nonClientList)
                return RCPtr<LLookDescriptor>();
        }
        RCPtr<LLookTextDescriptor> text;
        if (record.contains("text"))
        {
            const Json& placement = record.at("text");
            RCPtr<LVisualPartDescriptor> part = LoadVisualPartDescriptor(ReadString(placement, "part"));
            if (!part)
                return RCPtr<LLookDescriptor>();
            text = new LLookTextDescriptor(ReadTextPlacement(placement), part, nullptr);
        }
        return LLookDescriptor::Create(LLookDescriptorBase::RegisterNamed(name, clientPart, nonClientList, text));
    });
}

RCPtr<LLookDescriptorBase> JsonSkinStore::GetLookDescriptor(const StringW& name)
{
    RCPtr<LLookDescriptor> look = LoadLookDescriptor(name);
    return look ? look->mBase : nullptr;
}

void JsonSkinStore::GetVisualPartNames(StringArrayT& names)
{
    for (const StringW& name : ListVisualPartNames())
        names.AddString(name);
}

void JsonSkinStore::GetNonClientListNames(StringArrayT& names)
{
    for (const StringW& name : ListNonClientListNames())
        names.AddString(name);
}

void JsonSkinStore::GetLookNames(StringArrayT& names)
{
    for (const StringW& name : ListLookNames())
        names.AddString(name);
}
}
