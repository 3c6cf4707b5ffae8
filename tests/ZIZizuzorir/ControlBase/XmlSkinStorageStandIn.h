#pragma once
// The XML skin storage as the control factory's tests see it: it reads nothing and records each
// call. Left as made it fails every load; a test that wants a load to succeed gives it the
// string tables, skin descriptors and application name to answer with.
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"

#include <string>
#include <vector>

namespace DescriptorTests
{
class XmlSkinStorageStandIn : public VX::XmlSkinStorageBackend
{
public:
    // The calls, one line each: "SetSource <source>", "LoadStringTables <app> <framework>
    // <language>", "LoadSkins <skins>".
    struct Record
    {
        std::vector<std::string> calls;
    };

    explicit XmlSkinStorageStandIn(Record& record) : XmlSkinStorageBackend(VX::StringW()), mRecord(record) {}

    void SetSource(const VX::StringW& source) override { Note("SetSource " + Narrow(source)); }
    HRESULT LoadStringTables(const VX::StringW& applicationStrings, const VX::StringW& frameworkStrings,
                             int32_t languageId) override
    {
        Note("LoadStringTables " + Narrow(applicationStrings) + " " + Narrow(frameworkStrings) + " " +
             std::to_string(languageId));
        return stringTablesResult;
    }
    const VX::SkinStringTables& GetStringTables() const override { return tables; }
    HRESULT LoadSkins(const VX::StringW& skins) override
    {
        Note("LoadSkins " + Narrow(skins));
        return skinsResult;
    }
    const VX::RCPtrArray<VX::LControlDescriptor>& GetControlDescriptors() const override { return skinDescriptors; }
    VX::StringW GetApplicationName() const override { return applicationName; }
    VX::StringArrayT GetImageFileNames() const override { return {}; }
    VX::StringW GetImagePath(const VX::StringW&) const override { return {}; }

    HRESULT stringTablesResult = E_FAIL;
    HRESULT skinsResult = E_FAIL;
    VX::SkinStringTables tables;
    VX::RCPtrArray<VX::LControlDescriptor> skinDescriptors;
    VX::StringW applicationName;

private:
    static std::string Narrow(const VX::StringW& text) { return text.ToNarrow().GetString(); }
    void Note(const std::string& call) { mRecord.calls.push_back(call); }

    Record& mRecord;
};
}
