#pragma once
// JsonSkinStore: the JSON storage behind the control factory's skin storage. It loads the
// application description through the JSON skin reader from its root folder, which the factory
// sets before every load: the skin source folder, or "::" for the program's resources. GUI
// thread only.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"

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

    // Writes the description `name` and the string-id header into the root folder: 0 (1
    // when the header was already up to date); E_FAIL, with the failing step logged.
    HRESULT SaveApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor, const StringW& name);

    // The whole file; raises the runtime error "failed to read file" when it cannot be opened
    // or read completely.
    static std::vector<uint8_t> ReadFile(const StringW& path);

private:
    StringW mRootFolder;
};
}
