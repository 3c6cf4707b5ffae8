#pragma once
// The JSON skin reader: turns the JSON skin documents (the application description, its
// application skin files ".appskin" and control skin files ".skn") into the skin model. One
// reader context exists per document while it is read; names resolve only within that
// document, the sections read in the fixed order colorizers, parts, non-client lists, looks,
// controls whatever their order in the text. Control skin records are indexed first and built
// when a sub-control first asks for one. The root folder "::" stands for the program itself:
// documents and images are then its resources.
//
// The loaders catch every error of a document and answer E_FAIL, leaving their out value as
// it was; so does a description that nests deeper or expands to more controls than SkinLimits
// allows. GUI thread only.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace VX
{
class LStringTable;

// The name registries of one JSON skin document, with the root folder it was found under.
class JsonSkinRegistries
{
public:
    explicit JsonSkinRegistries(const StringW& rootFolder) : mRootFolder(rootFolder) {}

    // Empties the colorizer, part, non-client list and look registries (not the control skins).
    void ClearRegistries();
    // Adds the control skin under "<class> @ <skin>" unless the key is there, and then its
    // looks; whether it was added. A descriptor without a skin is not added.
    bool RegisterControlSkin(const RCPtr<LControlDescriptor>& control);
    // Adds each look of the list (null entries and looks without a base skipped) under its
    // base's name, unless the name is there; a look with overrides as the look it draws
    // (LLookDescriptor::GetDrawnBase), since a look list can only name a look.
    void RegisterLooks(const LookDescriptorList* looks);
    // Adds what the looks use: their client parts, text parts and non-client lists, the parts
    // of those lists, then the colorizers of all parts; each under its name unless the name is
    // there.
    void CollectResources();
    // "<class> @ <skin>".
    static StringW ControlSkinKey(const StringW& className, const StringW& skinName);

protected:
    std::map<StringW, RCPtr<LColorizer>> mColorizers;
    std::map<StringW, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<StringW, RCPtr<LNonClientList>> mNonClientLists;
    std::map<StringW, RCPtr<LLookDescriptor>> mLooks;
    std::map<StringW, RCPtr<LControlDescriptor>> mControlSkins;
    StringW mRootFolder;
};

class JsonSkinReader : public JsonSkinRegistries
{
public:
    // The control skin files read during one load of an application description (or of an
    // application skin file), shared by the contexts of the documents read below it, its
    // application skin files' included: a file is read once, its first user gets the descriptor
    // and later users clones. The files being read are marked, so that a file that uses itself
    // fails instead of recursing. The skin file folders of each class are listed once.
    //
    // It also holds the levels of control skins being built and files being read below one
    // another, which SkinLimits bounds, and the reason a load ends at the bound, which every
    // level above then fails with (a file that cannot be read otherwise leaves its user free to
    // fall back on the document's own control skin); and the controls the application skins
    // read so far expand to, which SkinLimits bounds for all of them together.
    // An application skin's suffixes, made ready once and shared by the look-ups of all its
    // sub-controls' skin files (null: none).
    using SharedSuffixes = std::shared_ptr<const SkinUtils::SkinSuffixes>;

    struct FileCache
    {
        std::map<StringW, RCPtr<LSkinDescriptor>> mFiles;
        std::set<StringW> mReading;
        std::map<StringW, SkinUtils::SkinFileList> mSkinFiles;
        // The file found for each suffix set, class and skin, so that many sub-controls of one
        // skin search its files once (the key holds the suffixes for the load's length).
        std::map<std::tuple<SharedSuffixes, StringW, StringW>, StringW> mFound;
        uint32_t mDepth = 0;
        std::string mFailure;
        uint64_t mControls = 0;
        // The skin files found that could not be read, each with the reason ("<path>: <cause>"):
        // a control skin file is read once per load, its users then fall back alike.
        std::map<StringW, std::string> mUnreadFiles;
        // What the load passed over, each once, in the order met: the skin files that could not
        // be read and what stands in for each.
        std::vector<std::string> mPassedOver;
        void PassOver(const std::string& what);
        // The skins of the description left out because their own files could not be read, each
        // "<skin>: <reason>": a save of what was loaded would drop them from the description.
        std::vector<std::string> mSkinsLeftOut;
        // The string texts the controls of those skins carry (SkinLimits::kMaxStringTexts).
        uint64_t mStringTexts = 0;

        // The best skin file of the class and skin for the suffixes, searched in the class's
        // folders (listed once); the empty text when none fits.
        StringW FindSkinFile(const StringW& className, const StringW& skinName, const SharedSuffixes& suffixes);
    };

    // The description `name` under the root: 0 and `out` set; E_FAIL otherwise, with the
    // reason in `error` when given: the file it was read from and the cause (JsonSkin::ErrorText).
    // A skin file the description uses that cannot be read is passed over as the format allows
    // (a control falls back on the description's own control skin, an application skin is left
    // out); `passedOver`, when given, gets a line for each, naming the file, the cause and what
    // was done instead; `skinsLeftOut` the skins of the description so left out
    // (FileCache::mSkinsLeftOut).
    static HRESULT LoadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const StringW& rootFolder,
                                             const StringW& name, std::string* error = nullptr,
                                             std::vector<std::string>* passedOver = nullptr,
                                             std::vector<std::string>* skinsLeftOut = nullptr);
    // The same for a description's bytes, found under the root; the reason is the cause alone.
    static HRESULT ReadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const std::vector<uint8_t>& bytes,
                                             const StringW& rootFolder, std::string* error = nullptr,
                                             std::vector<std::string>* passedOver = nullptr,
                                             std::vector<std::string>* skinsLeftOut = nullptr);
    // The application skin file `name` (with its extension), read as part of the load that
    // `cache` belongs to; the skin is named after the file. The reason names the file.
    static HRESULT LoadAppSkinFile(RCPtr<LAppSkin>& out, const StringW& rootFolder, const StringW& name,
                                   FileCache& cache, std::string* error = nullptr);
    // LoadAppSkinFile's error for a skin of no file (nor anything else in its place, which is
    // named with what it is, as a file that cannot be read is).
    static constexpr const char* kAppSkinFileNotFound = "application skin file not found";
    // The control skin file of the class and skin that best fits the suffixes (looked up in the
    // skin source tree); E_FAIL when none is found, or when the file found cannot be read
    // through: then with the reason, the file and the cause, in `error` when given (and kept in
    // the cache, so that the file is not read again in this load).
    static HRESULT LoadSkinFile(RCPtr<LSkinDescriptor>& out, const StringW& rootFolder, const StringW& className,
                                const StringW& skinName, const SharedSuffixes& suffixes, FileCache& cache,
                                std::string* error = nullptr);

    // Where a document or an image is found: "::" and the name under the root "::" (nothing
    // tested); else the first existing file of the root's folders, or the empty text. Names
    // that are not one file-name component are not found, nor anything without a root.
    // Application description: the root, then "AppSkins".
    static StringW ResolveApplicationPath(const StringW& rootFolder, const StringW& name);
    // Application skin file: the root, "AppSkins", then "SharedComponents/Skins".
    static StringW ResolveAppSkinPath(const StringW& rootFolder, const StringW& name);
    // Image: the root, "Images", then "SharedComponents/Images"; a loop of links counts as found,
    // so that the part is drawn without it and the reader of the image says why. Not found, the
    // first place where something else stands (a folder, a folder that cannot be searched) is
    // in `blocked`, when given.
    static StringW ResolveImagePath(const StringW& rootFolder, const StringW& name, std::string* blocked = nullptr);

