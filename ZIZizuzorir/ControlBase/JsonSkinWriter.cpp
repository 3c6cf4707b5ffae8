// The JSON skin writer's documents and files: the application description, application skin
// files and control skin files, each with the resources its content uses.
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <filesystem>
#include <fstream>

namespace VX
{
using namespace JsonSkin;
namespace fs = std::filesystem;

namespace
{
const char16_t kEditorSkinName[] = u"Framework.Skinning";
constexpr int32_t kSharedSkinsFolder = 1;

JsonSkinWriter::WriteHook& Hook()
{
    static JsonSkinWriter::WriteHook hook;
    return hook;
}

// While set, the documents a save would write go here by path instead, and no folder is made.
JsonSkinWriter::RenderedFiles*& Rendering()
{
    static JsonSkinWriter::RenderedFiles* rendering = nullptr;
    return rendering;
}

// The reason of the last failed save of a file, for the save that contains it.
std::string& LastSaveError()
{
    static std::string error;
    return error;
}

void RecordFailure(const char* what, const std::exception& error)
{
    LastSaveError() = ErrorText(error);
    if (!Rendering())
        DebugOutput::Stream() << "skin: saving " << what << " failed: " << LastSaveError() << std::endl;
}

void MakeFolders(const fs::path& folder)
{
    if (!Rendering())
        fs::create_directories(folder);
}

fs::path Path(const StringW& text)
{
    return fs::path(ToUtf8(text));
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
// it; else the folder below the root, made when missing.
fs::path Destination(const StringW& rootFolder, const char* folder, const StringW& name,
                     StringW (*resolve)(const StringW&, const StringW&))
{
    const fs::path fileName = FileName(name, u"");
    const StringW found = resolve(rootFolder, name);
    if (!found.IsEmpty() && !found.StartsWith(StringW(u"::")))
        return Path(found);
    const fs::path target = Path(rootFolder) / folder;
    MakeFolders(target);
    return target / fileName;
}

// The file name of a control skin: the file it was read from when that is a file of the skin
// (its name or the name with suffixes, in any case), else "<skin>.skn".
fs::path ControlSkinFileName(const LSkinDescriptor& skin)
{
    const StringW& skinName = skin.GetSkinIdentifier()->GetSkinName();
    StringW readName;
    StringArrayT suffixes;
    if (!skin.mFileName.IsEmpty() && SkinUtils::IsSingleFileName(skin.mFileName) &&
        JsonSkinWriter::MakeSafeFileName(skin.mFileName) == skin.mFileName &&
        SkinUtils::ParseSkinFileName(skin.mFileName, readName, suffixes) == 0 && readName.Compare(skinName, false) == 0)
        return Path(skin.mFileName);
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
    if (RenderedFiles* rendering = Rendering())
    {
        (*rendering)[path] = text;
        return;
    }
    const std::string temporary = path + ".saving";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    bool written = file && file.write(text.data(), static_cast<std::streamsize>(text.size())) && file.flush();
    file.close();
    written = written && !file.fail() && (!Hook() || Hook()(path));
    std::error_code error;
    if (written)
        fs::rename(temporary, path, error);
    if (!written || error)
    {
        fs::remove(temporary, error);
        throw std::runtime_error("failed to write file");
    }
}

HRESULT JsonSkinWriter::WriteTextFileIfChanged(const std::string& path, const std::string& text)
{
    // Only a file of the same length is read, so a large file in the way costs nothing.
    std::error_code error;
    if (fs::is_regular_file(path, error) && fs::file_size(path, error) == text.size() && !error)
    {
        std::ifstream current(path, std::ios::binary);
        std::string old(text.size(), '\0');
        if (current.read(old.data(), static_cast<std::streamsize>(old.size())) && old == text)
            return 1;
    }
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
                                             std::string* failure)
{
    try
    {
        SavedSet saved;
        JsonSkinWriter writer(rootFolder, collectExternal, saved);
        std::string text = Serialise(writer.ApplicationDocument(application.Get()));
        WriteTextFile(Destination(rootFolder, "AppSkins", name, JsonSkinReader::ResolveApplicationPath).string(), text);
        return 0;
    }
    catch (const std::exception& error)
    {
        RecordFailure("the application description", error);
        if (failure)
            *failure = LastSaveError();
        return E_FAIL;
    }
}

HRESULT JsonSkinWriter::SaveApplicationSkinFile(const RCPtr<LAppSkin>& skin, const StringW& rootFolder, int32_t folder,
                                                bool collectExternal, SavedSet& saved)
{
    try
    {
        JsonSkinWriter writer(rootFolder, collectExternal, saved);
        std::string text = Serialise(writer.AppSkinEntry(skin.Get(), true));
        WriteTextFile(Destination(rootFolder, folder == kSharedSkinsFolder ? "SharedComponents/Skins" : "AppSkins",
                                  skin->GetName().mName + StringW(u".appskin"), JsonSkinReader::ResolveAppSkinPath)
                          .string(),
                      text);
        return 0;
    }
    catch (const std::exception& error)
    {
        RecordFailure("an application skin", error);
        return E_FAIL;
    }
}

HRESULT JsonSkinWriter::SaveControlSkinFile(const RCPtr<LSkinDescriptor>& skin, const StringW& className,
                                            const StringW& rootFolder, SavedSet& saved)
{
    try
    {
        JsonSkinWriter writer(rootFolder, false, saved);
        std::string text = Serialise(writer.SkinDocument(skin.Get()));
        fs::path folder = Path(rootFolder) / "AppSkins" / FileName(className, u"");
        MakeFolders(folder);
        WriteTextFile((folder / ControlSkinFileName(*skin)).string(), text);
        return 0;
    }
    catch (const std::exception& error)
    {
        RecordFailure("a control skin", error);
        return E_FAIL;
    }
}

JsonSkin::Json JsonSkinWriter::ApplicationDocument(const LApplicationDescriptor* application)
{
    if (!application)
        Fail("application descritor is nullptr");
    ClearRegistries();
    Json skins = Json::array();
    RCPtr<LAppSkin> editorSkin;
    const RCPtrArray<LAppSkin>& appSkins = application->GetSkins();
    for (uint32_t i = 0; i < appSkins.GetCount(); ++i)
    {
        const RCPtr<LAppSkin>& skin = *appSkins.GetAt(i);
        if (skin && skin->GetName().mName == kEditorSkinName)
            editorSkin = skin;
        else
            skins.push_back(AppSkinEntry(skin.Get(), false));
    }
    // Written only once every other skin is known to be writable: a description that cannot be
    // saved leaves no file behind.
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
    if (!skin || (skin->mStoredExternally && !mCollectExternal))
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
        return;
    mCollecting.insert(key);
    const ControlDescriptorList* list = skin->GetSubControls().Get();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        if (const LControlDescriptor* child = list->GetAt(i)->Get())
            CollectControl(*child);
    mCollecting.erase(key);
}

void JsonSkinWriter::SaveExternalControls()
{
    for (const auto& [key, control] : mControlSkins)
    {
        const RCPtr<LSkinDescriptor>& skin = control->GetSkinDescriptor();
        if (!skin->mStoredExternally || mSaved.count(key))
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

HRESULT JsonSkinWriter::RenderApplicationFiles(const RCPtr<LApplicationDescriptor>& application,
                                               const StringW& rootFolder, const StringW& name, RenderedFiles& files)
{
    files.clear();
    struct Scope
    {
        explicit Scope(RenderedFiles& files) : previous(Rendering()) { Rendering() = &files; }
        ~Scope() { Rendering() = previous; }
        RenderedFiles* previous;
    } scope(files);
    std::string failure;
    const HRESULT result = SaveApplicationFiles(application, rootFolder, name, true, &failure);
    if (result < 0)
    {
        files.clear();
        files[std::string()] = failure;
    }
    return result;
}
}
