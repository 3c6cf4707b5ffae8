// The JSON skin writer's documents and files: the application description, application skin
// files and control skin files, each with the resources its content uses.
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/JsonSkinOutput.h"
#include "ZIZizuzorir/ControlBase/SkinFolderCommit.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"
#include "ZIZizuzorir/Utilities/Storage/StagedTextFile.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
    // The bytes of the skin files rendered, which one load reads together.
    uint64_t skinBytes = 0;
    // The control skin files claimed, as the readers tell them apart (the file name in any
    // letter case), with the key of the control skin each is for; and the other way round.
    std::map<std::string, StringW> ownerOfFile;
    std::map<StringW, std::pair<std::string, fs::path>> fileOfOwner;
    // The control skin files written, each with its skin's name and key, and by control skin
    // key the suffix lists of the application skins saved that use it, for which a load chooses
    // among the files of that control skin.
    struct ControlSkinFile
    {
        fs::path folder;
        fs::path fileName;
        StringW skinName;
        StringW key;
    };
    std::vector<ControlSkinFile> controlSkinFiles;
    std::map<StringW, std::vector<StringArrayT>> suffixListsOfUser;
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
// the same text. The skin files of a save are read by one load, which bounds them together.
void Render(const fs::path& path, std::string text, bool skinFile = false)
{
    PendingSave& save = *Pending();
    auto [found, added] = save.indexOfPath.emplace(path.string(), save.files.size());
    if (!added)
    {
        if (save.files[found->second].second != text)
            Fail("two documents would be written to " + path.string());
        return;
    }
    if (skinFile && text.size() > SkinLimits::kMaxLoadBytes - save.skinBytes)
        Fail("the skin files of the save would be larger than " + std::to_string(SkinLimits::kMaxLoadBytes) +
             " bytes together, which a load refuses");
    if (skinFile)
        save.skinBytes += text.size();
    save.files.emplace_back(path.string(), std::move(text));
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
void ClaimControlSkinFile(const fs::path& folder, const fs::path& fileName, const StringW& key, const StringW& skinName)
{
    PendingSave& save = *Pending();
    save.controlSkinFiles.push_back({folder, fileName, skinName, key});
    const std::string file = ControlSkinFileKey(folder, fileName);
    auto [owner, newFile] = save.ownerOfFile.emplace(file, key);
    if (!newFile && owner->second != key)
        Fail("control skins " + ToUtf8(owner->second) + " and " + ToUtf8(key) + " would both be written to " +
             (folder / fileName).string());
    auto [claimed, newOwner] = save.fileOfOwner.emplace(key, std::make_pair(file, folder / fileName));
    if (!newOwner && claimed->second.first != file)
        FailTwoFiles(key, claimed->second.second, folder / fileName);
}

// The path absolute and normal: the root may be given relative, with a trailing "/" or ".", and
// a file's path built from its absolute form.
fs::path Normal(const fs::path& given)
{
    std::error_code error;
    fs::path absolute = fs::absolute(given, error).lexically_normal();
    return error ? given : absolute.has_filename() ? absolute : absolute.parent_path();
}

// The file's path below the folder saved into; empty outside it.
fs::path RelativeToRoot(const PendingSave& save, const std::string& path)
{
    const fs::path below = Normal(path).lexically_relative(Normal(save.root));
    return !below.empty() && *below.begin() != ".." ? below : fs::path();
}

// The path below the folder saved into, as failures name a file; the whole path outside it.
std::string BelowRoot(const PendingSave& save, const std::string& path)
{
    const fs::path below = RelativeToRoot(save, path);
    return below.empty() ? path : below.string();
}

// Refuses a link among the folders between the folder saved into and the file: whoever can write
// the skin folder could plant one and have the save write wherever it points. The folder's own
// path, above it, is the user's choice and may hold links; a link in the file's own place is
// replaced by the rename, which never follows it. A folder not there yet ends the walk: the save
// makes it.
void RefuseLinkedFolders(const PendingSave& save, const std::string& path)
{
    const fs::path below = RelativeToRoot(save, path);
    fs::path folder = Normal(save.root);
    fs::path walked;
    for (auto part = below.begin(); part != below.end() && std::next(part) != below.end(); ++part)
    {
        folder /= *part;
        walked /= *part;
        struct stat status = {};
        if (lstat(folder.c_str(), &status) != 0)
            return;
        if (S_ISLNK(status.st_mode))
            Fail(walked.string() + " is a link; nothing is written through a link below the skin folder");
    }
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
        // The file system's own message names the paths in full: its cause alone is told.
        const auto* system = dynamic_cast<const fs::filesystem_error*>(&error);
        throw std::runtime_error(BelowRoot(save, path) + ": " + (system ? system->code().message() : ErrorText(error)));
    }
}

