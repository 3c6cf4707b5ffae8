#pragma once
// The application's settings manager: a counted object over the document store, to which every
// operation goes unchanged. Destroying it closes the documents, writing the changed ones.
#include "ZIZizuzorir/Application/IniFileManager.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include <memory>

namespace VX
{
class CIniFileManagerProxy;

class LIniFileManager : public IIniFileManager, public LRefCountedObject
{
public:
    LIniFileManager();
    ~LIniFileManager() override;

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

private:
    std::unique_ptr<CIniFileManagerProxy> mBackend;
};
}
