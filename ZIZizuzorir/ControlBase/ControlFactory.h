#pragma once
// VX::LControlFactory: the one object through which controls come into being from the skin. It
// maps control type names ("Framework.Button" and the application's own) to create functions,
// finds control descriptors by name in the current skin of the application descriptor it
// holds, and creates top-level controls for root windows and child controls for parents. It
// loads the application description from the JSON skin store, else from the XML skin storage,
// and saves it through the JSON store. GUI thread only.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/SkinStringTables.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"

#include <map>
#include <memory>

namespace VX
{
class IControlWindow;

class LControlFactory : public virtual LRefCountedObject, public IControlCreator
{
public:
    using CreateFunction = ControlCreateFunction;

    // Where the description was loaded from.
    static constexpr int32_t kStorageNone = 0;
    static constexpr int32_t kStorageXml = 1;
    static constexpr int32_t kStorageJson = 2;

    // A factory for the skin source (a folder, or "::" for the program's resources) with the
    // XML skin storage it falls back on (none: the XML skin reader). The skin source root is
    // read once, here.
    explicit LControlFactory(const StringW& source, std::unique_ptr<XmlSkinStorageBackend> xmlStorage = nullptr);
    static RCPtr<LControlFactory> Create(const StringW& source,
                                         std::unique_ptr<XmlSkinStorageBackend> xmlStorage = nullptr);

    // Registrations are kept for the factory's life; the first one of a name stays, with the
    // class name (without namespace) its function makes, when given. 0.
    HRESULT RegisterControlCreateFunction(const StringW& typeName, CreateFunction function,
                                          const StringW& className = StringW());
    // 0 and the function of the name (case-sensitive); an unregistered name raises
    // "Runtime Error" (UnregisteredControlClassError, which names the class).
    HRESULT GetControlCreateFunction(const StringW& typeName, CreateFunction& out) const;
    // The class the name's create function makes, as registered; empty when the name is not
    // registered or came without one. Nothing is created to find it.
    StringW GetControlClassName(const StringW& typeName) const;

    // The top-level control of the descriptor of that name in the skin (null: the current
    // one), attached to the window; null when the skin has no such descriptor, its class
    // has an empty function, or the control cannot be attached. The descriptor's layout is
    // made visible for good. An unregistered class raises "Runtime Error".
    RCPtr<LControl> CreateControl(const StringW& descriptorName, const RCPtr<IControlWindow>& window,
                                  const RCPtr<LAppSkin>& skin);
    // The child control of the descriptor under the parent; null for an empty function.
    RCPtr<LControl> CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                       const RCPtr<LControl>& parent) override;
    // The first descriptor of exactly that name in the skin (null: the current one); a null
    // handle while there is no current skin, even for a given skin.
    const RCPtr<LControlDescriptor>& GetControlDescriptor(const StringW& descriptorName,
                                                          const RCPtr<LAppSkin>& skin) const;
    const RCPtr<LControlDescriptor>& GetControlDescriptor(const StringW& descriptorName) const override
    {
        return GetControlDescriptor(descriptorName, nullptr);
    }

    // The control applies the current skin's descriptor of its name (ApplyDescriptor's
    // result); E_FAIL for a null control or when the skin has no such descriptor.
    HRESULT ReskinControl(const RCPtr<LControl>& control);

    // A clone of the template under the new control name with the given layout (the
    // template's when null). Null for a null template.
    static RCPtr<LControlDescriptor> CreateDescriptorFromTemplate(const RCPtr<LControlDescriptor>& templateDescriptor,
                                                                  const RCPtr<LLayoutDescriptor>& layout,
                                                                  const StringW& newControlName);

    // Where the XML skin files are: for the source "::" the program's resources "::APP_STRINGS",
    // "::FRAMEWORK_STRINGS" and "::APP_SKINS", for any other source the files
    // "StringTables.xml", "FrameworkStrings.xml" and "Skins.xml" in that folder.
    static void ResolveSkinSources(const StringW& source, StringW& applicationStrings, StringW& frameworkStrings,
                                   StringW& skins);
    // The language every string table of the map can serve: the requested one, else its
    // fallback (Chinese (Traditional) for 0x404, 0xC04 and 0x1404, the primary language for the
    // others), else English. A language is served when every entry of every table has a text
    // in it.
    static int32_t ChooseLanguage(const SkinStringTables& tables, int32_t languageId);

