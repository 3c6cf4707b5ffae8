#pragma once
// JsonSkinStore: the JSON storage behind the control factory's skin storage. It loads the
// application description through the JSON skin reader from its root folder, which the factory
// sets before every load: the skin source folder, or "::" for the program's resources; it saves
// it through the JSON skin writer. It is the skin storage the skin model's registries ask for
// names they do not hold: the shared parts, non-client lists and looks of the skin source
// tree, one per file, read when first asked for and kept. GUI thread only.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinStorage.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <map>

#include <string>
#include <vector>

namespace VX
{
class JsonSkinStore : public ISkinStorage
{
public:
    // The name under which the application description is stored.
    static const StringW& ApplicationDescriptionName();

    // Replaces the root folder; nothing else changes.
    void SetRootFolder(const StringW& folder) { mRootFolder = folder; }
    const StringW& GetRootFolder() const { return mRootFolder; }

    // The description `name` ("Application.dsc") from the root folder (or its "AppSkins"
    // folder), or from the resource "APPLICATION_DSC" of type "VXJSON" under "::": 0 and `out`
    // set; E_FAIL, `out` untouched, when none can be read, with the reason in `error` when
    // given. The skin files it passed over: JsonSkinReader::LoadApplicationDescriptor.
    HRESULT LoadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const StringW& name,
                                      std::string* error = nullptr, std::vector<std::string>* passedOver = nullptr,
                                      std::vector<std::string>* skinsLeftOut = nullptr) const;

    // The skin editor's own skin from its file below the root ("Framework.Skinning.appskin"), for
    // a description that does not hold it: 0 and `out` set; E_FAIL without such a file, and also
    // when the file is there but does not read, the reason then in `unread`.
    HRESULT LoadEditorSkin(RCPtr<LAppSkin>& out, std::string& unread) const;

    // Writes the description `name` with its skin files into the root folder (JsonSkinWriter),
    // and the string-id header with them: 0, or 1 when the header was up to date already (it is
    // then left untouched); E_FAIL, with the reason logged and, when given, in `failure`. Every
    // check, the header's included, comes before any file is written: a save that fails changes
    // no file unless a rename over a file failed. The files `alongside` (text by path) are
    // written with them, in the same commit.
    HRESULT SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor, const StringW& name,
                                      std::string* failure = nullptr,
                                      const std::map<std::string, std::string>* alongside = nullptr);

    // "StringTables.h" in the generated-code folder of the skin source root: a constant
    // `SID_<id>` for every string id of the application, valued the id. 0 when written, 1
    // when it held that text already (it is then left untouched); E_FAIL, nothing written,
    // when two ids give one identifier. Raises when the folder or file cannot be written.
    static HRESULT WriteStringTablesHeader(const RCPtr<LApplicationDescriptor>& application);
    // The header's text; E_FAIL when two ids give one identifier.
    static HRESULT MakeStringTablesHeader(const LApplicationDescriptor& application, std::string& text);
    // Which two string ids of the application make one identifier.
    static std::string DescribeStringIdTwins(const LApplicationDescriptor& application);
    // The identifier of an id: every character outside A-Z, a-z, 0-9 and "_" becomes "_".
    static std::string MakeStringIdName(const std::string& id);
    // The text inside a C string literal, which nothing of it can end or change: a quote or a
    // backslash escaped, every control character as three octal digits, "?" escaped.
    static std::string EscapeStringLiteral(const std::string& text);

    // The ".png" images of the skin source root's "Images" and "SharedComponents/Images"
    // folders, with extension, each once, ascending by code units.
    static StringArrayT GetImageFileNames();
    // The names (without extension) of the shared ".lkd", ".ncl" and ".vpt" files, in the
    // order the folder lists them. Regular files only, symbolic links skipped.
    static StringArrayT ListLookNames();
    static StringArrayT ListNonClientListNames();
    static StringArrayT ListVisualPartNames();
    // The folders the listings above found but could not list, whole or in part (a loop of
    // links, no right to read it, a file in its place), each "<folder>: <why>" once, in the
    // order met; their names are left out of the lists. A tool that must say what it left
    // out reads them. GUI thread.
    static const std::vector<std::string>& GetUnlistedFolders();

    // The shared resource of the name, from its file in the shared folder of its kind, built
    // and registered on first use and kept (also when it cannot be built, for example a look
    // whose non-client list does not exist); null without such a file, or when the file does
    // not read (it is read again next time). Image and mask files lie in the root folder's
    // "Images" folder.
    RCPtr<LVisualPartDescriptor> LoadVisualPartDescriptor(const StringW& name);
    RCPtr<LNonClientList> LoadNonClientList(const StringW& name);
    RCPtr<LLookDescriptor> LoadLookDescriptor(const StringW& name);

    // The registries' questions.
    RCPtr<LVisualPartDescriptor> GetVisualPartDescriptor(const StringW& name) override
    {
        return LoadVisualPartDescriptor(name);
    }
    RCPtr<LNonClientList> GetNonClientList(const StringW& name) override { return LoadNonClientList(name); }
    RCPtr<LLookDescriptorBase> GetLookDescriptor(const StringW& name) override;
    void GetVisualPartNames(StringArrayT& names) override;
    void GetNonClientListNames(StringArrayT& names) override;
    void GetLookNames(StringArrayT& names) override;

    // The whole file (SkinFiles::ReadDocument); raises the runtime error "failed to read file: "
    // and the cause when it is no regular file of a skin's size or cannot be read completely.
    static std::vector<uint8_t> ReadFile(const StringW& path);

private:
    StringW mRootFolder;
    std::map<StringW, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<StringW, RCPtr<LNonClientList>> mNonClientLists;
    std::map<StringW, RCPtr<LLookDescriptor>> mLooks;
};

// The path of a skin image in the skin source root's "Images" folder, else in its shared
// images folder; empty when in neither, or when the name is not one file name.
StringW GetSkinImagePath(const StringW& imageName);
}