// The file's new bytes staged beside it. A file there that this process may not write (the
// author made it read-only) is refused, though the rename would replace it all the same; the new
// file takes the permissions of the one it replaces, so that a private file stays private. A link
// there is replaced itself: what it points to is neither judged nor changed.
StagedTextFile StageFile(const std::string& path, const std::string& text)
{
    struct stat existing = {};
    const bool replaces = lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replaces && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        Fail("the file is read-only");
    return StagedTextFile(path, text, replaces ? std::optional<mode_t>(existing.st_mode & 0777) : std::nullopt);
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

// The skin files a load would read in place of the control skin file, or might as well as it:
// other files of its skin in its class's folders (its own, then the shared skins' one) that
// score as high for the suffixes of a skin saved with it. A file of the save is none of them.
std::vector<fs::path> ShadowingFiles(const PendingSave& save, const PendingSave::ControlSkinFile& file)
{
    StringArrayT writtenSuffixes;
    std::vector<fs::path> found;
    if (!SkinUtils::IsFileOfSkin(StringW(file.fileName.string().c_str()), file.skinName, writtenSuffixes))
        return found;
    const fs::path shared = save.root / "SharedComponents/Skins" / file.folder.filename();
    for (const fs::path& folder : {file.folder, shared})
    {
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        {
            const fs::path& path = entry->path();
            StringArrayT suffixes;
            // As a load takes a file for the skin's ("Knob---Large.skn" is one of "Knob-").
            if (save.indexOfPath.count(path.string()) ||
                !SkinUtils::IsFileOfSkin(StringW(path.filename().string().c_str()), file.skinName, suffixes))
                continue;
            const auto users = save.suffixListsOfUser.find(file.key);
            if (users == save.suffixListsOfUser.end())
                continue;
            for (const StringArrayT& list : users->second)
            {
                const SkinUtils::SkinSuffixes ready(list);
                const int64_t written = ready.Score(writtenSuffixes);
                const int64_t other = ready.Score(suffixes);
                // Of equal scores the file listed first wins, in the folder's own order.
                if (written >= 0 && (other > written || (other == written && folder == file.folder)))
                {
                    found.push_back(path);
                    break;
                }
            }
        }
        // A folder the load cannot list it does not read from either; one that is not there holds
        // nothing.
    }
    return found;
}

// Notes the application skin's suffixes for each control skin it uses, at any depth.
void NoteSuffixesOfUses(const LAppSkin& skin)
{
    std::set<StringW> seen;
    std::vector<const LControlDescriptor*> pending;
    const RCPtrArray<LControlDescriptor>& controls = skin.GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
        pending.push_back(controls.GetAt(i)->Get());
    while (!pending.empty())
    {
        const LControlDescriptor* control = pending.back();
        pending.pop_back();
        const LSkinDescriptor* controlSkin = control ? control->GetSkinDescriptor().Get() : nullptr;
        if (!controlSkin)
            continue;
        const StringW key = JsonSkinRegistries::ControlSkinKey(control->GetClassName(),
                                                               controlSkin->GetSkinIdentifier()->GetSkinName());
        if (!seen.insert(key).second)
            continue;
        Pending()->suffixListsOfUser[key].push_back(skin.GetName().mSuffixes);
        const ControlDescriptorList* list = controlSkin->GetSubControls().Get();
        for (uint32_t i = 0; list && i < list->GetCount(); ++i)
            pending.push_back(list->GetAt(i)->Get());
    }
}

// The check of the commits of this thread (CommitCheck), when one lives.
const std::function<std::string()>*& TheCommitCheck()
{
    static const std::function<std::string()>* check = nullptr;
    return check;
}

// Writes the files of the save in one commit (SkinFolderCommit), the folder locked: each file
// into a temporary file first, then all renamed over their files, the description last, as
// rendered. Whatever fails (a folder or a file that cannot be made or written, a folder in a
// file's place, which no rename replaces, a link on the way to a file, a rename) puts the folder
// back as it was: the new files, the temporary files and the folders made for them are removed,
// and the files replaced are back in their places. The message says so when that fails too.
void CommitFiles(const PendingSave& save, const fs::path& root, const std::function<void()>& refuseLinks)
{
    SkinFolderCommit commit(root);
    if (const std::function<std::string()>* check = TheCommitCheck())
        if (const std::string refusal = (*check)(); !refusal.empty())
            Fail(refusal);
    try
    {
        for (const auto& [path, text] : save.files)
            ForFile(save, path, [&path = path, &commit] {
                if (fs::is_directory(fs::symlink_status(path)))
                    Fail("a folder is in the file's place");
                commit.Write(path);
            });
        // A file a load would read in place of one the save writes goes with the save, when it is
        // in the folder the save writes; elsewhere the save leaves it and is refused.
        std::set<fs::path> shadows;
        for (const PendingSave::ControlSkinFile& file : save.controlSkinFiles)
            for (const fs::path& shadow : ShadowingFiles(save, file))
                ForFile(save, shadow.string(), [&] {
                    if (!shadows.insert(shadow).second)
                        return;
                    if (shadow.parent_path() != file.folder || fs::is_directory(fs::symlink_status(shadow)))
                        Fail("a load would read it in place of " +
                             BelowRoot(save, (file.folder / file.fileName).string()) +
                             ", which the save writes; remove it first");
                    commit.Remove(shadow);
                });
        commit.Begin();
        std::vector<StagedTextFile> staged;
        staged.reserve(save.files.size());
        for (const auto& [path, text] : save.files)
            ForFile(save, path, [&, &path = path, &text = text] {
                fs::create_directories(fs::path(path).parent_path());
                staged.push_back(StageFile(path, text));
                if (Hook() && !Hook()(path))
                    throw std::runtime_error("failed to write file");
            });
        refuseLinks();
        commit.Apply(staged);
    }
    catch (const std::exception& error)
    {
        const std::string left = commit.RollBack();
        if (left.empty())
            throw;
        throw std::runtime_error(ErrorText(error) + "; the files it replaced could not all be put back (" + left +
                                 "): the next load or save of the folder puts them back");
    }
}

// Writes the files of the save (CommitFiles) into its folder, made when missing. Every way to a
// file is judged before anything is made or written, and again just before the renames. A
// failure leaves no folder of the save's making.
void WriteFiles(const PendingSave& save)
{
    const auto refuseLinks = [&save] {
        for (const auto& [path, text] : save.files)
            RefuseLinkedFolders(save, path);
    };
    refuseLinks();
    const fs::path root = Normal(save.root);
    std::vector<fs::path> made;
    try
    {
        ForFile(save, root.string(), [&] { MakeFolder(root, made); });
        CommitFiles(save, root, refuseLinks);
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

// The document written by `write` as the file of the save: its text bounded as its readers
// bound a file, so that a save never writes, nor holds, more than they would read.
template <class Write>
void RenderDocument(const fs::path& path, const Write& write)
{
    Output out(SkinLimits::kMaxFileBytes, BelowRoot(*Pending(), path.string()));
    write(out);
    Render(path, out.Take(), true);
}

// The section of a document, only when it has entries.
template <class T, class Write>
void Section(Output& out, const char* key, const std::map<StringW, RCPtr<T>>& entries, Write write)
{
    if (entries.empty())
        return;
    out.Key(key).BeginArray();
    for (const auto& [name, entry] : entries)
        write(name, *entry);
    out.End();
}
}

JsonSkinWriter::CommitCheck::CommitCheck(std::function<std::string()> check)
    : mCheck(std::move(check)), mOuter(TheCommitCheck())
{
    TheCommitCheck() = &mCheck;
}

JsonSkinWriter::CommitCheck::~CommitCheck()
{
    TheCommitCheck() = mOuter;
}

void JsonSkinWriter::SetWriteHook(WriteHook hook)
{
    Hook() = std::move(hook);
}

void JsonSkinWriter::WriteTextFile(const std::string& path, const std::string& text)
{
    StagedTextFile file = StageFile(path, text);
    if (Hook() && !Hook()(path))
        throw std::runtime_error("failed to write file");
    file.Commit();
}

bool JsonSkinWriter::HoldsText(const std::string& path, const std::string& text)
{
    // Only a regular file of the same length is read, so a large file or a FIFO in the way
    // costs nothing.
    std::vector<uint8_t> bytes;
    std::string reason;
    const auto sameLength = [&text](uint64_t size, std::string&) { return size == text.size(); };
    return ReadRegularFile(JsonSkin::ToWide(path), sameLength, bytes, reason) &&
           std::equal(bytes.begin(), bytes.end(), text.begin(), text.end());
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
        RenderDocument(Destination(rootFolder, "AppSkins", name, JsonSkinReader::ResolveApplicationPath),
                       [&](Output& out) { writer.ApplicationDocument(out, application.Get()); });
    });
}

