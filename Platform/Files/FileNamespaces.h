#pragma once
// Names that CreateFileW opens although they are no files: named pipes ("\\.\pipe\NAME") and
// device interfaces ("\\?\..."). The area that serves such names claims them once, from a
// static object of its library, so that CreateFileW reaches every area the program links and
// the file layer depends on none of them.
#include "Platform/Core/Handles.h"

namespace Platform
{
// Opens `name`: INVALID_HANDLE_VALUE with the last error set on failure.
using FileOpener = HANDLE (*)(LPCWSTR name, DWORD creationDisposition);

struct FileNamespace
{
    // Whether `name` belongs to this namespace.
    bool (*Owns)(LPCWSTR name);
    FileOpener Open;
};

// Safe from static initialisers of any library, in any order.
void ClaimFileNamespace(const FileNamespace& space);
// The namespace that owns `name`; null when none does.
const FileNamespace* FindFileNamespace(LPCWSTR name);
}
