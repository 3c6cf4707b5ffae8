// The JSON skin writer's documents and files: the application description, application skin
// files and control skin files, each with the resources its content uses.
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Utilities/Storage/StagedTextFile.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <filesystem>
#include <fstream>

namespace VX
{
using namespace JsonSkin;
namespace fs = std::filesystem;

namespace
{
constexpr int32_t kSharedSkinsFolder = 1;

JsonSkinWriter::WriteHook& Hook()
{
    static JsonSkinWriter::WriteHook hook;
    return hook;
}

// The files of the save being made, by path, in the order they were rendered. A save renders
// every file first and writes them only once all are rendered, so that a description that
// cannot be saved changes no file.
struct PendingSave
{
    // Rendered for a comparison only: its failures are no news.
    bool rendering = false;
    // The folder saved into, below which a failure names a file.
    fs::path root;
    std::vector<std::pair<std::string, std::string>> files;
    std::map<std::string, size_t> indexOfPath;
    // The control skin files claimed, as the readers tell them apart (the file name in any
    // letter case), with the key of the control skin each is for; and the other way round.
    std::map<std::string, StringW> ownerOfFile;
    std::map<StringW, std::pair<std::string, fs::path>> fileOfOwner;
};

PendingSave*& Pending()
{
    static PendingSave* pending = nullptr;
    return pending;
}

// The reason of the last failed save of a file, for the save that contains it.
std::string& LastSaveError()
{
    static std::string error;
    return error;
}

fs::path Path(const StringW& text)
{
    return fs::path(ToUtf8(text));
}

// Adds the file to the save. One file holds one document: a path rendered twice must be given
// the same text.
void Render(const fs::path& path, const std::string& text)
{
    PendingSave& save = *Pending();
    auto [found, added] = save.indexOfPath.emplace(path.string(), save.files.size());
    if (added)
        save.files.emplace_back(path.string(), text);
    else if (save.files[found->second].second != text)
        Fail("two documents would be written to " + path.string());
}

// The file of a control skin as the readers tell it apart: a control skin file is found by its
// name in any letter case.
std::string ControlSkinFileKey(const fs::path& folder, const fs::path& fileName)
{
    return (folder / Path(StringW(fileName.string().c_str()).ToLower())).string();
}

[[noreturn]] void FailTwoFiles(const StringW& key, const fs::path& one, const fs::path& other)
{
    Fail("control skin " + ToUtf8(key) + " is read from two files, " + one.string() + " and " + other.string() +
         ", by skins of other suffixes; the editor keeps one control skin of a class and name");
}

// Claims the file for the control skin of the key: raises when another control skin has
// claimed it, or this one another file.
void ClaimControlSkinFile(const fs::path& folder, const fs::path& fileName, const StringW& key)
{
    PendingSave& save = *Pending();
    const std::string file = ControlSkinFileKey(folder, fileName);
    auto [owner, newFile] = save.ownerOfFile.emplace(file, key);
    if (!newFile && owner->second != key)
        Fail("control skins " + ToUtf8(owner->second) + " and " + ToUtf8(key) + " would both be written to " +
             (folder / fileName).string());
    auto [claimed, newOwner] = save.fileOfOwner.emplace(key, std::make_pair(file, folder / fileName));
    if (!newOwner && claimed->second.first != file)
        FailTwoFiles(key, claimed->second.second, folder / fileName);
}

// Runs a step of writing the file; its failure names the file, below the folder saved into.
template <class Step>
void ForFile(const PendingSave& save, const std::string& path, const Step& step)
{
    try
    {
        step();
    }
    catch (const std::exception& error)
    {
        const fs::path below = fs::path(path).lexically_relative(save.root);
        const bool inside = !below.empty() && *below.begin() != "..";
        // The file system's own message names the paths in full: its cause alone is told.
        const auto* system = dynamic_cast<const fs::filesystem_error*>(&error);
        throw std::runtime_error((inside ? below.string() : path) + ": " +
                                 (system ? system->code().message() : ErrorText(error)));
    }
}

// Makes the folder with the levels it lacks, noting each level it made, outermost first.
void MakeFolder(const fs::path& folder, std::vector<fs::path>& made)
{
    std::vector<fs::path> missing;
    for (fs::path level = folder; !level.empty() && !fs::exists(fs::symlink_status(level)); level = level.parent_path())
    {
        missing.push_back(level);
        if (level == level.parent_path())
            break;
    }
    fs::create_directories(folder);
    made.insert(made.end(), missing.rbegin(), missing.rend());
}

// Writes the files of the save: each into a temporary file first, then all renamed over their
// files, the description last, as rendered. Whatever fails before the renames (a folder or a
// file that cannot be made or written, a folder in a file's place, which no rename replaces)
// changes nothing: the temporary files and the folders made for them are removed again.
void WriteFiles(const PendingSave& save)
{
    std::vector<fs::path> made;
    try
    {
        std::vector<StagedTextFile> staged;
        staged.reserve(save.files.size());
        for (const auto& [path, text] : save.files)
            ForFile(save, path, [&, &path = path, &text = text] {
                MakeFolder(fs::path(path).parent_path(), made);
                staged.emplace_back(path, text);
                if (Hook() && !Hook()(path))
                    throw std::runtime_error("failed to write file");
            });
        for (const auto& [path, text] : save.files)
            ForFile(save, path, [&path = path] {
                if (fs::is_directory(fs::symlink_status(path)))
                    Fail("a folder is in the file's place");
            });
        for (StagedTextFile& file : staged)
            ForFile(save, file.GetPath(), [&file] { file.Commit(); });
    }
    catch (...)
    {
        // Only folders left empty go; what someone put into one meanwhile stays.
        std::error_code ignored;
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
            fs::remove(*folder, ignored);
        throw;
    }
}

// Runs the rendering of a save (`render`, which renders its files). Inside a save it adds to
// that save; otherwise it is a save of its own, whose files are written once all are rendered,
// or, when `rendered` is given, handed over there instead. 0; E_FAIL with the reason in
// LastSaveError and in `failure` when given.
HRESULT RunSave(const char* what, const StringW& rootFolder, std::string* failure,
                JsonSkinWriter::RenderedFiles* rendered, const std::function<void()>& render)
{
    const bool own = !Pending();
    PendingSave save;
    save.rendering = rendered != nullptr;
    save.root = Path(rootFolder);
    if (own)
        Pending() = &save;
    const bool quiet = Pending()->rendering;
    HRESULT result = 0;
    try
    {
        render();
        if (own && rendered)
            rendered->insert(save.files.begin(), save.files.end());
        else if (own)
            WriteFiles(save);
    }
    catch (const std::exception& error)
    {
        LastSaveError() = ErrorText(error);
        if (failure)
            *failure = LastSaveError();
        if (!quiet)
            DebugOutput::Stream() << "skin: saving " << what << " failed: " << LastSaveError() << std::endl;
        result = E_FAIL;
    }
    if (own)
        Pending() = nullptr;
    return result;
}

// A name as one component of a path: made safe, and never "." or "..".
fs::path FileName(const StringW& name, const char16_t* extension)
{
    StringW safe = JsonSkinWriter::MakeSafeFileName(name);
    if (safe.IsEmpty() || safe == u"." || safe == u"..")
        Fail("invalid file name");
    return Path(safe + StringW(extension));
}

// Where a document of that name goes: the file the readers find first under the root (found
// by `resolve`), so that the next load reads what was saved rather than a file that shadows
// it; else the folder below the root.
fs::path Destination(const StringW& rootFolder, const char* folder, const StringW& name,
                     StringW (*resolve)(const StringW&, const StringW&))
{
    const fs::path fileName = FileName(name, u"");
    const StringW found = resolve(rootFolder, name);
    if (!found.IsEmpty() && !found.StartsWith(StringW(u"::")))
        return Path(found);
    return Path(rootFolder) / folder / fileName;
}

// Whether the readers look for a file of the control skin: not for a name that holds "--" (the
// name of a skin's file with suffixes: "Knob--Large.skn" is a file of "Knob") nor for one a file
// name cannot hold. Such a control skin, though stored externally, is read from the control
// skin records of the document that uses it, and is saved there and only there: a file written
// for it would be read for another skin ("Knob" of a skin of the suffix "Large"), or never.
bool HasFileOfItsOwn(const LSkinDescriptor& skin)
{
    const StringW& skinName = skin.GetSkinIdentifier()->GetSkinName();
    return !skinName.IsEmpty() && skinName.Find(StringW(u"--")) < 0 &&
           JsonSkinWriter::MakeSafeFileName(skinName) == skinName;
}

// The file name of a control skin: the file it was read from when that is a file of the skin
// (its name or the name with suffixes, in any case), else "<skin>.skn". One read from a file a
// save would not write again (its name holding a character file names leave out) cannot be
// saved: that file would still be read in place of the saved one.
fs::path ControlSkinFileName(const LSkinDescriptor& skin)
{
    const StringW& skinName = skin.GetSkinIdentifier()->GetSkinName();
    StringW readName;
    StringArrayT suffixes;
    if (!skin.mFileName.IsEmpty() && SkinUtils::ParseSkinFileName(skin.mFileName, readName, suffixes) == 0 &&
        readName.Compare(skinName, false) == 0)
    {
        if (SkinUtils::IsSingleFileName(skin.mFileName) &&
            JsonSkinWriter::MakeSafeFileName(skin.mFileName) == skin.mFileName)
            return Path(skin.mFileName);
        Fail("control skin " + ToUtf8(skinName) + " was read from " + ToUtf8(skin.mFileName) +
             ", a file a save cannot write again");
    }
    return FileName(skinName, u".skn");
}

std::string Serialise(const Json& document)
{
    return document.dump(1, '\t', false, Json::error_handler_t::strict);
}

// The sections of a document, each only when it has entries.
template <class T, class Write>
void Section(Json& document, const char* key, const std::map<StringW, RCPtr<T>>& entries, Write write)
{
    if (entries.empty())
        return;
    Json section = Json::array();
    for (const auto& [name, entry] : entries)
        section.push_back(write(name, *entry));
    document[key] = section;
}
}

void JsonSkinWriter::SetWriteHook(WriteHook hook)
{
    Hook() = std::move(hook);
}

void JsonSkinWriter::WriteTextFile(const std::string& path, const std::string& text)
{
    StagedTextFile file(path, text);
    if (Hook() && !Hook()(path))
        throw std::runtime_error("failed to write file");
    file.Commit();
}

bool JsonSkinWriter::HoldsText(const std::string& path, const std::string& text)
{
    // Only a file of the same length is read, so a large file in the way costs nothing.
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != text.size() || error)
        return false;
    std::ifstream current(path, std::ios::binary);
    std::string old(text.size(), '\0');
    return current.read(old.data(), static_cast<std::streamsize>(old.size())) && old == text;
}

