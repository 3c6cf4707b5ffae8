// The control and application records of a JSON skin document: control skins (built when first
// used, each user getting its own copy), sub-controls, control skin files, application skins
// and the application record.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <algorithm>

namespace VX
{
using namespace JsonSkin;

namespace
{
const char16_t kAppSkinExtension[] = u".appskin";
constexpr int32_t kStorageExternal = 0;
constexpr int32_t kStorageInternal = 1;

RCPtr<ControlDescriptorList> ToList(const RCPtrArray<LControlDescriptor>& subControls)
{
    RCPtr<ControlDescriptorList> list = ControlDescriptorList::Create(0, subControls.GetCount());
    list->Append(subControls);
    return list;
}

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

RCPtr<LookDescriptorList> EmptyLookList()
{
    return LookDescriptorList::Create(0, 0);
}
}

RCPtr<LApplicationDescriptor> JsonSkinReader::ReadApplication(const Json& document)
{
    ReadSections(document);
    // Raises the library's "cannot use value() with ..." for a document that is not an object.
    StringW name = ToWide(document.value("name", std::string("Application")));
    Array<uint32_t> locales;
    bool hasLocales = document.contains("locales");
    if (hasLocales)
        for (const Json& locale : ExpectArray(document.at("locales")))
            locales.Add(ReadLocale(locale));

    RCPtrArray<LAppSkin> skins;
    bool hasEditorSkin = false;
    if (document.contains("skins"))
    {
        for (const Json& entry : ExpectArray(document.at("skins")))
        {
            RCPtr<LAppSkin> skin = ReadAppSkin(entry);
            if (!skin)
                continue;
            hasEditorSkin = hasEditorSkin || skin->GetName().IsEditorSkin();
            skins.Add(skin);
        }
    }
    if (!hasEditorSkin)
    {
        // The skin editor's own skin, when its file lies in the skin tree; optional.
        RCPtr<LAppSkin> editorSkin;
        const StringW editorSkinName(AppSkinName::kEditorSkinName);
        std::string error;
        if (LoadAppSkinFile(editorSkin, mRootFolder, editorSkinName + StringW(kAppSkinExtension), mFileCache, &error) ==
            0)
            skins.Add(editorSkin);
        else
            PassOverUnreadAppSkinFile(editorSkinName, error);
    }
    if (const std::string twins = DescribeFullNameTwins(skins); !twins.empty())
        Fail(twins);

    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, name, skins);
    if (hasLocales)
        application->SetLocales(locales, application->GetLanguage());
    return application;
}

RCPtr<LAppSkin> JsonSkinReader::ReadAppSkin(const Json& entry)
{
    StringW name = ReadString(entry, "name");
    mSuffixes = nullptr;
    for (const char* key : {"suffixes", "font", "stringTable", "subControls"})
        if (entry.contains(key))
            return ReadAppSkinFields(entry, name);

    // An entry of only a name stands for the skin's own file. A skin whose file cannot be read
    // is left out: a missing optional skin must not keep the application from starting.
    RCPtr<LAppSkin> skin;
    std::string error;
    const uint64_t controls = mFileCache.mControls;
    const uint64_t texts = mFileCache.mStringTexts;
    if (LoadAppSkinFile(skin, mRootFolder, name + StringW(kAppSkinExtension), mFileCache, &error) != 0)
    {
        DebugOutput::Stream() << "skin '" << name.ToNarrow().GetString() << "' left out: " << error << std::endl;
        if (PassOverUnreadAppSkinFile(name, error))
            mFileCache.mSkinsLeftOut.push_back(Narrow(name) + ": " + error);
        else if (mRootFolder != u"::")
            // The description names it, so its absence is news: a save of what was read has
            // no entry for it.
            mFileCache.PassOver(Narrow(mRootFolder) + "/AppSkins/" + Narrow(name) + ".appskin: not found (skin " +
                                Narrow(name) + " left out)");
        // Nothing of it counts: neither its controls and texts nor the bound it met.
        mFileCache.mControls = controls;
        mFileCache.mStringTexts = texts;
        mFileCache.mFailure.clear();
    }
    return skin;
}

bool JsonSkinReader::PassOverUnreadAppSkinFile(const StringW& skinName, const std::string& error)
{
    // A skin without a file is no news (nor one without a resource: "::" tests nothing); one
    // whose file is there but does not read is.
    if (mRootFolder == u"::" || error == kAppSkinFileNotFound)
        return false;
    mFileCache.PassOver(error + " (skin " + Narrow(skinName) + " left out)");
    return true;
}

RCPtr<LAppSkin> JsonSkinReader::ReadAppSkinFile(const Json& document, const StringW& skinName)
{
    ReadSections(ExpectObject(document));
    return ReadAppSkinFields(document, skinName);
}

