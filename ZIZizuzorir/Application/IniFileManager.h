#pragma once
// The settings documents ("UserSettings.ini", "AppSettings.ini") as the application frame reads
// them: typed values by key in documents that the application opens once. GUI thread.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// An open document; null stands for none.
using IniFileHandle = void*;

class IIniFileManager
{
public:
    // `value` becomes the integer at `key` in the document, or `defaultValue` when it holds
    // none: 0; -3 for a document that is not open.
    virtual int32_t GetInt(IniFileHandle document, const StringW& key, int32_t defaultValue, int32_t& value) = 0;

protected:
    ~IIniFileManager() = default;
};
}