HRESULT JsonSkinWriter::WriteTextFileIfChanged(const std::string& path, const std::string& text)
{
    if (HoldsText(path, text))
        return 1;
    WriteTextFile(path, text);
    return 0;
}

StringW JsonSkinWriter::MakeSafeFileName(const StringW& name)
{
    std::u16string text = name.GetString();
    for (char16_t& c : text)
        if (std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos)
            c = u'#';
    return StringW(text.c_str());
}

StringW JsonSkinWriter::GetImageFileName(const StringW& path)
{
    std::u16string text = path.GetString();
    if (text.rfind(u"::", 0) == 0)
        return StringW(text.substr(2).c_str());
    size_t separator = text.find_last_of(u"/\\");
    return StringW(separator == std::u16string::npos ? text.c_str() : text.substr(separator + 1).c_str());
}

HRESULT JsonSkinWriter::SaveApplicationFiles(const RCPtr<LApplicationDescriptor>& application,
                                             const StringW& rootFolder, const StringW& name, bool collectExternal,
                                             std::string* failure, const RenderedFiles* alongside)
{
    return SaveOrRender(application, rootFolder, name, collectExternal, failure, nullptr, alongside);
}

HRESULT JsonSkinWriter::SaveFiles(const StringW& rootFolder, const RenderedFiles& files, std::string* failure)
{
    return RunSave("files", rootFolder, failure, nullptr, [&] {
        for (const auto& [path, text] : files)
            Render(path, text);
    });
}