HRESULT JsonSkinWriter::SaveApplicationSkinFile(const RCPtr<LAppSkin>& skin, const StringW& rootFolder, int32_t folder,
                                                bool collectExternal, SavedSet& saved)
{
    return RunSave("an application skin", rootFolder, nullptr, nullptr, [&] {
        if (!skin)
            Fail("application skin is nullptr");
        JsonSkinWriter writer(rootFolder, collectExternal, saved);
        // The editor's own skin keeps the name the readers look for, whatever its letter case.
        const StringW skinName =
            skin->GetName().IsEditorSkin() ? StringW(AppSkinName::kEditorSkinName) : skin->GetName().mName;
        RenderDocument(Destination(rootFolder, folder == kSharedSkinsFolder ? "SharedComponents/Skins" : "AppSkins",
                                   skinName + StringW(u".appskin"), JsonSkinReader::ResolveAppSkinPath),
                       [&](Output& out) { writer.AppSkinDocument(out, *skin); });
    });
}

HRESULT JsonSkinWriter::SaveControlSkinFile(const RCPtr<LSkinDescriptor>& skin, const StringW& className,
                                            const StringW& rootFolder, SavedSet& saved)
{
    return RunSave("a control skin", rootFolder, nullptr, nullptr, [&] {
        if (!skin)
            Fail("skin descriptor is nullptr");
        JsonSkinWriter writer(rootFolder, false, saved);
        const fs::path folder = Path(rootFolder) / "AppSkins" / FileName(className, u"");
        const fs::path fileName = ControlSkinFileName(*skin);
        const StringW& skinName = skin->GetSkinIdentifier()->GetSkinName();
        ClaimControlSkinFile(folder, fileName, ControlSkinKey(className, skinName), skinName);
        RenderDocument(folder / fileName, [&](Output& out) { writer.SkinDocument(out, *skin); });
    });
}

