// The control factory's skin storage: loading the application description from the JSON store
// or the XML skin storage, saving it, and the string tables it hands out.
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <map>

namespace VX
{
namespace
{
// The string texts the application skins read from XML carry once every control holds a copy of
// its table (AssignSubControlStringTables) and every skin one of the application's; past the
// bound the count stops.
uint64_t CountXmlStringTexts(const RCPtrArray<LControlDescriptor>& skinDescriptors, const SkinStringTables& tables,
                             const LStringTable* applicationTable)
{
    std::map<const LStringTable*, uint64_t> known;
    auto textsOf = [&known](const LStringTable* table) {
        auto found = known.find(table);
        return found != known.end() ? found->second : known.emplace(table, CountStringTexts(table)).first->second;
    };
    uint64_t texts = 0;
    for (uint32_t i = 0; i < skinDescriptors.GetCount() && texts <= SkinLimits::kMaxStringTexts; ++i)
    {
        const LControlDescriptor* descriptor = skinDescriptors.GetAt(i)->Get();
        if (!descriptor || !descriptor->GetSkinDescriptor())
            continue;
        texts += textsOf(applicationTable);
        ForEachSubControl(*descriptor, [&](const LControlDescriptor& parent, LControlDescriptor& child, uint32_t) {
            if (texts > SkinLimits::kMaxStringTexts)
                return;
            auto found = tables.find({parent.GetControlName(), child.GetControlName()});
            if (found != tables.end())
                texts += textsOf(found->second.Get());
        });
    }
    return texts;
}
}

HRESULT LControlFactory::LoadApplicationDescriptor(const StringW& source, int32_t languageId)
{
    // The files of a load are bounded together, and running out of memory anywhere in it is
    // its failure, never the program's end.
    SkinFiles::LoadScope load;
    try
    {
        return LoadDescription(source, languageId);
    }
    catch (const std::bad_alloc&)
    {
        mStorageKind = kStorageNone;
        mLoadError = "the skin files of " + std::string(source.ToNarrow().GetString()) + ": out of memory";
        return E_FAIL;
    }
}

HRESULT LControlFactory::LoadDescription(const StringW& source, int32_t languageId)
{
    const StringW& root = mSkinSourceRoot.IsEmpty() ? source : mSkinSourceRoot;
    mJsonStore.SetRootFolder(root);
    std::string error;
    mLoadError.clear();
    mPassedOver.clear();
    mSkinsLeftOut.clear();
    HRESULT result = mJsonStore.LoadApplicationDescriptor(
        mApplicationDescriptor, JsonSkinStore::ApplicationDescriptionName(), &error, &mPassedOver, &mSkinsLeftOut);
    if (result >= 0)
    {
        mUILanguage = ChooseLanguage(mApplicationDescriptor->GetStringTables(), languageId);
        mStorageKind = kStorageJson;
        for (const std::string& passedOver : mPassedOver)
            DebugOutput::Stream() << "skin: passed over " << passedOver << std::endl;
    }
    else
    {
        DebugOutput::Stream() << "skin: no JSON description in " << root.ToNarrow().GetString() << ": " << error
                              << std::endl;
        result = LoadFromXmlSkins(source, languageId);
        mStorageKind = result >= 0 ? kStorageXml : kStorageNone;
        if (result < 0)
            mLoadError = "JSON description: " + error +
                         "; XML skins: " + (mXmlSkinsError.empty() ? mXmlStorage->GetLastError() : mXmlSkinsError);
    }
    SetCurrentSkinIndex(0);
    return result;
}

HRESULT LControlFactory::LoadFromXmlSkins(const StringW& source, int32_t languageId)
{
    mXmlSkinsError.clear();
    mXmlStorage->SetSource(source);
    StringW applicationStrings, frameworkStrings, skinsDocument;
    ResolveSkinSources(source, applicationStrings, frameworkStrings, skinsDocument);
    HRESULT result = mXmlStorage->LoadStringTables(applicationStrings, frameworkStrings, languageId);
    if (result < 0)
        return result;
    const SkinStringTables tables = mXmlStorage->GetStringTables();
    mUILanguage = ChooseLanguage(tables, languageId);
    result = mXmlStorage->LoadSkins(skinsDocument);
    if (result < 0)
        return result;

    // Each load may name another application, whose own table is then the skins' table.
    auto applicationTable = tables.find({StringW(), mXmlStorage->GetApplicationName()});
    const RCPtrArray<LControlDescriptor>& skinDescriptors = mXmlStorage->GetControlDescriptors();
    // Every control gets a copy of its table: the copies are counted before any is made.
    const uint64_t texts = CountXmlStringTexts(
        skinDescriptors, tables, applicationTable != tables.end() ? applicationTable->second.Get() : nullptr);
    if (texts > SkinLimits::kMaxStringTexts)
    {
        mXmlSkinsError = std::string(skinsDocument.ToNarrow().GetString()) +
                         ": the string tables expand to more than " + std::to_string(SkinLimits::kMaxStringTexts) +
                         " string texts";
        return E_FAIL;
    }
    RCPtrArray<LAppSkin> skins;
    for (uint32_t i = 0; i < skinDescriptors.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& descriptor = *skinDescriptors.GetAt(i);
        const RCPtr<LSkinDescriptor>& skin = descriptor ? descriptor->GetSkinDescriptor() : RCPtr<LSkinDescriptor>();
        if (!skin)
            continue;
        RCPtr<LStringTable> stringTable;
        if (applicationTable != tables.end() && applicationTable->second)
            stringTable = CopyStringTable(*applicationTable->second, mUILanguage);
        AssignSubControlStringTables(*descriptor, mUILanguage, tables);
        RCPtr<LAppSkin> appSkin;
        const RCPtr<ControlDescriptorList>& controls = skin->GetSubControls();
        LAppSkin::Create(appSkin, AppSkinName(skin->GetSkinIdentifier()->GetSkinName(), StringArrayT()),
                         descriptor->mFont, stringTable, controls ? *controls : RCPtrArray<LControlDescriptor>());
        skins.Add(appSkin);
    }
    // The skin editor's own skin, when its file lies in the skin tree, as a JSON description
    // gets it: the editor opens on an XML skin too.
    bool hasEditorSkin = false;
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        hasEditorSkin = hasEditorSkin || (*skins.GetAt(i))->GetName().IsEditorSkin();
    RCPtr<LAppSkin> editorSkin;
    std::string unread;
    if (!hasEditorSkin && mJsonStore.LoadEditorSkin(editorSkin, unread) == 0)
        skins.Add(editorSkin);
    else if (!unread.empty())
        mPassedOver.push_back(unread + " (skin " + StringW(AppSkinName::kEditorSkinName).ToNarrow().GetString() +
                              " left out)");
    // The JSON reader's refusal, for skins of two classes that share a skin name.
    mXmlSkinsError = DescribeFullNameTwins(skins);
    if (!mXmlSkinsError.empty())
        return E_FAIL;
    LApplicationDescriptor::Create(mApplicationDescriptor, mSource, skins);
    return result;
}

HRESULT LControlFactory::SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor,
                                                   const std::map<std::string, std::string>* alongside)
{
    mSaveError.clear();
    if (mSkinSourceRoot.IsEmpty())
    {
        mSaveError = "there is no skin source folder";
        return E_FAIL;
    }
    return mJsonStore.SaveApplicationDescriptor(descriptor, JsonSkinStore::ApplicationDescriptionName(), &mSaveError,
                                                alongside);
}

