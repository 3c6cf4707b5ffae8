#pragma once
// VX::File: a file of raw bytes, opened by folder and name with a few mode flags, read and
// written at explicit offsets, truncated, measured and closed. Failures of reading, writing,
// seeking, measuring and truncating raise the framework's runtime errors; opening and closing
// answer results. Beside it: static path helpers. Paths take '\' or '/'; the paths built here
// join with '/'. One file object is used by one thread at a time.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
template <class T>
class LHolder;
class StringArrayT;

class File
{
public:
    // Mode flags.
    static constexpr uint32_t ModeRead = 0x10000;
    // Reading and writing; Write and Trunc need it.
    static constexpr uint32_t ModeReadWrite = 0x20000;
    // With ModeCreate: only when the file does not exist yet.
    static constexpr uint32_t ModeExclusive = 0x40000;
    static constexpr uint32_t ModeCreate = 0x80000;
    static constexpr uint32_t ModeDeleteOnClose = 0x100000;

    // Closed, empty names, mode ModeRead.
    File();
    // Opens at once (see Open).
    File(const StringW& folder, const StringW& name, uint32_t mode);
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The path is folder + "/" + name, or the folder alone for an empty name (both empty:
    // "invalid pathname"). Never truncates; binary; shared for reading and writing; a created
    // file is readable and writable. 0, 1 when already open, E_FAIL when refused.
    virtual HRESULT Open(const StringW& folder, const StringW& name, uint32_t mode);
    // Deletes the file when the mode says so. Nothing to do for a closed file.
    virtual HRESULT Close();
    // At `offset` from the start, or at the current position for -1. The bytes read (0 at
    // the end).
    virtual int32_t Read(void* buffer, uint32_t size, int32_t offset = -1);
    virtual int32_t Write(const void* data, uint32_t size, int32_t offset = -1);
    // Origin 0 start, 1 current, 2 end; the new position, -1 on failure or when closed.
    virtual int32_t Seek(int32_t offset, int32_t origin);

    // 0 when closed.
    int32_t GetLength();
    // Sets the length (shortening or zero-extending); the position stays.
    HRESULT Trunc(int32_t size);

    bool IsOpen() const;
    const StringW& GetFileName() const { return mFileName; }
    const StringW& GetPath() const { return mPath; }
    uint32_t GetMode() const { return mMode; }

    // An existing path that is not a folder.
    static bool Exists(const StringW& path);
    // An existing folder; one trailing separator is ignored unless the path is a drive root
    // ("C:\") or the root folder itself.
    static bool FolderExists(const StringW& path);
    // Creates the folder and its missing parents: 1 when it is a folder already, E_FAIL when
    // it is a file or still missing afterwards, else 0.
    static HRESULT CreateFolder(const StringW& path);
    // The long form of a path: here its canonical path (one spelling per file); empty when it
    // does not exist or does not fit 260 characters.
    static StringW GetLongPath(const StringW& path);
    // Empties `files`, then adds folder + "/" + name for every entry of the folder that
    // matches the pattern ('*' and '?') and is not a folder, in the order the file system
    // lists them; sub-folders are not searched. E_NOTIMPL when the folder does not exist.
    static HRESULT FindFiles(const StringW& folder, const StringW& pattern, StringArrayT& files);
    // Each \ / : * ? " < > | & ; , ^ ( ) replaced by "_".
    static StringW MakeValidFileName(const StringW& text);
    static bool HasTrailingBackslash(const StringW& path);
    // Without the extension of the last path component: the text before its last "." unless
    // that is its first character; unchanged when it has no ".".
    static StringW RemoveExtension(const StringW& path);
    // The text after the last separator; unchanged when there is none or it is the last
    // character.
    static StringW GetFileName(const StringW& path);

private:
    int Descriptor() const;

    RCPtr<LHolder<int>> mDescriptor; // empty while closed
    StringW mFileName;
    StringW mPath;
    uint32_t mMode;
};
}