void JsonSkinWriter::ApplicationDocument(Output& out, const LApplicationDescriptor* application)
{
    if (!application)
        Fail("application descritor is nullptr");
    ClearRegistries();
    // Two skins of one full name would read back as sharing their controls, if at all: the
    // readers refuse them. So are two editor skins, of which the editor would find one.
    const RCPtrArray<LAppSkin>& appSkins = application->GetSkins();
    if (const std::string twins = DescribeFullNameTwins(appSkins); !twins.empty())
        Fail(twins);
    // The skins' control skins are collected first: the sections they fill come before the
    // skins in the document.
    std::vector<const LAppSkin*> skins;
    RCPtr<LAppSkin> editorSkin;
    for (uint32_t i = 0; i < appSkins.GetCount(); ++i)
    {
        const RCPtr<LAppSkin>& skin = *appSkins.GetAt(i);
        if (!skin)
            Fail("application skin is nullptr");
        NoteSuffixesOfUses(*skin);
        // The editor skin is the one the editor finds; one of its name with suffixes is the
        // author's, written with the others.
        if (skin->GetName().IsEditorSkin())
        {
            editorSkin = skin;
            continue;
        }
        skins.push_back(skin.Get());
        CollectSkinControls(*skin);
    }
    if (editorSkin)
    {
        SavedSet own;
        if (SaveApplicationSkinFile(editorSkin, mRootFolder, kSharedSkinsFolder, true, own) < 0)
            Fail("Failed to save application skin: " + LastSaveError());
    }
    SaveExternalControls();
    CollectResources();

    out.BeginObject();
    out.IntMember("version", 1);
    out.Member("name", ToUtf8(application->GetName()));
    out.Key("locales").BeginArray();
    for (uint32_t locale : application->GetLocales())
    {
        // A file of a language id the readers refuse would not load again.
        if (locale > kHighestLocale)
            Fail("locale out of range");
        out.Int(locale);
    }
    out.End();
    WriteSections(out);
    out.Key("skins").BeginArray();
    for (const LAppSkin* skin : skins)
    {
        out.BeginObject();
        out.Member("name", ToUtf8(skin->GetName().mName));
        AppSkinValues(out, *skin, true);
        out.End();
    }
    out.End();
    out.End();
}