HRESULT JsonSkinWriter::RenderApplicationFiles(const RCPtr<LApplicationDescriptor>& application,
                                               const StringW& rootFolder, const StringW& name, RenderedFiles& files)
{
    files.clear();
    std::string failure;
    const HRESULT result = SaveOrRender(application, rootFolder, name, true, &failure, &files, nullptr);
    if (result < 0)
    {
        files.clear();
        files[std::string()] = failure;
    }
    return result;
}

HRESULT JsonSkinWriter::SaveOrRender(const RCPtr<LApplicationDescriptor>& application, const StringW& rootFolder,
                                     const StringW& name, bool collectExternal, std::string* failure,
                                     RenderedFiles* rendered, const RenderedFiles* alongside)
{
    return RunSave("the application description", rootFolder, failure, rendered, [&] {
        if (alongside)
            for (const auto& [path, text] : *alongside)
                Render(path, text);
        SavedSet saved;
        JsonSkinWriter writer(rootFolder, collectExternal, saved);
        std::string text = Serialise(writer.ApplicationDocument(application.Get()));
        Render(Destination(rootFolder, "AppSkins", name, JsonSkinReader::ResolveApplicationPath), text);
    });
}

HRESULT JsonSkinWriter::SaveApplicationSkinFile(const RCPtr<LAppSkin>& skin, const StringW& rootFolder, int32_t folder,
                                                bool collectExternal, SavedSet& saved)
{
    return RunSave("an application skin", rootFolder, nullptr, nullptr, [&] {
        JsonSkinWriter writer(rootFolder, collectExternal, saved);
        std::string text = Serialise(writer.AppSkinEntry(skin.Get(), true));
        // The editor's own skin keeps the name the readers look for, whatever its letter case.
        const StringW skinName =
            skin->GetName().IsEditorSkin() ? StringW(AppSkinName::kEditorSkinName) : skin->GetName().mName;
        Render(Destination(rootFolder, folder == kSharedSkinsFolder ? "SharedComponents/Skins" : "AppSkins",
                           skinName + StringW(u".appskin"), JsonSkinReader::ResolveAppSkinPath),
               text);
    });
}

