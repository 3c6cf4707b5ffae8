#pragma once
// The store behind the settings facade: the open documents in opening order, each with its
// path, its section prefix, its tree and whether it changed since it was read or written.
#include "ZIZizuzorir/Application/Settings/IniFileManager.h"
#include "ZIZizuzorir/Application/Settings/XNode.h"

#include <memory>
#include <string>
#include <vector>

namespace VX
{
class CIniFileManagerProxy : public IIniFileManager
{
public:
    CIniFileManagerProxy() = default;
    CIniFileManagerProxy(const CIniFileManagerProxy&) = delete;
    CIniFileManagerProxy& operator=(const CIniFileManagerProxy&) = delete;
    // Closes every document as CloseAll does.
    virtual ~CIniFileManagerProxy();

    int32_t OnCreated(int32_t unused) override;
    int32_t CloseAll() override;
    int32_t OpenFile(const StringW& path, const StringW& section, const StringW& application,
                     IniFileHandle& document) override;
    int32_t SaveFile(IniFileHandle document) override;
    bool HasKey(IniFileHandle document, const StringW& key) override;
    int32_t CloseFile(IniFileHandle document, bool save) override;
    int32_t GetInt(IniFileHandle document, const StringW& key, int32_t defaultValue, int32_t& value) override;
    int32_t SetInt(IniFileHandle document, const StringW& key, int32_t value) override;
    int32_t GetString(IniFileHandle document, const StringW& key, const StringW& defaultValue, StringW& value) override;
    int32_t SetString(IniFileHandle document, const StringW& key, const StringW& value) override;
    int32_t GetChildCount(IniFileHandle document, const StringW& key, int32_t& count) override;
    int32_t GetChildKey(IniFileHandle document, const StringW& key, int32_t index, StringW& childKey) override;
    int32_t GetArrayCount(IniFileHandle document, const StringW& key, int32_t& count) override;
    int32_t SetArrayCount(IniFileHandle document, const StringW& key, int32_t count) override;
    int32_t GetArrayString(IniFileHandle document, const StringW& key, int32_t index, StringW& value) override;
    int32_t SetArrayString(IniFileHandle document, const StringW& key, int32_t index, const StringW& value) override;
    int32_t RemoveArrayItem(IniFileHandle document, const StringW& key, int32_t index) override;

    struct MemberData
    {
        // One open document; its address is the handle callers hold.
        struct IniFileInfo
        {
            std::string path;   // UTF-8, as opened
            std::string prefix; // the section with "." made "_", then "."
            std::unique_ptr<XNode> root;
            bool modified = false;
        };
        std::vector<std::unique_ptr<IniFileInfo>> documents; // in opening order
    };

private:
    using IniFileInfo = MemberData::IniFileInfo;

    IniFileInfo* Lookup(IniFileHandle document) const;
    // The node at the document's prefix and `key`; null when absent (or not made).
    static XNode* Node(IniFileInfo& info, const StringW& key, bool create);
    // The node at `key` for a change: made when missing, the document marked modified. Null
    // when it cannot be made.
    static XNode* ChangedNode(IniFileInfo& info, const StringW& key);
    // The array at `key` when it has an element at the index; null otherwise.
    static XNode* ArrayWithElement(IniFileInfo& info, const StringW& key, int32_t index);
    static int32_t Write(IniFileInfo& info);

    MemberData mData;
};
}
