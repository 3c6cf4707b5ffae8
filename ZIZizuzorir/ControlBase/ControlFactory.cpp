/*
 * Turns named entries of a loaded skin into live controls. A descriptor is found by name in a
 * skin, its class name is resolved to a registered create function, and that function builds the
 * control from the descriptor. Lookups without an explicit skin depend on two pieces of shared
 * state, the application descriptor and the current skin index, so the descriptor has to be in
 * place before an index is chosen. Create functions must be registered before the first control of
 * their type is asked for. The rest picks the source files and the language for the skin's texts.
 */
#include "ZIZizuzorir/ControlBase/ControlFactory.h"

#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ControlBase/UnregisteredControlClass.h"

namespace VX
{
LControlFactory::LControlFactory(const StringW& source, std::unique_ptr<XmlSkinStorageBackend> xmlStorage)
    : mSource(source), mXmlStorage(std::move(xmlStorage)), mSkinSourceRoot(SkinUtils::GetSkinSourceRoot())
{
    // The skin model's registries ask the newest factory's store for names they do not hold.
    SetSkinStorage(&mJsonStore);
    // The program has no product name of its own to give: the skins document names the
    // application.
    if (!mXmlStorage)
        mXmlStorage = std::make_unique<XmlSkinStorageBackend>(StringW());
}

LControlFactory::~LControlFactory()
{
    // A newer factory may have put its own store in place since. Clearing without this test would
    // take the store away from that factory while it is still in use.
    if (&GetSkinStorage() == &mJsonStore)
        SetSkinStorage(nullptr);
}

RCPtr<LControlFactory> LControlFactory::Create(const StringW& source, std::unique_ptr<XmlSkinStorageBackend> xmlStorage)
{
    return new LControlFactory(source, std::move(xmlStorage));
}

HRESULT LControlFactory::RegisterControlCreateFunction(const StringW& typeName, CreateFunction function,
                                                       const StringW& className)
{
    // emplace leaves an existing entry alone and reports false. The class name is stored only
    // together with an accepted function, so a refused second registration cannot pair its class
    // name with the first one's function.
    if (mCreateFunctions.emplace(typeName, function).second && !className.IsEmpty())
        mClassNames.emplace(typeName, className);
    return 0;
}

StringW LControlFactory::GetControlClassName(const StringW& typeName) const
{
    auto found = mClassNames.find(typeName);
    return found == mClassNames.end() ? StringW() : found->second;
}

HRESULT LControlFactory::GetControlCreateFunction(const StringW& typeName, CreateFunction& out) const
{
    auto found = mCreateFunctions.lower_bound(typeName);
    // lower_bound stops at the first key not less than the name, which for an unregistered name
    // can be a different, greater key. The comparison keeps that neighbour's function from being
    // handed out.
    if (found == mCreateFunctions.end() || found->first != typeName)
        throw UnregisteredControlClassError(typeName, VX_RAISING_SITE);
    out = found->second;
    return 0;
}

LControlFactory::CreateFunction LControlFactory::ResolveCreateFunction(LControlDescriptor& descriptor) const
{
    // The result is kept in the descriptor itself, so later calls skip the map. When the lookup
    // throws, nothing is stored and the next call searches again.
    if (!descriptor.mCreateFunction)
        GetControlCreateFunction(descriptor.GetClassName(), descriptor.mCreateFunction);
    return descriptor.mCreateFunction;
}

RCPtr<LControl> LControlFactory::CreateControl(const StringW& descriptorName, const RCPtr<IControlWindow>& window,
                                               const RCPtr<LAppSkin>& skin)
{
    // The lookup returns a reference into the skin's array. Copying the handle keeps the
    // descriptor alive while the create function and the window attachment run.
    RCPtr<LControlDescriptor> descriptor = GetControlDescriptor(descriptorName, skin);
    if (!descriptor)
        return nullptr;
    // This writes to the skin's own descriptor, before the create function sees it. The change
    // therefore remains even when a later step throws or returns null.
    if (descriptor->mLayout)
        descriptor->mLayout->mVisible = true;
    CreateFunction create = ResolveCreateFunction(*descriptor);
    if (!create)
        return nullptr;
    // A null parent is passed for a top-level control, which gets its window in the next step. If
    // attaching fails, the local handle is the only one held here and it is dropped on return.
    RCPtr<LControl> control = create(nullptr, descriptor);
    if (!control || control->SetControlWindow(window) < 0)
        return nullptr;
    return control;
}

RCPtr<LControl> LControlFactory::CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                                    const RCPtr<LControl>& parent)
{
    if (!descriptor)
        return nullptr;
    CreateFunction create = ResolveCreateFunction(*descriptor);
    return create ? create(parent, descriptor) : nullptr;
}

const RCPtr<LControlDescriptor>& LControlFactory::GetControlDescriptor(const StringW& descriptorName,
                                                                       const RCPtr<LAppSkin>& skin) const
{
    // The function returns a reference, so "not found" needs a null handle that outlives the call.
    static const RCPtr<LControlDescriptor> kNone;
    const RCPtr<LAppSkin>* current = CurrentSkin();
    if (!current)
        return kNone;
    const RCPtr<LAppSkin>& chosen = skin ? skin : *current;
    if (!chosen)
        return kNone;
    const RCPtrArray<LControlDescriptor>& descriptors = chosen->GetControlDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& descriptor = *descriptors.GetAt(i);
        // Null entries are skipped, and when two descriptors share a name the earlier one wins.
        if (descriptor && descriptor->GetControlName() == descriptorName)
            return descriptor;
    }
    return kNone;
}

