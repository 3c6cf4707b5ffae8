#pragma once
// JsonSkinStore: the JSON storage behind the control factory's skin storage. It loads the
// application description through the JSON skin reader from its root folder, which the factory
// sets before every load: the skin source folder, or "::" for the program's resources. GUI
// thread only.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <string>
#include <vector>

namespace VX
{
class JsonSkinStore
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
    // given.
    HRESULT LoadApplicationDescriptor(RCPtr<LApplicationDescriptor>& out, const StringW& name,
                                      std::string* error = nullptr) const;

    // Writes the description `name` with its skin files into the root folder (JsonSkinWriter),
    // then the string-id header: 0, or 1 when the header was up to date already; E_FAIL, with
    // the failing step logged.
    HRESULT SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor, const StringW& name);

    // "StringTables.h" in the generated-code folder of the skin source root: a constant
    // `SID_<id>` for every string id of the application, valued the id. 0 when written, 1
    // when it held that text already (it is then left untouched); E_FAIL, nothing written,
    // when two ids give one identifier. Raises when the folder or file cannot be written.
    static HRESULT WriteStringTablesHeader(const RCPtr<LApplicationDescriptor>& application);
    // The header's text; E_FAIL when two ids give one identifier.
    static HRESULT MakeStringTablesHeader(const LApplicationDescriptor& application, std::string& text);
    // The identifier of an id: every character outside A-Z, a-z, 0-9 and "_" becomes "_".
    static std::string MakeStringIdName(const std::string& id);

    // The ".png" images of the skin source root's "Images" and "SharedComponents/Images"
    // folders, with extension, each once, ascending by code units.
    static StringArrayT GetImageFileNames();
    // The names (without extension) of the shared ".lkd", ".ncl" and ".vpt" files, in the
    // order the folder lists them. Regular files only, symbolic links skipped.
    static StringArrayT GetLookNames();
    static StringArrayT GetNonClientListNames();
    static StringArrayT GetVisualPartNames();

    // The whole file; raises the runtime error "failed to read file" when it cannot be opened
    // or read completely.
    static std::vector<uint8_t> ReadFile(const StringW& path);

private:
    StringW mRootFolder;
};

// The path of a skin image in the skin source root's "Images" folder, else in its shared
// images folder; empty when in neither, or when the name is not one file name.
StringW GetSkinImagePath(const StringW& imageName);
}
