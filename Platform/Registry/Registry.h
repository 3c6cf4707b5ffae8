#pragma once
// The Win32 registry over the registry store (RegistryStore.h): HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT and HKEY_USERS live in the machine store that every process shares,
// HKEY_CURRENT_USER in the user's own. Key and value names compare without regard to case and
// keep the case they were created with; sub-keys enumerate by name, values in the order they
// were created. Every write is committed before the call returns.
//
// Registry views: under HKEY_LOCAL_MACHINE\Software a 32-bit program sees
// Software\WOW6432Node unless it asks for KEY_WOW64_64KEY, a 64-bit program the plain path
// unless it asks for KEY_WOW64_32KEY (ProgramBitness.h).
//
// Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_KEY_DELETED, ...). Any thread.
#include "Platform/Base/FileTime.h"
#include "Platform/Core/Handles.h"

#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPBYTE = BYTE*;

// The predefined roots: always open, never closed.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000000)));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000001)));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002)));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000003)));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;
constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;
constexpr DWORD REG_NOTIFY_THREAD_AGNOSTIC = 0x10000000;

// A null or empty sub-key opens a new handle to `key` itself. A sub-key path may not begin
// with '\' or hold an empty component (ERROR_BAD_PATHNAME).
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Creates the key and its missing parents. Class and security are not kept; every key is
// non-volatile.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// A null or empty name is the key's default value. Without `data`, *dataSize gets the size;
// with a buffer too small, ERROR_MORE_DATA and the size needed.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// The bytes are kept as given (a REG_SZ includes its terminator when the caller counts it).
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
// *nameLength: the buffer's characters on entry, the name's without terminator on return.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classLength, PFILETIME lastWriteTime);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);
// Deletes a key that has no sub-keys (else ERROR_ACCESS_DENIED), with its values; an empty
// sub-key deletes `key` itself. A protected key cannot be deleted (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// The same, in the view that `desired` names.
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Completes the key's pending change notifications (their events are set).
LSTATUS RegCloseKey(HKEY key);
// One-shot: `event` is set once when the key (or with `watchSubtree` anything below it) has
// changed, in this process or another, or when the key is deleted or closed. Every kind of
// change counts, whichever the filter names. Only asynchronous watches are kept
// (ERROR_NOT_SUPPORTED otherwise).
LSTATUS RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous);

namespace Platform
{
// Protection, the store's access control for deletion: a protected key cannot be deleted, so
// neither can a tree that holds it. Set by tools (tolvar-reg) and the installation.
LSTATUS RegSetKeyProtection(HKEY key, LPCWSTR subKey, BOOL protect);
LSTATUS RegQueryKeyProtection(HKEY key, LPCWSTR subKey, BOOL* protect);

// A registry call's result in words, for messages ("cannot write X: <text>"), read right after
// the call. A failure of the store itself names the cause and the file of the store that call
// met: "the registry store /var/lib/tolvar/registry.db is full: ...", "... is damaged". The
// result of no registry call is "registry error N".
std::string RegistryErrorText(LSTATUS status);
}