HRESULT LControlFactory::ReskinControl(const RCPtr<LControl>& control)
{
    if (!control)
        return E_FAIL;
    RCPtr<LControlDescriptor> descriptor = GetControlDescriptor(control->GetName(), nullptr);
    if (!descriptor)
        return E_FAIL;
    return control->ApplyDescriptor(descriptor);
}

RCPtr<LControlDescriptor> LControlFactory::CreateDescriptorFromTemplate(
    const RCPtr<LControlDescriptor>& templateDescriptor, const RCPtr<LLayoutDescriptor>& layout,
    const StringW& newControlName)
{
    if (!templateDescriptor)
        return nullptr;
    RCPtr<LControlDescriptor> descriptor = templateDescriptor->Clone(newControlName);
    descriptor->SetLayoutDescriptor(layout);
    return descriptor;
}

namespace
{
const char16_t kResourceMarker[] = u"::";

// The file in the folder, with one separator between them.
StringW InFolder(const StringW& folder, const char16_t* file)
{
    // "skins" with "Skins.xml" gives "skins/Skins.xml", and "skins/" gives the same without a
    // second separator. An empty folder gives plain "Skins.xml", since a leading separator would
    // turn it into a path from the root.
    StringW path(folder);
    int32_t length = path.GetLength();
    char16_t last = length > 0 ? path.GetString()[length - 1] : u'\0';
    if (length > 0 && last != u'/' && last != u'\\')
        path += StringW(u"/");
    path += StringW(file);
    return path;
}

// True when every entry of every table has a text in the language.
bool Serves(const SkinStringTables& tables, int32_t languageId)
{
    for (const auto& [key, table] : tables)
    {
        // Null tables and tables without entries do not count against a language, so an empty map
        // serves whichever one is requested.
        if (!table)
            continue;
        for (const auto& [id, entry] : table->entries)
        {
            if (entry.texts.find(languageId) == entry.texts.end())
                return false;
        }
    }
    return true;
}
}

void LControlFactory::ResolveSkinSources(const StringW& source, StringW& applicationStrings, StringW& frameworkStrings,
                                         StringW& skins)
{
    // Only the exact text "::" selects the resources; a longer source that begins with it is
    // treated as a folder.
    if (source == kResourceMarker)
    {
        applicationStrings = source + StringW(u"APP_STRINGS");
        frameworkStrings = source + StringW(u"FRAMEWORK_STRINGS");
        skins = source + StringW(u"APP_SKINS");
        return;
    }
    applicationStrings = InFolder(source, u"StringTables.xml");
    frameworkStrings = InFolder(source, u"FrameworkStrings.xml");
    skins = InFolder(source, u"Skins.xml");
}

int32_t LControlFactory::ChooseLanguage(const SkinStringTables& tables, int32_t languageId)
{
    if (Serves(tables, languageId))
        return languageId;
    bool chineseTraditional = languageId == 0x404 || languageId == 0xC04 || languageId == 0x1404;
    // The mask keeps the low byte, so 0x40C falls back to 0x0C. The three Traditional Chinese ids
    // would all mask to 0x04, the same value as 0x804, which is why they are singled out first.
    int32_t fallback = chineseTraditional ? kLcidChineseTraditional : (languageId & 0xFF);
    // English is the last resort and is returned without checking that the tables serve it.
    return Serves(tables, fallback) ? fallback : kLcidEnglish;
}

HRESULT LControlFactory::SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor)
{
    mApplicationDescriptor = descriptor;
    return 0;
}

uint32_t LControlFactory::GetSkinCount() const
{
    return mApplicationDescriptor ? mApplicationDescriptor->GetSkins().GetCount() : 0;
}

HRESULT LControlFactory::SetCurrentSkinIndex(int32_t index)
{
    // The index is judged against the descriptor held now. Without a descriptor the count is 0, so
    // even index 0 is stored as -1.
    mCurrentSkinIndex = index >= 0 && static_cast<uint32_t>(index) < GetSkinCount() ? index : -1;
    return 0;
}

int32_t LControlFactory::GetCurrentSkinIndex() const
{
    return mCurrentSkinIndex;
}

const RCPtr<LAppSkin>* LControlFactory::CurrentSkin() const
{
    // Checked again on each use: index 4 set under five skins gives no current skin once a
    // descriptor with two skins takes over.
    if (mCurrentSkinIndex < 0 || static_cast<uint32_t>(mCurrentSkinIndex) >= GetSkinCount())
        return nullptr;
    // The pointer leads into the descriptor's skin array, and the handle there may itself be null,
    // so callers test both.
    return mApplicationDescriptor->GetSkins().GetAt(static_cast<uint32_t>(mCurrentSkinIndex));
}

RCPtr<LStringTable> LControlFactory::GetSkinStringTable()
{
    const RCPtr<LAppSkin>* current = CurrentSkin();
    return current && *current ? (*current)->GetStringTable() : nullptr;
}

HRESULT LControlFactory::GetSkinFont(StringW& family, float& size, int32_t& style) const
{
    const RCPtr<LAppSkin>* current = CurrentSkin();
    if (!current || !*current)
        return E_FAIL;
    const RCPtr<LFontDescriptor>& font = (*current)->GetFont();
    if (!font)
        return 1;
    // Starts as "nothing set", and each attribute found turns it to 0. A font with no family, size
    // 0 and style 2 writes only the style and returns 0.
    HRESULT result = 1;
    if (!font->mFamily.IsEmpty())
    {
        family = font->mFamily;
        result = 0;
    }
    if (font->mSize >= 1)
    {
        size = font->mSize;
        result = 0;
    }
    if (font->mStyle != -1)
    {
        style = font->mStyle;
        result = 0;
    }
    return result;
}
}