private:
    using Json = JsonSkin::Json;

    // One level more of the load's nesting while it lives; past the bound the load fails.
    class NestingLevel
    {
    public:
        explicit NestingLevel(FileCache& cache);
        ~NestingLevel() { --mCache.mDepth; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

    private:
        FileCache& mCache;
    };

    JsonSkinReader(const StringW& rootFolder, FileCache& cache) : JsonSkinRegistries(rootFolder), mFileCache(cache) {}

    // The resource sections.
    void ReadSections(const Json& document);
    void ReadColorizers(const Json& value);
    void ReadParts(const Json& value);
    void ReadNonClientLists(const Json& value);
    void ReadLooks(const Json& value);
    void IndexControls(const Json& value);
    RCPtr<LookDescriptorList> ReadLookList(const Json& value);
    RCPtr<LVisualPartDescriptor> FindPart(const Json& name) const;

    // Controls and the application.
    RCPtr<LApplicationDescriptor> ReadApplication(const Json& document);
    RCPtr<LAppSkin> ReadAppSkin(const Json& entry);
    RCPtr<LAppSkin> ReadAppSkinFile(const Json& document, const StringW& skinName);
    // Notes an application skin's file that is there but failed to read with `error`; whether
    // it was there.
    bool PassOverUnreadAppSkinFile(const StringW& skinName, const std::string& error);
    RCPtr<LAppSkin> ReadAppSkinFields(const Json& record, const StringW& skinName);
    RCPtr<LSkinDescriptor> ReadSkinFile(const Json& document, const StringW& className, const StringW& skinName);
    RCPtr<LControlDescriptor> FindControlSkin(const StringW& key);
    RCPtr<LControlDescriptor> BuildControlSkin(const Json& record);
    // Null when the file is not found, or cannot be read: then with the reason in `unread`.
    RCPtr<LControlDescriptor> LoadExternalControlSkin(const StringW& className, const StringW& skinName,
                                                      const StringW& name, const LControlDescriptor* parent,
                                                      std::string& unread);
    RCPtrArray<LControlDescriptor> ReadSubControls(const Json& value, const LControlDescriptor* parent);
    RCPtr<LControlDescriptor> ReadSubControl(const Json& record, const LControlDescriptor* parent);

    FileCache& mFileCache;
    // The suffixes of the application skin being read, handed to the control skin file look-up.
    SharedSuffixes mSuffixes;
    // The "controls" section, by control skin key; valid while the document lives.
    std::map<StringW, const Json*> mControlIndex;
    // The control skins being built, by key: one that uses itself fails.
    std::set<StringW> mBuilding;
};

// The descriptor readers that need no document context.
namespace JsonSkin
{
RCPtr<LLayoutDescriptor> ReadLayout(const Json& record);
RCPtr<LCreateParamTable> ReadCreateParams(const Json& value);
RCPtr<LStringTable> ReadStringTable(const Json& value);
// A skin's font: "family", "size", "style".
RCPtr<LFontDescriptor> ReadSkinFont(const Json& record);
// A control's font, and whether it inherits from the parent's.
RCPtr<LFontDescriptor> ReadControlFont(const Json& record, bool& inheritsFromParent);
}
}
