#pragma once
// What the skin registries (visual parts, non-client lists, looks) ask of the skin storage
// about names they do not hold: the stored object of a name, which the storage registers as it
// reads it, and the names it could give. Until a skin storage is installed, one that knows no
// names answers. GUI thread only.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LVisualPartDescriptor;
class LNonClientList;
class LLookDescriptorBase;

class ISkinStorage
{
public:
    virtual ~ISkinStorage() = default;
    // The stored object of the name, registered; null when the storage has none.
    virtual RCPtr<LVisualPartDescriptor> GetVisualPartDescriptor(const StringW& name) = 0;
    virtual RCPtr<LNonClientList> GetNonClientList(const StringW& name) = 0;
    virtual RCPtr<LLookDescriptorBase> GetLookDescriptor(const StringW& name) = 0;
    // Appends the names the storage holds.
    virtual void GetVisualPartNames(StringArrayT& names) = 0;
    virtual void GetNonClientListNames(StringArrayT& names) = 0;
    virtual void GetLookNames(StringArrayT& names) = 0;
};

// The storage the registries ask.
ISkinStorage& GetSkinStorage();
// Installs a storage, which the caller keeps alive while it is installed; null puts back the
// one that knows no names.
void SetSkinStorage(ISkinStorage* storage);
}