RCPtr<LAppSkin> JsonSkinReader::ReadAppSkinFields(const Json& record, const StringW& skinName)
{
    StringArrayT suffixes;
    if (record.contains("suffixes"))
    {
        const Json& list = ExpectArray(record.at("suffixes"));
        if (list.size() > SkinLimits::kMaxSkinSuffixes)
            Fail("skin " + std::string(skinName.ToNarrow().GetString()) + " has more than " +
                 std::to_string(SkinLimits::kMaxSkinSuffixes) + " suffixes");
        for (const Json& suffix : list)
            suffixes.AddString(ToWide(suffix.get<std::string>()));
    }
    // The skin's suffixes choose among the control skin files of its sub-controls, made ready
    // once for all of them.
    mSuffixes = std::make_shared<const SkinUtils::SkinSuffixes>(suffixes);
    RCPtr<LFontDescriptor> font = record.contains("font") ? ReadSkinFont(record.at("font")) : LFontDescriptor::Create();
    RCPtr<LStringTable> stringTable;
    if (record.contains("stringTable"))
        stringTable = ReadStringTable(record.at("stringTable"));
    RCPtrArray<LControlDescriptor> subControls;
    if (record.contains("subControls"))
        subControls = ReadSubControls(record.at("subControls"), nullptr);
    // Control skins used many times over make many controls of a short text, and so do many
    // skins: the bound holds for the skins of the description together.
    const uint64_t left = SkinLimits::kMaxControls - mFileCache.mControls;
    const uint64_t controls = CountExpandedControls(subControls, SkinLimits::kMaxControls);
    if (controls > left)
        Fail("skin " + std::string(skinName.ToNarrow().GetString()) +
             (controls > SkinLimits::kMaxControls ? " expands" : " and the skins before it expand") + " to more than " +
             std::to_string(SkinLimits::kMaxControls) + " controls");
    mFileCache.mControls += controls;
    // So do the string tables every control made from them copies (a table of many languages
    // at the end of such a chain is copied for every use).
    const uint64_t textsLeft = SkinLimits::kMaxStringTexts - mFileCache.mStringTexts;
    const uint64_t texts = std::min<uint64_t>(CountStringTexts(stringTable.Get()) +
                                                  CountExpandedStringTexts(subControls, SkinLimits::kMaxStringTexts),
                                              SkinLimits::kMaxStringTexts + 1);
    if (texts > textsLeft)
        Fail("skin " + std::string(skinName.ToNarrow().GetString()) +
             (texts > SkinLimits::kMaxStringTexts ? " expands" : " and the skins before it expand") + " to more than " +
             std::to_string(SkinLimits::kMaxStringTexts) + " string texts");
    mFileCache.mStringTexts += texts;
    RCPtr<LAppSkin> skin;
    LAppSkin::Create(skin, AppSkinName(skinName, suffixes), font, stringTable, subControls);
    return skin;
}

RCPtr<LSkinDescriptor> JsonSkinReader::ReadSkinFile(const Json& document, const StringW& className,
                                                    const StringW& skinName)
{
    ReadSections(ExpectObject(document));
    RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(skinName, className, StringW(), StringW(), StringW());
    // A skin without looks is written without "lookList".
    skin->SetLookDescriptors(document.contains("lookList") ? ReadLookList(document.at("lookList")) : EmptyLookList());
    if (document.contains("subControls"))
    {
        RCPtrArray<LControlDescriptor> subControls = ReadSubControls(document.at("subControls"), nullptr);
        for (uint32_t i = 0; i < subControls.GetCount(); ++i)
        {
            LControlDescriptor& subControl = **subControls.GetAt(i);
            subControl.SetIdentifier(
                LControlIdentifier::FindOrCreate(className, skinName, subControl.GetControlName()));
        }
        skin->SetSubControlList(ToList(subControls));
    }
    return skin;
}

RCPtr<LControlDescriptor> JsonSkinReader::FindControlSkin(const StringW& key)
{
    // Each user gets its own copy, so that setting up one sub-control never shows in another
    // or in the built skin; the skin's nested controls are the skin's, shared by its users.
    auto built = mControlSkins.find(key);
    if (built != mControlSkins.end())
        return CopyControlDescriptor(*built->second, NestedControls::Shared);
    auto indexed = mControlIndex.find(key);
    if (indexed == mControlIndex.end())
        return nullptr;
    // A control skin that uses itself, directly or through others, fails instead of recursing.
    if (!mBuilding.insert(key).second)
        Fail("failed to load control skin");
    RCPtr<LControlDescriptor> control;
    {
        NestingLevel level(mFileCache);
        control = BuildControlSkin(*indexed->second);
    }
    mBuilding.erase(key);
    mControlSkins.emplace(key, control);
    return CopyControlDescriptor(*control, NestedControls::Shared);
}