    const RCPtr<LApplicationDescriptor>& GetApplicationDescriptor() const { return mApplicationDescriptor; }
    // Replaces the descriptor; the current skin index stays. 0.
    HRESULT SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor);
    // The number of skins; 0 without an application descriptor.
    uint32_t GetSkinCount() const;
    // An index outside the skins means no current skin (-1). 0.
    HRESULT SetCurrentSkinIndex(int32_t index);
    // -1 while there is no current skin.
    virtual int32_t GetCurrentSkinIndex() const;
    // The current skin's string table; null without a current skin.
    virtual RCPtr<LStringTable> GetSkinStringTable();
    // The current skin's font: the family, size (at least 1) and style (other than -1) that it
    // sets are copied out, the others left untouched. 0 when it sets one of them, 1 when it
    // sets none or has no font; E_FAIL without a current skin.
    HRESULT GetSkinFont(StringW& family, float& size, int32_t& style) const;

    // Loading and saving the description. With a skin source root the JSON description is
    // read from the root instead of `source`. When it loads: storage kind 2 and the UI language
    // the string tables serve best for `languageId`; else the XML skin storage reads `source`
    // (LoadFromXmlSkins): storage kind 1 when it succeeds, 0 when not. Either way the first
    // skin becomes the current one. The store's result; negative on failure, also when memory
    // ran out anywhere in the load (GetLoadError names the source then).
    HRESULT LoadApplicationDescriptor(const StringW& source, int32_t languageId);
    // Reads the XML skin files of the source (ResolveSkinSources) into a new application
    // descriptor named `source`: one skin per skin the storage read, with the application's
    // string table (a copy in the UI language) and the sub-controls' tables. The storage's
    // result; E_FAIL, and no descriptor made, for two skins of one full name or for string
    // tables that the copies would make more than SkinLimits::kMaxStringTexts texts.
    HRESULT LoadFromXmlSkins(const StringW& source, int32_t languageId);
    // Writes the descriptor into the JSON store's root folder (the one the last load set):
    // the store's result; E_FAIL, nothing written, without a skin source root. The factory's
    // own descriptor is not touched. The files `alongside` (text by path) are written in the
    // same commit: all of them or, when anything fails, none.
    HRESULT SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor,
                                      const std::map<std::string, std::string>* alongside = nullptr);
    // Why a save of what the last load gave would lose something: a skin it left out of the
    // description (GetSkinsLeftOut); empty when nothing.
    std::string DescribeLoss() const;
    // Why the last SaveApplicationDescriptor failed; empty after a success.
    const std::string& GetSaveError() const { return mSaveError; }
    // The skin editor's view of the storage the description came from: the skin images and
    // an image's path from the JSON store (storage kind 2) or the XML storage (kind 1), none
    // otherwise; the names of the shared looks, non-client lists and parts from the JSON
    // store whatever the kind.
    StringArrayT GetImageFileNames() const;
    StringW GetImagePath(const StringW& imageName) const;
    static StringArrayT GetLookNames() { return JsonSkinStore::ListLookNames(); }
    static StringArrayT GetNonClientListNames() { return JsonSkinStore::ListNonClientListNames(); }
    static StringArrayT GetVisualPartNames() { return JsonSkinStore::ListVisualPartNames(); }
    // A shared look, non-client list or part of the JSON store's folder, whatever the kind;
    // null when it has none of that name or cannot read it.
    RCPtr<LLookDescriptor> GetLookDescriptor(const StringW& name) { return mJsonStore.LoadLookDescriptor(name); }
    RCPtr<LNonClientList> GetNonClientList(const StringW& name) { return mJsonStore.LoadNonClientList(name); }
    RCPtr<LVisualPartDescriptor> GetVisualPartDescriptor(const StringW& name)
    {
        return mJsonStore.LoadVisualPartDescriptor(name);
    }
    // The framework's built-in string table, made anew on every call.
    static RCPtr<LStringTable> GetFrameworkStringTable();
    // The string table of the control's direct child of that name; null without such a child.
    static RCPtr<LStringTable> GetChildStringTable(const RCPtr<LControl>& control, const StringW& childName);

    const StringW& GetSource() const { return mSource; }
    int32_t GetUILanguage() const { return mUILanguage; }
    int32_t GetStorageKind() const { return mStorageKind; }
    const StringW& GetSkinSourceRoot() const { return mSkinSourceRoot; }
    // Why the last LoadApplicationDescriptor failed: the JSON description's reason, then the XML
    // storage's; empty after a success.
    const std::string& GetLoadError() const { return mLoadError; }
    // The skin files the last LoadApplicationDescriptor found and could not read and so passed
    // over, each with the cause and what stands in for it; empty when none.
    const std::vector<std::string>& GetPassedOverFiles() const { return mPassedOver; }
    // The skins the last load left out of the description because their own files could not be
    // read ("<skin>: <reason>"): a save of what it loaded would drop them from the description.
    const std::vector<std::string>& GetSkinsLeftOut() const { return mSkinsLeftOut; }

protected:
    // Defined in the library, like every virtual member: the factory's vtable and type
    // information exist once there, not as inline copies in each user (under the
    // undefined-behaviour checks such a copy pulls the skin classes into its user).
    ~LControlFactory() override;

private:
    // LoadApplicationDescriptor within the load's scope.
    HRESULT LoadDescription(const StringW& source, int32_t languageId);
    // The current skin, or null when the index is outside the skins: the descriptor may have
    // been replaced by one with fewer skins since the index was set.
    const RCPtr<LAppSkin>* CurrentSkin() const;
    // The descriptor's create function, resolved by its class name and cached on first use.
    CreateFunction ResolveCreateFunction(LControlDescriptor& descriptor) const;

    StringW mSource;
    int32_t mUILanguage = -1;
    RCPtr<LApplicationDescriptor> mApplicationDescriptor;
    int32_t mCurrentSkinIndex = -1;
    std::map<StringW, CreateFunction> mCreateFunctions;
    std::map<StringW, StringW> mClassNames;
    int32_t mStorageKind = 0;
    std::unique_ptr<XmlSkinStorageBackend> mXmlStorage;
    JsonSkinStore mJsonStore;
    StringW mSkinSourceRoot;
    std::string mLoadError;
    std::vector<std::string> mPassedOver;
    std::vector<std::string> mSkinsLeftOut;
    // Why the XML skins the storage read were refused, when they were.
    std::string mXmlSkinsError;
    std::string mSaveError;
};
}