std::string LControlFactory::DescribeLoss() const
{
    if (mSkinsLeftOut.empty())
        return std::string();
    return "the skin " + mSkinsLeftOut.front() +
           "; it was left out on loading, and a save would drop it from the description: mend or remove its file";
}

StringArrayT LControlFactory::GetImageFileNames() const
{
    if (mStorageKind == kStorageJson)
        return JsonSkinStore::GetImageFileNames();
    if (mStorageKind == kStorageXml && mXmlStorage)
        return mXmlStorage->GetImageFileNames();
    return StringArrayT();
}

StringW LControlFactory::GetImagePath(const StringW& imageName) const
{
    if (mStorageKind == kStorageJson)
        return GetSkinImagePath(imageName);
    if (mStorageKind == kStorageXml && mXmlStorage)
        return mXmlStorage->GetImagePath(imageName);
    return StringW();
}

RCPtr<LStringTable> LControlFactory::GetFrameworkStringTable()
{
    // A copy: a caller may switch its language without changing the process's shared table.
    const RCPtr<LStringTable> shared = CreateFrameworkStringTable();
    return CopyStringTable(*shared, shared->locale);
}

RCPtr<LStringTable> LControlFactory::GetChildStringTable(const RCPtr<LControl>& control, const StringW& childName)
{
    RCPtr<LControl> child = control ? control->GetChildControl(childName) : nullptr;
    return child ? child->GetStringTable() : nullptr;
}
}