RCPtr<LControlDescriptor> JsonSkinReader::BuildControlSkin(const Json& record)
{
    StringW className = ReadString(record, "class");
    StringW skinName = ReadString(record, "skin");
    RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(skinName, className, StringW(), StringW(), StringW());
    skin->SetLookDescriptors(record.contains("lookList") ? ReadLookList(record.at("lookList")) : EmptyLookList());
    RCPtr<LControlDescriptor> control;
    LControlDescriptor::Create(className, StringW(), nullptr, control);
    control->SetSkinDescriptor(skin);
    if (record.contains("subControls"))
    {
        RCPtrArray<LControlDescriptor> subControls = ReadSubControls(record.at("subControls"), control.Get());
        RCPtr<LControlDescriptor>* first = subControls.GetData();
        std::stable_sort(first, first + subControls.GetCount(),
                         [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                             return LControlDescriptor::SubControlLess(a.Get(), b.Get());
                         });
        control->GetSkinDescriptor()->SetSubControlList(ToList(subControls));
    }
    return control;
}

RCPtr<LControlDescriptor> JsonSkinReader::LoadExternalControlSkin(const StringW& className, const StringW& skinName,
                                                                  const StringW& name, const LControlDescriptor* parent,
                                                                  std::string& unread)
{
    RCPtr<LSkinDescriptor> skin;
    if (LoadSkinFile(skin, mRootFolder, className, skinName, mSuffixes, mFileCache, &unread) != 0)
    {
        if (!mFileCache.mFailure.empty())
            Fail(mFileCache.mFailure);
        return nullptr;
    }
    RCPtr<LControlDescriptor> control;
    LControlDescriptor::Create(className, name, parent, control);
    control->SetSkinDescriptor(skin);
    return control;
}

RCPtrArray<LControlDescriptor> JsonSkinReader::ReadSubControls(const Json& value, const LControlDescriptor* parent)
{
    // A list longer than the controls the description may still make is refused before any of
    // it is built.
    const size_t count = ExpectArray(value).size();
    if (count > SkinLimits::kMaxControls - std::min(mFileCache.mControls, SkinLimits::kMaxControls))
        Fail("a list of " + std::to_string(count) + " sub-controls makes more than " +
             std::to_string(SkinLimits::kMaxControls) + " controls");
    RCPtrArray<LControlDescriptor> subControls;
    for (const Json& record : value)
        subControls.Add(ReadSubControl(record, parent));
    return subControls;
}

RCPtr<LControlDescriptor> JsonSkinReader::ReadSubControl(const Json& record, const LControlDescriptor* parent)
{
    StringW name = ReadString(record, "name");
    StringW className = ReadString(record, "class");
    StringW skinName = ReadString(record, "skin");
    int32_t storage = kStorageInternal;
    if (record.contains("storage"))
        storage =
            ReadChoice(record.at("storage"), {"external", "internal"}, "unexpected component storage type: ", true);

    StringW key = ControlSkinKey(className, skinName);
    RCPtr<LControlDescriptor> control;
    std::string unread;
    if (storage == kStorageExternal)
        control = LoadExternalControlSkin(className, skinName, name, parent, unread);
    if (!control)
        control = FindControlSkin(key);
    if (!control)
        Fail(unread.empty() ? std::string("failed to load control skin")
                            : "failed to load control skin " + Narrow(key) + ": " + unread);
    if (storage == kStorageExternal && control->GetSkinDescriptor())
    {
        LSkinDescriptor& skin = *control->GetSkinDescriptor();
        skin.mStoredExternally = true;
        // The document's own control skin stands in for a file that could not be read; it is
        // told, and a save does not write the stand-in over the file (LSkinDescriptor::mUnreadFile).
        if (!unread.empty())
        {
            skin.mUnreadFile = unread;
            mFileCache.PassOver(unread + " (control skin " + Narrow(key) +
                                " not read from it: the description's own record of it is used)");
        }
    }
    // A control of a skin file or of an application skin is named here and identified under
    // its skin by the caller.
    if (parent)
        control->AttachToParent(name, *parent);
    else
        control->SetIdentifier(LControlIdentifier::FindOrCreate(StringW(), StringW(), name));

    control->mStringTable = record.contains("stringTable") ? ReadStringTable(record.at("stringTable")) : nullptr;
    control->mCreateParams = record.contains("createParams") ? ReadCreateParams(record.at("createParams")) : nullptr;
    bool inheritsFromParent = true;
    RCPtr<LFontDescriptor> font =
        record.contains("font") ? ReadControlFont(record.at("font"), inheritsFromParent) : LFontDescriptor::Create();
    control->mFont = font->Clone();
    control->mFontInheritsFromParent = inheritsFromParent;
    RCPtr<LLayoutDescriptor> layout = ReadLayout(record.at("layout"));
    if (!control->mLayout || !(*control->mLayout == *layout))
        control->mLayout = layout;
    return control;
}
}