void JsonSkinWriter::AppSkinDocument(Output& out, const LAppSkin& skin)
{
    NoteSuffixesOfUses(skin);
    ClearRegistries();
    CollectSkinControls(skin);
    SaveExternalControls();
    CollectResources();
    out.BeginObject();
    out.IntMember("version", 1);
    WriteSections(out);
    // An entry of only a name would stand for the skin's own file: an entry of the description
    // always lists its sub-controls, also none; the skin's own file only when it has some.
    const RCPtrArray<LControlDescriptor>& controls = skin.GetControlDescriptors();
    bool any = false;
    for (uint32_t i = 0; i < controls.GetCount() && !any; ++i)
        any = controls.GetAt(i)->Get() != nullptr;
    AppSkinValues(out, skin, any);
    out.End();
}

void JsonSkinWriter::CollectSkinControls(const LAppSkin& skin)
{
    const RCPtrArray<LControlDescriptor>& controls = skin.GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
        if (const LControlDescriptor* control = controls.GetAt(i)->Get())
            CollectControl(*control);
}

void JsonSkinWriter::AppSkinValues(Output& out, const LAppSkin& skin, bool withSubControls)
{
    const StringArrayT& suffixes = skin.GetName().mSuffixes;
    if (suffixes.GetCount() > 0)
    {
        out.Key("suffixes").BeginArray();
        for (const StringW& suffix : suffixes)
            out.String(ToUtf8(suffix));
        out.End();
    }
    WriteSkinFont(out, "font", skin.GetFont().Get());
    // An empty table is written too: a skin with a table, even an empty one, hands out its
    // controls' tables as well, and one without does not.
    if (skin.GetStringTable())
        WriteStringTable(out.Key("stringTable"), *skin.GetStringTable());
    if (!withSubControls)
        return;
    out.Key("subControls").BeginArray();
    const RCPtrArray<LControlDescriptor>& controls = skin.GetControlDescriptors();
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
        if (const LControlDescriptor* control = controls.GetAt(i)->Get())
            SubControlEntry(out, *control);
    out.End();
}

void JsonSkinWriter::SkinDocument(Output& out, const LSkinDescriptor& skin)
{
    ClearRegistries();
    CollectSubControls(skin);
    RegisterLooks(skin.GetLookDescriptors().Get());
    CollectResources();
    out.BeginObject();
    out.IntMember("version", 1);
    WriteSections(out);
    LookList(out.Key("lookList"), skin);
    SubControls(out.Key("subControls"), skin);
    out.End();
}

