#pragma once
// The settings documents ("UserSettings.ini", "AppSettings.ini") as the application frame reads
// them: typed values by key in documents that the application opens once. GUI thread; no lock.
//
// A key is a path of the document below its section: segments separated by ".", each naming
// a child by key (letter case ignored), optionally followed by "[index]". Results: 0 success,
// -1 no such value or failure, -3 a document that is not open.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// An open document; null stands for none.
using IniFileHandle = void*;

class IIniFileManager
{
public:
    // Does nothing: 0.
    virtual int32_t OnCreated(int32_t unused) = 0;
    // Closes every document, the last opened first, writing the changed ones (a failed write
    // is not reported): 0.
    virtual int32_t CloseAll() = 0;
    // Opens the document at `path` with its values below `section` (every "." made "_"); a
    // missing, empty or malformed file opens as a new document that records `application`
    // under "Application". 0 opened, 1 open already (the handle given then, whatever the
    // section), -1 failed.
    virtual int32_t OpenFile(const StringW& path, const StringW& section, const StringW& application,
                             IniFileHandle& document) = 0;
    // Writes a changed document (replacing the file in one step); 0 also when unchanged.
    virtual int32_t SaveFile(IniFileHandle document) = 0;
    virtual bool HasKey(IniFileHandle document, const StringW& key) = 0;
    // Closes the document, writing it first when `save` and it changed: the write's result.
    virtual int32_t CloseFile(IniFileHandle document, bool save) = 0;
    // `value` becomes the integer at `key` (a bool 0 or 1, a real truncated, any other kind 0),
    // or `defaultValue` when there is nothing there.
    virtual int32_t GetInt(IniFileHandle document, const StringW& key, int32_t defaultValue, int32_t& value) = 0;
    // The setters make the missing levels and replace what the key held.
    virtual int32_t SetInt(IniFileHandle document, const StringW& key, int32_t value) = 0;
    // `value` becomes the text at `key` (a string or data), empty for other kinds, or
    // `defaultValue` when there is nothing there.
    virtual int32_t GetString(IniFileHandle document, const StringW& key, const StringW& defaultValue,
                              StringW& value) = 0;
    virtual int32_t SetString(IniFileHandle document, const StringW& key, const StringW& value) = 0;
    // Children of a dict or array (0 for other kinds); -1 when there is nothing at `key`.
    virtual int32_t GetChildCount(IniFileHandle document, const StringW& key, int32_t& count) = 0;
    virtual int32_t GetChildKey(IniFileHandle document, const StringW& key, int32_t index, StringW& childKey) = 0;
    // Arrays: -1 when `key` holds none (or no element at the index).
    virtual int32_t GetArrayCount(IniFileHandle document, const StringW& key, int32_t& count) = 0;
    // Makes `key` an array of `count` elements, cutting it or filling it with empty strings.
    virtual int32_t SetArrayCount(IniFileHandle document, const StringW& key, int32_t count) = 0;
    virtual int32_t GetArrayString(IniFileHandle document, const StringW& key, int32_t index, StringW& value) = 0;
    // Makes `key` an array long enough for the index, its element there the text.
    virtual int32_t SetArrayString(IniFileHandle document, const StringW& key, int32_t index, const StringW& value) = 0;
    virtual int32_t RemoveArrayItem(IniFileHandle document, const StringW& key, int32_t index) = 0;

protected:
    ~IIniFileManager() = default;
};
}
