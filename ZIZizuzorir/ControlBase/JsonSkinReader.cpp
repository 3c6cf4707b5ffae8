#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"

#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace VX
{
namespace
{
const char16_t kResourceMarker[] = u"::";
const char16_t kResourceType[] = u"VXJSON";

bool IsResourceRoot(const StringW& rootFolder)
{
    return rootFolder == kResourceMarker;
}

using Folders = std::initializer_list<const char16_t*>;
constexpr Folders kApplicationFolders = {u"", u"AppSkins"};
constexpr Folders kAppSkinFolders = {u"", u"AppSkins", u"SharedComponents/Skins"};
constexpr Folders kImageFolders = {u"", u"Images", u"SharedComponents/Images"};

// "<path>: <what stands there>" when something that is no file, nor a link to one, stands at
// the path (a folder, a loop of links, a link to nothing); else the empty text.
std::string Blocked(const StringW& path)
{
    const std::string narrow = path.ToNarrow().GetString();
    struct stat status;
    // A folder on the way that cannot be searched hides what is there: said, never "not found".
    if (lstat(narrow.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string()
               : errno == ELOOP                    ? narrow + ": a loop of links"
                                                   : narrow + ": " + std::strerror(errno);
    if (stat(narrow.c_str(), &status) != 0)
        return narrow + ": " +
               (errno == ELOOP    ? "a loop of links"
                : errno == ENOENT ? "a link to nothing"
                                  : std::strerror(errno));
    return S_ISDIR(status.st_mode) ? narrow + ": a folder, not a regular file" : std::string();
}

bool IsLoopOfLinks(const StringW& path)
{
    struct stat status;
    return stat(path.ToNarrow().GetString(), &status) != 0 && errno == ELOOP;
}

// "::" and the name under the resource root; else the first of root/<folder>/name (an empty
// folder is the root itself) that exists as a file (or is a loop of links, when `takeLoops`: its
// reader then names it); else the empty text, and in `blocked`, when given, the first of those
// places where something else stands, and what (Blocked). Without a root nothing is found (not
// below the file system's root).
StringW Resolve(const StringW& rootFolder, const StringW& name, Folders folders, std::string* blocked = nullptr,
                bool takeLoops = false)
{
    if (rootFolder.IsEmpty() || !SkinUtils::IsSingleFileName(name))
        return StringW();
    if (IsResourceRoot(rootFolder))
        return StringW(kResourceMarker) + name;
    for (const char16_t* folder : folders)
    {
        StringW path(rootFolder);
        if (*folder != 0)
            path += StringW(u"/") + StringW(folder);
        path += StringW(u"/") + name;
        if (File::Exists(path) || (takeLoops && IsLoopOfLinks(path)))
            return path;
        if (blocked && blocked->empty())
            *blocked = Blocked(path);
    }
    return StringW();
}

// The error of a document not found: what stands in its place, when something does, else
// `missing`.
void NotFound(std::string* error, const std::string& blocked, const char* missing)
{
    if (error)
        *error = blocked.empty() ? std::string(missing) : blocked;
}

// Runs the reading of a document, catching whatever it raises: 0, or E_FAIL with the reason
// in `error` when given.
HRESULT Guarded(std::string* error, const std::function<void()>& read)
{
    try
    {
        read();
        return 0;
    }
    catch (const std::exception& e)
    {
        if (error)
            *error = JsonSkin::ErrorText(e);
    }
    catch (...)
    {
        if (error)
            *error = "unknown error";
    }
    return E_FAIL;
}

// The reason of a document's failure, after the file it was read from.
void NameFile(std::string* error, const StringW& path)
{
    if (error)
        *error = std::string(path.ToNarrow().GetString()) + ": " + *error;
}

// The document's bytes; false when it cannot be read, with `missing` in `error` when given for
// a document that is not there (a resource the program lacks), else the file and the cause.
bool ReadDocument(const StringW& path, std::vector<uint8_t>& bytes, std::string* error, const char* missing)
{
    std::string reason;
    if (SkinFiles::ReadDocument(path, kResourceType, bytes, reason))
        return true;
    if (error)
        *error =
            reason == "not found" ? std::string(missing) : std::string(path.ToNarrow().GetString()) + ": " + reason;
    return false;
}

// The file name without folders and without its last extension; "." and ".." stay.
StringW SkinNameOfFile(const StringW& name)
{
    StringW fileName = File::GetFileName(name);
    if (fileName == u"." || fileName == u"..")
        return fileName;
    int32_t dot = fileName.ReverseFind(u'.');
    return dot < 0 ? fileName : fileName.Mid(0, dot);
}
}

void JsonSkinRegistries::ClearRegistries()
{
    mColorizers.clear();
    mParts.clear();
    mNonClientLists.clear();
    mLooks.clear();
}

bool JsonSkinRegistries::RegisterControlSkin(const RCPtr<LControlDescriptor>& control)
{
    const LSkinDescriptor* skin = control ? control->GetSkinDescriptor().Get() : nullptr;
    if (!skin)
        return false;
    StringW key = ControlSkinKey(control->GetClassName(), skin->GetSkinIdentifier()->GetSkinName());
    if (!mControlSkins.emplace(key, control).second)
        return false;
    RegisterLooks(skin->GetLookDescriptors().Get());
    return true;
}

void JsonSkinRegistries::RegisterLooks(const LookDescriptorList* looks)
{
    for (uint32_t i = 0; looks && i < looks->GetCount(); ++i)
        if (const RCPtr<LLookDescriptor>& look = *looks->GetAt(i); look && look->mBase)
            if (RCPtr<LLookDescriptorBase> drawn = look->GetDrawnBase())
                mLooks.emplace(drawn->GetName(), drawn == look->mBase ? look : LLookDescriptor::Create(drawn));
}

void JsonSkinRegistries::CollectResources()
{
    auto addPart = [this](const RCPtr<LVisualPartDescriptor>& part) {
        if (part)
            mParts.emplace(part->GetName(), part);
    };
    for (const auto& [name, look] : mLooks)
    {
        const LLookDescriptorBase& base = *look->mBase;
        if (base.GetClientPart())
            addPart(base.GetClientPart()->GetDescriptor());
        if (base.GetTextDescriptor())
            addPart(base.GetTextDescriptor()->mForegroundPart);
        if (base.GetNonClientList())
            mNonClientLists.emplace(base.GetNonClientList()->GetName(), base.GetNonClientList());
    }
    for (const auto& [name, list] : mNonClientLists)
    {
        const ConstRCPtrArray<LDockedPart>& docked = list->GetDockedParts();
        for (uint32_t i = 0; i < docked.GetCount(); ++i)
            addPart(docked.GetAt(i)->Get()->GetDescriptor());
    }
    for (const auto& [name, part] : mParts)
        if (part->GetColorizer())
            mColorizers.emplace(part->GetColorizer()->GetName(), part->GetColorizer());
}

JsonSkinReader::NestingLevel::NestingLevel(FileCache& cache) : mCache(cache)
{
    if (mCache.mDepth >= SkinLimits::kMaxNesting)
    {
        mCache.mFailure = "control skins nested deeper than " + std::to_string(SkinLimits::kMaxNesting) + " levels";
        JsonSkin::Fail(mCache.mFailure);
    }
    ++mCache.mDepth;
}

StringW JsonSkinRegistries::ControlSkinKey(const StringW& className, const StringW& skinName)
{
    return className + StringW(u" @ ") + skinName;
}

StringW JsonSkinReader::ResolveApplicationPath(const StringW& rootFolder, const StringW& name)
{
    return Resolve(rootFolder, name, kApplicationFolders);
}

StringW JsonSkinReader::ResolveAppSkinPath(const StringW& rootFolder, const StringW& name)
{
    return Resolve(rootFolder, name, kAppSkinFolders);
}

StringW JsonSkinReader::ResolveImagePath(const StringW& rootFolder, const StringW& name, std::string* blocked)
{
    // An image that cannot be read is drawn without, as one that does not decode: a loop of
    // links in its place is named with that cause when it is drawn.
    return Resolve(rootFolder, name, kImageFolders, blocked, /*takeLoops*/ true);
}

void JsonSkinReader::FileCache::PassOver(const std::string& what)
{
    if (std::find(mPassedOver.begin(), mPassedOver.end(), what) == mPassedOver.end())
        mPassedOver.push_back(what);
}

HRESULT JsonSkinReader::LoadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const StringW& rootFolder,
                                                  const StringW& name, std::string* error,
                                                  std::vector<std::string>* passedOver,
                                                  std::vector<std::string>* skinsLeftOut)
{
    SkinFiles::LoadScope load;
    std::vector<uint8_t> bytes;
    std::string blocked;
    StringW path = Resolve(rootFolder, name, kApplicationFolders, &blocked);
    const char* missing = "application description not found";
    if (path.IsEmpty() || !ReadDocument(path, bytes, error, missing))
    {
        if (path.IsEmpty())
            NotFound(error, blocked, missing);
        return E_FAIL;
    }
    HRESULT result = ReadApplicationDescriptor(out, bytes, rootFolder, error, passedOver, skinsLeftOut);
    if (result != 0)
        NameFile(error, path);
    return result;
}

HRESULT JsonSkinReader::ReadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const std::vector<uint8_t>& bytes,
                                                  const StringW& rootFolder, std::string* error,
                                                  std::vector<std::string>* passedOver,
                                                  std::vector<std::string>* skinsLeftOut)
{
    return Guarded(error, [&] {
        Json document = JsonSkin::ParseDocument(bytes);
        FileCache cache;
        JsonSkinReader reader(rootFolder, cache);
        RCPtr<LApplicationDescriptor> application = reader.ReadApplication(document);
        out = application;
        if (passedOver)
            *passedOver = cache.mPassedOver;
        if (skinsLeftOut)
            *skinsLeftOut = cache.mSkinsLeftOut;
    });
}

HRESULT JsonSkinReader::LoadAppSkinFile(RCPtr<LAppSkin>& out, const StringW& rootFolder, const StringW& name,
                                        FileCache& cache, std::string* error)
{
    std::vector<uint8_t> bytes;
    std::string blocked;
    StringW path = Resolve(rootFolder, name, kAppSkinFolders, &blocked);
    if (path.IsEmpty() || !ReadDocument(path, bytes, error, kAppSkinFileNotFound))
    {
        if (path.IsEmpty())
            NotFound(error, blocked, kAppSkinFileNotFound);
        return E_FAIL;
    }
    HRESULT result = Guarded(error, [&] {
        Json document = JsonSkin::ParseDocument(bytes);
        JsonSkinReader reader(rootFolder, cache);
        RCPtr<LAppSkin> skin = reader.ReadAppSkinFile(document, SkinNameOfFile(name));
        out = skin;
    });
    if (result != 0)
        NameFile(error, path);
    return result;
}

HRESULT JsonSkinReader::LoadSkinFile(RCPtr<LSkinDescriptor>& out, const StringW& rootFolder, const StringW& className,
                                     const StringW& skinName, const SharedSuffixes& suffixes, FileCache& cache,
                                     std::string* error)
{
    StringW path = cache.FindSkinFile(className, skinName, suffixes);
    if (path.IsEmpty() || !File::Exists(path))
        return E_FAIL;
    auto cached = cache.mFiles.find(path);
    if (cached != cache.mFiles.end())
    {
        out = cached->second->Clone(StringW(), false);
        return 0;
    }
    if (auto unread = cache.mUnreadFiles.find(path); unread != cache.mUnreadFiles.end())
    {
        if (error)
            *error = unread->second;
        return E_FAIL;
    }
    // A file that uses itself, directly or through others, ends here instead of recursing.
    if (!cache.mReading.insert(path).second)
        return E_FAIL;
    // The reason is kept: the caller's fallback must not pass the file over in silence.
    std::string reason;
    HRESULT result = Guarded(&reason, [&] {
        NestingLevel level(cache);
        Json document = JsonSkin::ParseDocument(JsonSkinStore::ReadFile(path));
        JsonSkinReader reader(rootFolder, cache);
        RCPtr<LSkinDescriptor> skin = reader.ReadSkinFile(document, className, skinName);
        skin->mFileName = File::GetFileName(path);
        cache.mFiles.emplace(path, skin);
        out = skin;
    });
    cache.mReading.erase(path);
    if (result != 0)
    {
        NameFile(&reason, path);
        cache.mUnreadFiles.emplace(path, reason);
        if (error)
            *error = reason;
    }
    return result;
}
}
