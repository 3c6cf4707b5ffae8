#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"

#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinFolderCommit.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <filesystem>
#include <stdexcept>

namespace VX
{
const StringW& JsonSkinStore::ApplicationDescriptionName()
{
    static const StringW name(u"Application.dsc");
    return name;
}

HRESULT JsonSkinStore::LoadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const StringW& name,
                                                 std::string* error, std::vector<std::string>* passedOver,
                                                 std::vector<std::string>* skinsLeftOut) const
{
    // A save killed in its commit left the folder part old and part new: it is put right first
    // (when no other program is writing into the folder now), so that this load reads one whole.
    // When it cannot be, the load reads on, and says that what it read may be part old and part new.
    std::string left;
    if (!mRootFolder.IsEmpty() && mRootFolder != StringW(u"::"))
        if (left = RecoverSkinFolder(JsonSkin::ToUtf8(mRootFolder)); !left.empty())
            DebugOutput::Stream() << "skin: " << JsonSkin::ToUtf8(mRootFolder)
                                  << " holds a commit cut short that cannot be put right: " << left << std::endl;
    const HRESULT result =
        JsonSkinReader::LoadApplicationDescriptor(out, mRootFolder, name, error, passedOver, skinsLeftOut);
    if (!left.empty() && passedOver)
        passedOver->push_back(
            std::string(SkinCommitRecord::kFileName) +
            ": a commit cut short cannot be put right, the files read may be part old and part new (" + left + ")");
    return result;
}

HRESULT JsonSkinStore::LoadEditorSkin(RCPtr<LAppSkin>& out, std::string& unread) const
{
    JsonSkinReader::FileCache cache;
    std::string error;
    const HRESULT result = JsonSkinReader::LoadAppSkinFile(
        out, mRootFolder, StringW(AppSkinName::kEditorSkinName) + StringW(u".appskin"), cache, &error);
    if (result < 0 && error != JsonSkinReader::kAppSkinFileNotFound)
        unread = error;
    return result;
}

HRESULT JsonSkinStore::SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor, const StringW& name,
                                                 std::string* failure,
                                                 const std::map<std::string, std::string>* alongside)
{
    // The header is made before any file is written and written with the skin files, so that a
    // save that cannot write it changes no file either.
    std::string reason;
    JsonSkinWriter::RenderedFiles header = alongside ? *alongside : JsonSkinWriter::RenderedFiles();
    bool headerUnchanged = false;
    if (descriptor)
    {
        std::string text;
        if (MakeStringTablesHeader(*descriptor, text) < 0)
        {
            reason = "StringTables.h: " + DescribeStringIdTwins(*descriptor);
            DebugOutput::Stream() << "skin: saving failed: " << reason << std::endl;
            if (failure)
                *failure = reason;
            return E_FAIL;
        }
        const std::string path =
            (std::filesystem::path(JsonSkin::ToUtf8(SkinUtils::GetGeneratedCodeFolder())) / "StringTables.h").string();
        // A header that holds the text already is left alone, its time too, sparing what is built
        // from it.
        headerUnchanged = JsonSkinWriter::HoldsText(path, text);
        if (!headerUnchanged)
            header[path] = text;
    }
    HRESULT result = JsonSkinWriter::SaveApplicationFiles(descriptor, mRootFolder, name, true, &reason, &header);
    if (result < 0)
    {
        if (failure)
            *failure = reason;
        return result;
    }
    return headerUnchanged ? 1 : 0;
}

std::string JsonSkinStore::DescribeStringIdTwins(const LApplicationDescriptor& application)
{
    std::map<std::string, std::string> idOfName;
    for (const StringW& id : application.GetAllStringIDs())
    {
        const std::string text = JsonSkin::ToUtf8(id);
        auto [named, added] = idOfName.emplace(MakeStringIdName(text), text);
        if (!added)
            return "the string ids \"" + named->second + "\" and \"" + text + "\" both make the identifier SID_" +
                   named->first;
    }
    return "two string ids make one identifier";
}

std::vector<uint8_t> JsonSkinStore::ReadFile(const StringW& path)
{
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!SkinFiles::ReadDocument(path, u"VXJSON", bytes, reason))
        throw std::runtime_error("failed to read file: " + reason);
    return bytes;
}
}
