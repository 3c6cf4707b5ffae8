/*
 * Holds the one installed skin storage behind a plain pointer that starts at, and falls back to, a
 * built-in storage answering null and adding no names, so GetSkinStorage can dereference it
 * without a test.
 */
#include "ZIZizuzorir/ControlBase/SkinStorage.h"

#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"

namespace VX
{
namespace
{
class LNoSkinStorage : public ISkinStorage
{
public:
    RCPtr<LVisualPartDescriptor> GetVisualPartDescriptor(const StringW&) override { return nullptr; }
    RCPtr<LNonClientList> GetNonClientList(const StringW&) override { return nullptr; }
    RCPtr<LLookDescriptorBase> GetLookDescriptor(const StringW&) override { return nullptr; }
    void GetVisualPartNames(StringArrayT&) override {}
    void GetNonClientListNames(StringArrayT&) override {}
    void GetLookNames(StringArrayT&) override {}
};

LNoSkinStorage gNoSkinStorage;
// Not owned: replacing a storage here does not delete the earlier one.
ISkinStorage* gSkinStorage = &gNoSkinStorage;
}

ISkinStorage& GetSkinStorage()
{
    return *gSkinStorage;
}

void SetSkinStorage(ISkinStorage* storage)
{
    gSkinStorage = storage ? storage : &gNoSkinStorage;
}
}