HRESULT JsonSkinWriter::SaveControlSkinFile(const RCPtr<LSkinDescriptor>& skin, const StringW& className,
                                            const StringW& rootFolder, SavedSet& saved)
{
    return RunSave("a control skin", rootFolder, nullptr, nullptr, [&] {
        JsonSkinWriter writer(rootFolder, false, saved);
        std::string text = Serialise(writer.SkinDocument(skin.Get()));
        const fs::path folder = Path(rootFolder) / "AppSkins" / FileName(className, u"");
        const fs::path fileName = ControlSkinFileName(*skin);
        ClaimControlSkinFile(folder, fileName, ControlSkinKey(className, skin->GetSkinIdentifier()->GetSkinName()));
        Render(folder / fileName, text);
    });
}

JsonSkin::Json JsonSkinWriter::ApplicationDocument(const LApplicationDescriptor* application)
{
    if (!application)
        Fail("application descritor is nullptr");
    ClearRegistries();
    // Two skins of one full name would read back as sharing their controls, if at all: the
    // readers refuse them. So are two editor skins, of which the editor would find one.
    const RCPtrArray<LAppSkin>& appSkins = application->GetSkins();
    if (const std::string twins = DescribeFullNameTwins(appSkins); !twins.empty())
        Fail(twins);
    Json skins = Json::array();
    RCPtr<LAppSkin> editorSkin;
    for (uint32_t i = 0; i < appSkins.GetCount(); ++i)
    {
        const RCPtr<LAppSkin>& skin = *appSkins.GetAt(i);
        // The editor skin is the one the editor finds; one of its name with suffixes is the
        // author's, written with the others.
        if (skin && skin->GetName().IsEditorSkin())
            editorSkin = skin;
        else
            skins.push_back(AppSkinEntry(skin.Get(), false));
    }
    if (editorSkin)
    {
        SavedSet own;
        if (SaveApplicationSkinFile(editorSkin, mRootFolder, kSharedSkinsFolder, true, own) < 0)
            Fail("Failed to save application skin: " + LastSaveError());
    }
    SaveExternalControls();
    CollectResources();

    Json document = Json::object();
    document["version"] = 1;
    document["name"] = ToUtf8(application->GetName());
    Json locales = Json::array();
    for (uint32_t locale : application->GetLocales())
    {
        // A file of a language id the readers refuse would not load again.
        if (locale > kHighestLocale)
            Fail("locale out of range");
        locales.push_back(locale);
    }
    document["locales"] = locales;
    WriteSections(document);
    document["skins"] = skins;
    return document;
}

