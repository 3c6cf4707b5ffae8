// Folder listing: FindFirstFileW, FindNextFileW, FindClose.
#include "Platform/Files/FileSystem.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Core/HandleTable.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace
{
// One search in progress. FindFirstFileW reads the whole folder into Entries, so files made or
// deleted later do not change what FindNextFileW gives.
class Search final : public Platform::HandleObject
{
public:
    std::vector<WIN32_FIND_DATAW> Entries;
    // Index of the entry to hand out next; equal to the size of Entries once the listing is used
    // up.
    size_t Next = 0;
};

char16_t FoldAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// '*' any run of characters, '?' one character; letters compared without regard to case.
bool Matches(const char16_t* pattern, const char16_t* name)
{
    if (*pattern == 0)
        return *name == 0;
    if (*pattern == u'*')
    {
        // Tries the rest of the pattern at each position, the end included, so '*' may stand for
        // nothing. "*.txt" on "a.txt" fails at "a.txt" and succeeds at ".txt".
        for (const char16_t* rest = name;; ++rest)
        {
            if (Matches(pattern + 1, rest))
                return true;
            if (*rest == 0)
                return false;
        }
    }
    if (*name == 0)
        return false;
    if (*pattern != u'?' && FoldAscii(*pattern) != FoldAscii(*name))
        return false;
    return Matches(pattern + 1, name + 1);
}

// False leaves the entry out of the listing: a name of 260 characters or more has no room for its
// terminator in cFileName, and the status call fails for a file gone since it was listed or, as
// links are followed, for a link to nothing.
bool Fill(int folder, const char* name, const std::u16string& wideName, WIN32_FIND_DATAW* entry)
{
    struct stat info;
    if (wideName.size() >= MAX_PATH || fstatat(folder, name, &info, 0) != 0)
        return false;
    std::memset(entry, 0, sizeof *entry);
    entry->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    // 5 GiB, 0x140000000, is split into high 1 and low 0x40000000.
    entry->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    entry->nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(entry->cFileName, wideName.c_str(), (wideName.size() + 1) * sizeof(WCHAR));
    return true;
}
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found)
{
    if (!pattern || !found)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = Platform::NativePath(pattern);
    size_t split = path.rfind('/');
    std::string folder = split == std::string::npos ? "." : split == 0 ? "/" : path.substr(0, split);
    std::string namePattern = split == std::string::npos ? path : path.substr(split + 1);
    std::u16string wanted = Platform::Utf8ToUtf16(namePattern.data(), namePattern.size());
    // Taken literally, this pattern would ask for a dot and miss a name such as "Makefile".
    if (wanted == u"*.*")
        wanted.assign(1, u'*'); // every name

    DIR* listing = opendir(folder.c_str());
    if (!listing)
    {
        // ENOENT here means the folder itself, which must stay distinct from a folder without a
        // match.
        Platform::SetLastErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<Search>();
    while (dirent* entry = readdir(listing))
    {
        std::u16string name = Platform::Utf8ToUtf16(entry->d_name, std::strlen(entry->d_name));
        WIN32_FIND_DATAW data;
        if (Matches(wanted.c_str(), name.c_str()) && Fill(dirfd(listing), entry->d_name, name, &data))
            search->Entries.push_back(data);
    }
    closedir(listing);
    if (search->Entries.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *found = search->Entries[0];
    search->Next = 1;
    HANDLE handle = Platform::InsertHandle(std::move(search));
    // A null from the handle table becomes the failure value that callers of this function test
    // for.
    return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW found)
{
    auto search = Platform::ReferenceHandleAs<Search>(handle);
    if (!search || !found)
        return FALSE;
    if (search->Next >= search->Entries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *found = search->Entries[search->Next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    // Checks the kind of handle first, so that only a search is closed here.
    if (!Platform::ReferenceHandleAs<Search>(handle))
        return FALSE;
    return CloseHandle(handle);
}
