/*
 * Wraps a C runtime file descriptor for raw binary access and adds static helpers that query
 * folders and take path strings apart. Open builds the path and stores the descriptor in
 * mDescriptor, whose presence is the open state. Read, Write, GetLength and Trunc work on that
 * descriptor until Close releases it, and the stored mode decides whether writing is allowed and
 * whether Close deletes the file. The static helpers keep no state; CreateFolder and FindFiles
 * rely on FolderExists.
 */
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include "Platform/Files/CrtFiles.h"
#include "Platform/Files/FileSystem.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <algorithm>

namespace VX
{
namespace
{
bool IsSeparator(WCHAR c)
{
    return c == u'\\' || c == u'/';
}

// Index of the last '\' or '/', -1 when there is none.
int32_t LastSeparator(const StringW& path)
{
    return std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
}

StringW Join(const StringW& folder, const StringW& name)
{
    return folder + StringW(u"/") + name;
}
}

File::File() : mMode(ModeRead) {}

File::File(const StringW& folder, const StringW& name, uint32_t mode) : mMode(mode)
{
    // The result is dropped here, so a caller learns of a refused opening through IsOpen(). Inside
    // a constructor the call reaches File::Open even when a derived class overrides it.
    Open(folder, name, mode);
}

File::~File()
{
    Close();
}

bool File::IsOpen() const
{
    return !mDescriptor.IsNull();
}

int File::Descriptor() const
{
    return mDescriptor ? mDescriptor->Value() : -1;
}

HRESULT File::Open(const StringW& folder, const StringW& name, uint32_t mode)
{
    if (IsOpen())
        return S_FALSE;
    if (name.IsEmpty() && folder.IsEmpty())
        VX_THROW_RUNTIME_ERROR("invalid pathname");
    // Path, name and mode are set before the attempt, so after E_FAIL they describe the refused
    // file.
    mPath = name.IsEmpty() ? folder : Join(folder, name);
    mFileName = name; // a name left from an earlier opening does not belong to this path
    mMode = mode;
    // Binary mode stops the runtime from translating line ends, which would make byte counts and
    // offsets differ from the file's.
    int flags = _O_BINARY | ((mode & ModeReadWrite) ? _O_RDWR : _O_RDONLY);
    if (mode & ModeCreate)
        flags |= _O_CREAT | ((mode & ModeExclusive) ? _O_EXCL : 0);
    int fd = -1;
    if (_wsopen_s(&fd, mPath.GetString(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return E_FAIL;
    mDescriptor = LHolder<int>::Create();
    mDescriptor->Value() = fd;
    return S_OK;
}

HRESULT File::Close()
{
    if (!IsOpen())
        return S_OK;
    // The handle is closed before the deletion because it was opened without delete sharing, so
    // Windows would refuse the unlink while it is open.
    _close(Descriptor());
    if (mMode & ModeDeleteOnClose)
        _wunlink(mPath.GetString());
    mDescriptor = nullptr;
    return S_OK;
}

int32_t File::Read(void* buffer, uint32_t size, int32_t offset)
{
    if (!IsOpen())
        VX_THROW_RUNTIME_ERROR("read");
    // _lseek answers the new position, so any other number means failure. An offset of -2 also
    // ends here, since only -1 stands for the current position.
    if (offset != -1 && _lseek(Descriptor(), offset, 0) != offset)
        VX_THROW_RUNTIME_ERROR("lseek");
    int done = _read(Descriptor(), buffer, size);
    if (done < 0)
        VX_THROW_RUNTIME_ERROR("read");
    return done;
}

int32_t File::Write(const void* data, uint32_t size, int32_t offset)
{
    if (!IsOpen())
        VX_THROW_RUNTIME_ERROR("write");
    if (!(mMode & ModeReadWrite))
        VX_THROW_RUNTIME_ERROR("file is read only");
    if (offset != -1 && _lseek(Descriptor(), offset, 0) != offset)
        VX_THROW_RUNTIME_ERROR("lseek");
    int done = _write(Descriptor(), data, size);
    if (done < 0)
        VX_THROW_RUNTIME_ERROR("write");
    return done;
}

int32_t File::Seek(int32_t offset, int32_t origin)
{
    return IsOpen() ? _lseek(Descriptor(), offset, origin) : -1;
}

int32_t File::GetLength()
{
    if (!IsOpen())
        return 0;
    struct _stat64 status;
    if (_fstat64(Descriptor(), &status) != 0)
        VX_THROW_RUNTIME_ERROR("fstat");
    return static_cast<int32_t>(status.st_size);
}

HRESULT File::Trunc(int32_t size)
{
    if (!IsOpen())
        VX_THROW_RUNTIME_ERROR("ftruncate");
    if (!(mMode & ModeReadWrite))
        VX_THROW_RUNTIME_ERROR("file is read only");
    if (_chsize_s(Descriptor(), size) != 0)
        VX_THROW_RUNTIME_ERROR("ftruncate");
    return S_OK;
}

bool File::Exists(const StringW& path)
{
    DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool File::FolderExists(const StringW& path)
{
    StringW folder = path;
    int32_t length = folder.GetLength();
    // "C:\" keeps its separator because "C:" alone means the current folder of that drive. "a/b/"
    // is cut to "a/b", as _wstat64 refuses a trailing separator.
    bool driveRoot = length == 3 && folder.GetString()[1] == u':';
    if (length > 1 && !driveRoot && IsSeparator(folder.GetString()[length - 1]))
        folder = folder.Mid(0, length - 1);
    struct _stat64 status;
    return !folder.IsEmpty() && _wstat64(folder.GetString(), &status) == 0 && (status.st_mode & _S_IFDIR);
}

HRESULT File::CreateFolder(const StringW& path)
{
    DWORD attributes = GetFileAttributesW(path.GetString());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_FALSE : E_FAIL;
    const WCHAR* text = path.GetString();
    // For "a/b/c" the loop creates "a" and "a/b", and the call after it creates the whole path.
    // Starting at 1 skips a leading separator, whose prefix would be empty. FolderExists gives the
    // verdict at the end.
    for (int32_t i = 1; i < path.GetLength(); ++i)
        if (IsSeparator(text[i]))
            CreateDirectoryW(path.Mid(0, i).GetString(), nullptr); // a parent that exists already fails
    CreateDirectoryW(text, nullptr);
    return FolderExists(path) ? S_OK : E_FAIL;
}

StringW File::GetLongPath(const StringW& path)
{
    WCHAR buffer[MAX_PATH];
    DWORD length = GetLongPathNameW(path.GetString(), buffer, MAX_PATH);
    // 0 is a failure; for a buffer that is too small the call answers the size it needs, which is
    // not below MAX_PATH.
    return length > 0 && length < MAX_PATH ? StringW(buffer, static_cast<int32_t>(length)) : StringW();
}

HRESULT File::FindFiles(const StringW& folder, const StringW& pattern, StringArrayT& files)
{
    if (!FolderExists(folder))
        return E_NOTIMPL;
    files.SetCount(0);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Join(folder, pattern).GetString(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return S_OK;
    do
    {
        // This test also drops the "." and ".." entries.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.AddString(Join(folder, found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return S_OK;
}

StringW File::MakeValidFileName(const StringW& text)
{
    StringW valid = text;
    valid.ReplaceChars(u"\\/:*?\"<>|&;,^()", u'_');
    return valid;
}

bool File::HasTrailingBackslash(const StringW& path)
{
    return !path.IsEmpty() && IsSeparator(path.GetString()[path.GetLength() - 1]);
}

StringW File::RemoveExtension(const StringW& path)
{
    // Only a dot of the last component counts: "dir/a.b/file" has no extension.
    int32_t nameStart = LastSeparator(path) + 1;
    int32_t dot = path.ReverseFind(u'.');
    // One test covers no dot (-1), a dot in a folder name and a leading dot. "dir/a.tar.gz" has
    // nameStart 4 and dot 9, which gives "dir/a.tar".
    if (dot <= nameStart)
        return path;
    return path.Mid(0, dot);
}

StringW File::GetFileName(const StringW& path)
{
    int32_t separator = LastSeparator(path);
    if (separator < 0 || separator == path.GetLength() - 1)
        return path;
    return path.Mid(separator + 1);
}
}