JsonSkin::Json JsonSkinWriter::AppSkinEntry(const LAppSkin* skin, bool isDocument)
{
    if (!skin)
        Fail("application skin is nullptr");
    if (isDocument)
        ClearRegistries();
    Json subControls = Json::array();
    const RCPtrArray<LControlDescriptor>& controls = skin->GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
        if (const LControlDescriptor* control = controls.GetAt(i)->Get())
        {
            subControls.push_back(SubControlEntry(*control));
            CollectControl(*control);
        }

    Json entry = Json::object();
    if (isDocument)
    {
        SaveExternalControls();
        CollectResources();
        entry["version"] = 1;
        WriteSections(entry);
    }
    else
    {
        entry["name"] = ToUtf8(skin->GetName().mName);
    }
    const StringArrayT& suffixes = skin->GetName().mSuffixes;
    if (suffixes.GetCount() > 0)
    {
        Json list = Json::array();
        for (const StringW& suffix : suffixes)
            list.push_back(ToUtf8(suffix));
        entry["suffixes"] = list;
    }
    Json font = WriteSkinFont(skin->GetFont().Get());
    if (!font.empty())
        entry["font"] = font;
    // An empty table is written too: a skin with a table, even an empty one, hands out its
    // controls' tables as well, and one without does not.
    if (skin->GetStringTable())
        entry["stringTable"] = WriteStringTable(*skin->GetStringTable());
    // An entry of only a name would stand for the skin's own file: an entry of the description
    // always lists its sub-controls, also none.
    if (!subControls.empty() || !isDocument)
        entry["subControls"] = subControls;
    return entry;
}

JsonSkin::Json JsonSkinWriter::SkinDocument(const LSkinDescriptor* skin)
{
    if (!skin)
        Fail("skin descriptor is nullptr");
    ClearRegistries();
    Json subControls = SubControls(*skin, true);
    RegisterLooks(skin->GetLookDescriptors().Get());
    CollectResources();
    Json document = Json::object();
    document["version"] = 1;
    WriteSections(document);
    document["lookList"] = LookList(*skin);
    document["subControls"] = subControls;
    return document;
}

JsonSkin::Json JsonSkinWriter::SubControls(const LSkinDescriptor& skin, bool collect)
{
    Json entries = Json::array();
    const ControlDescriptorList* list = skin.GetSubControls().Get();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        if (const LControlDescriptor* control = list->GetAt(i)->Get())
        {
            entries.push_back(SubControlEntry(*control));
            if (collect)
                CollectControl(*control);
        }
    return entries;
}

JsonSkin::Json JsonSkinWriter::SubControlEntry(const LControlDescriptor& control)
{
    const LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    // The readers take no sub-control without the record of its skin (an XML skin may have
    // one): such a description cannot be saved.
    if (!skin)
        Fail("control without a skin");
    Json entry = Json::object();
    entry["name"] = ToUtf8(control.GetControlName());
    entry["class"] = ToUtf8(control.GetClassName());
    entry["skin"] = ToUtf8(skin->GetSkinIdentifier()->GetSkinName());
    if (skin->mStoredExternally)
        entry["storage"] = "external";
    if (control.mCreateParams && !control.mCreateParams->GetParams().empty())
        entry["createParams"] = WriteCreateParams(*control.mCreateParams);
    // An empty table reads back as one, as a missing one reads back as none.
    if (control.mStringTable)
        entry["stringTable"] = WriteStringTable(*control.mStringTable);
    entry["layout"] = WriteLayout(control.mLayout ? *control.mLayout : LLayoutDescriptor());
    Json font = WriteControlFont(control.mFont.Get(), control.mFontInheritsFromParent);
    if (!font.empty())
        entry["font"] = font;
    return entry;
}

void JsonSkinWriter::CollectControl(const LControlDescriptor& control)
{
    const LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    // What stood in for a file that could not be read is not what the file holds: the save would
    // write it over that file, or into a file the readers take before it.
    if (skin && skin->mStoredExternally && !skin->mUnreadFile.empty() && HasFileOfItsOwn(*skin))
        Fail("control skin " + ToUtf8(control.GetClassName()) + " @ " +
             ToUtf8(skin->GetSkinIdentifier()->GetSkinName()) +
             " is kept in a file of its own, which could not be read (" + skin->mUnreadFile +
             "); mend or remove that file first");
    // Raises for a file it was read from that the save would not write again (a control skin of
    // a file of its own meets the test when its file is saved).
    if (skin && skin->mStoredExternally && !skin->mFileName.IsEmpty() && !HasFileOfItsOwn(*skin))
        ControlSkinFileName(*skin);
    if (!skin || (skin->mStoredExternally && HasFileOfItsOwn(*skin) && !mCollectExternal))
        return;
    // A document holds one record per control skin, named by class and skin, for all its uses:
    // a control skin with a control of its own name inside would use itself there, which no
    // reader can build (an XML skin may nest them).
    const StringW& skinName = skin->GetSkinIdentifier()->GetSkinName();
    const StringW key = ControlSkinKey(control.GetClassName(), skinName);
    if (mCollecting.count(key))
        Fail("control skin " + ToUtf8(control.GetClassName()) + " @ " + ToUtf8(skinName) +
             " holds a control of its own skin");
    if (!RegisterControlSkin(const_cast<LControlDescriptor*>(&control)))
    {
        RequireOneFile(*mControlSkins.at(key), control);
        return;
    }
    mCollecting.insert(key);
    const ControlDescriptorList* list = skin->GetSubControls().Get();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        if (const LControlDescriptor* child = list->GetAt(i)->Get())
            CollectControl(*child);
    mCollecting.erase(key);
}