void JsonSkinWriter::CollectSubControls(const LSkinDescriptor& skin)
{
    const ControlDescriptorList* list = skin.GetSubControls().Get();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        if (const LControlDescriptor* control = list->GetAt(i)->Get())
            CollectControl(*control);
}

void JsonSkinWriter::SubControls(Output& out, const LSkinDescriptor& skin) const
{
    out.BeginArray();
    const ControlDescriptorList* list = skin.GetSubControls().Get();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        if (const LControlDescriptor* control = list->GetAt(i)->Get())
            SubControlEntry(out, *control);
    out.End();
}

void JsonSkinWriter::SubControlEntry(Output& out, const LControlDescriptor& control)
{
    const LSkinDescriptor* skin = control.GetSkinDescriptor().Get();
    // The readers take no sub-control without the record of its skin (an XML skin may have
    // one): such a description cannot be saved.
    if (!skin)
        Fail("control without a skin");
    out.BeginObject();
    out.Member("name", ToUtf8(control.GetControlName()));
    out.Member("class", ToUtf8(control.GetClassName()));
    out.Member("skin", ToUtf8(skin->GetSkinIdentifier()->GetSkinName()));
    if (skin->mStoredExternally)
        out.Member("storage", "external");
    if (control.mCreateParams && !control.mCreateParams->GetParams().empty())
        WriteCreateParams(out.Key("createParams"), *control.mCreateParams);
    // An empty table reads back as one, as a missing one reads back as none.
    if (control.mStringTable)
        WriteStringTable(out.Key("stringTable"), *control.mStringTable);
    WriteLayout(out.Key("layout"), control.mLayout ? *control.mLayout : LLayoutDescriptor());
    WriteControlFont(out, "font", control.mFont.Get(), control.mFontInheritsFromParent);
    out.End();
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

void JsonSkinWriter::WriteSections(Output& out) const
{
    Section(out, "colorizers", mColorizers,
            [&out](const StringW&, const LColorizer& colorizer) { WriteColorizer(out, colorizer); });
    Section(out, "parts", mParts, [&out](const StringW&, const LVisualPartDescriptor& part) { WritePart(out, part); });
    Section(out, "nonClientLists", mNonClientLists,
            [&out](const StringW&, const LNonClientList& list) { WriteNonClientList(out, list); });
    Section(out, "looks", mLooks,
            [&out](const StringW& name, const LLookDescriptor& look) { WriteLook(out, name, *look.mBase); });
    Section(out, "controls", mControlSkins,
            [&out, this](const StringW&, const LControlDescriptor& control) { ControlEntry(out, control); });
}

void JsonSkinWriter::ControlEntry(Output& out, const LControlDescriptor& control) const
{
    const LSkinDescriptor& skin = *control.GetSkinDescriptor();
    out.BeginObject();
    out.Member("class", ToUtf8(control.GetClassName()));
    out.Member("skin", ToUtf8(skin.GetSkinIdentifier()->GetSkinName()));
    // Always written, also empty: the readers require it.
    LookList(out.Key("lookList"), skin);
    if (skin.GetSubControls() && skin.GetSubControls()->GetCount() > 0)
        SubControls(out.Key("subControls"), skin);
    out.End();
}

void JsonSkinWriter::LookList(Output& out, const LSkinDescriptor& skin) const
{
    out.BeginArray();
    const LookDescriptorList* looks = skin.GetLookDescriptors().Get();
    for (uint32_t i = 0; looks && i < looks->GetCount(); ++i)
    {
        const LLookDescriptor* look = looks->GetAt(i)->Get();
        if (!look || !look->mBase)
        {
            out.Null();
            continue;
        }
        // The look RegisterLooks put into the document for the slot.
        const RCPtr<LLookDescriptorBase> drawn = look->GetDrawnBase();
        if (!drawn)
            Fail("look without a client part");
        out.String(ToUtf8(drawn->GetName()));
    }
    out.End();
}
}