void JsonSkinWriter::RequireOneFile(const LControlDescriptor& kept, const LControlDescriptor& other) const
{
    const LSkinDescriptor& keptSkin = *kept.GetSkinDescriptor();
    const LSkinDescriptor& otherSkin = *other.GetSkinDescriptor();
    if (!keptSkin.mStoredExternally || !otherSkin.mStoredExternally || !HasFileOfItsOwn(keptSkin))
        return;
    const fs::path folder = Path(mRootFolder) / "AppSkins" / FileName(kept.GetClassName(), u"");
    const fs::path keptFile = ControlSkinFileName(keptSkin);
    const fs::path otherFile = ControlSkinFileName(otherSkin);
    if (ControlSkinFileKey(folder, keptFile) != ControlSkinFileKey(folder, otherFile))
        FailTwoFiles(ControlSkinKey(kept.GetClassName(), keptSkin.GetSkinIdentifier()->GetSkinName()),
                     folder / keptFile, folder / otherFile);
}

void JsonSkinWriter::SaveExternalControls()
{
    for (const auto& [key, control] : mControlSkins)
    {
        const RCPtr<LSkinDescriptor>& skin = control->GetSkinDescriptor();
        if (!skin->mStoredExternally || !HasFileOfItsOwn(*skin) || mSaved.count(key))
            continue;
        if (SaveControlSkinFile(skin, control->GetClassName(), mRootFolder, mSaved) < 0)
            Fail("Failed to save control descriptor to separate file: " + LastSaveError());
        mSaved.insert(key);
    }
}

void JsonSkinWriter::WriteSections(Json& document) const
{
    Section(document, "colorizers", mColorizers,
            [](const StringW&, const LColorizer& colorizer) { return WriteColorizer(colorizer); });
    Section(document, "parts", mParts,
            [](const StringW&, const LVisualPartDescriptor& part) { return WritePart(part); });
    Section(document, "nonClientLists", mNonClientLists,
            [](const StringW&, const LNonClientList& list) { return WriteNonClientList(list); });
    Section(document, "looks", mLooks,
            [](const StringW& name, const LLookDescriptor& look) { return WriteLook(name, *look.mBase); });
    if (!mControlSkins.empty())
    {
        Json controls = Json::array();
        for (const auto& [key, control] : mControlSkins)
            controls.push_back(const_cast<JsonSkinWriter*>(this)->ControlEntry(*control));
        document["controls"] = controls;
    }
}

JsonSkin::Json JsonSkinWriter::ControlEntry(const LControlDescriptor& control)
{
    const LSkinDescriptor& skin = *control.GetSkinDescriptor();
    Json entry = Json::object();
    entry["class"] = ToUtf8(control.GetClassName());
    entry["skin"] = ToUtf8(skin.GetSkinIdentifier()->GetSkinName());
    // Always written, also empty: the readers require it.
    entry["lookList"] = LookList(skin);
    if (skin.GetSubControls() && skin.GetSubControls()->GetCount() > 0)
        entry["subControls"] = SubControls(skin, false);
    return entry;
}

JsonSkin::Json JsonSkinWriter::LookList(const LSkinDescriptor& skin) const
{
    Json list = Json::array();
    const LookDescriptorList* looks = skin.GetLookDescriptors().Get();
    for (uint32_t i = 0; looks && i < looks->GetCount(); ++i)
    {
        const LLookDescriptor* look = looks->GetAt(i)->Get();
        if (!look || !look->mBase)
        {
            list.push_back(nullptr);
            continue;
        }
        // The look RegisterLooks put into the document for the slot.
        const RCPtr<LLookDescriptorBase> drawn = look->GetDrawnBase();
        if (!drawn)
            Fail("look without a client part");
        list.push_back(ToUtf8(drawn->GetName()));
    }
    return list;
}
}
