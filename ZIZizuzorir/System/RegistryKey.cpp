/*
 * Reads, writes, lists, copies, deletes and watches registry keys through objects that name a key
 * by root, path and view and need not hold it open. Apart from Open, Close and WatchChanges, the
 * operations work inside a Scope, which holds the key lock and uses the open handle or one opened
 * just for the operation. They call each other while a Scope is alive: the lock is recursive, and
 * an inner Scope finds the handle open and leaves closing it to the outer one. Key objects handed
 * out start closed and reach the registry by their own root and path.
 */
#include "ZIZizuzorir/System/RegistryKey.h"

#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <vector>

namespace VX
{
namespace
{
// Marks a key without a handle. GetRootKey also returns it for an unknown root id, so the registry
// call that follows gets no valid root.
HKEY const kNotOpen = reinterpret_cast<HKEY>(static_cast<intptr_t>(-1));
constexpr REGSAM kReadingMask = KEY_READ;
constexpr REGSAM kWritingMask = KEY_ALL_ACCESS;
constexpr DWORD kAllChanges =
    REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

// A failed operation: E_FAIL, the registry's result kept as the thread's last error.
HRESULT Failed(LSTATUS status)
{
    SetLastError(status);
    return E_FAIL;
}
}

// The key open for one operation, under the key lock: the handle the key already has, or one
// opened (reading) or created (writing) for the operation and closed at its end. The analysis
// sees the scope as the lock; it cannot follow the lock held by a member.
class VX_SCOPED_CAPABILITY LRegistryKey::Scope
{
public:
    Scope(LRegistryKey& key, bool write) VX_ACQUIRE(key.mLock) VX_NO_THREAD_SAFETY_ANALYSIS : mKey(key),
                                                                                              mLock(&key.mLock)
    {
        // An open handle is used as it is, whatever `write` asks for, so its access is that of the
        // Open call that made it. mOpened stays false and the handle outlives the scope.
        if (key.mHandle != kNotOpen)
            return;
        // Takes the key lock a second time, which its recursion allows, and creates the key when
        // it is missing. Reading, below, fails on a missing key instead.
        if (write)
            mOpened = key.Open(false) == S_OK;
        else
        {
            HKEY handle;
            LSTATUS status =
                RegOpenKeyExW(GetRootKey(key.mRootId), key.mPath.GetString(), 0, kReadingMask | key.ViewBit(), &handle);
            mOpened = status == ERROR_SUCCESS;
            if (mOpened)
                key.mHandle = handle;
            else
                Failed(status);
        }
    }
    ~Scope() VX_RELEASE() VX_NO_THREAD_SAFETY_ANALYSIS
    {
        // This body runs before mLock is destroyed, so the handle is closed while the lock is
        // still held and no other thread can pick it up in between.
        if (mOpened)
            mKey.Close();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    explicit operator bool() const VX_NO_THREAD_SAFETY_ANALYSIS { return mKey.mHandle != kNotOpen; }
    HKEY Handle() const VX_NO_THREAD_SAFETY_ANALYSIS { return mKey.mHandle; }

private:
    LRegistryKey& mKey;
    CAutoLock mLock;
    bool mOpened = false;
};

LRegistryKey::LRegistryKey(int32_t rootId, const StringW& path, uint32_t otherView)
    : mHandle(kNotOpen), mRootId(rootId), mPath(path), mOtherView(otherView)
{
}

LRegistryKey::~LRegistryKey()
{
    Close();
}

HKEY LRegistryKey::GetRootKey(int32_t rootId)
{
    switch (rootId)
    {
    case ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case CurrentUser:
        return HKEY_CURRENT_USER;
    case LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Users:
        return HKEY_USERS;
    default:
        return kNotOpen;
    }
}

bool LRegistryKey::IsWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

uint32_t LRegistryKey::ViewBit() const
{
    if (!mOtherView)
        return 0;
    // Picks the view that is not the program's own: a 32-bit program on 64-bit Windows gets the
    // 64-bit view, any other the 32-bit one.
    return IsWow64() ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

StringW LRegistryKey::SubPath(const StringW& name) const
{
    // A key right below the root has no path to join with.
    return mPath.IsEmpty() ? name : mPath + StringW(u"\\") + name;
}

StringW LRegistryKey::GetName() const
{
    // For "Software\Tool" the last backslash is at 8, so the name starts at 9: "Tool".
    return mPath.Mid(mPath.ReverseFind(u'\\') + 1);
}

HRESULT LRegistryKey::Open(bool openExisting)
{
    CAutoLock lock(&mLock);
    if (mHandle != kNotOpen)
        return S_FALSE;
    HKEY handle;
    // Opening an existing key asks for read access only; the other branch asks for full access and
    // creates whatever part of the path is missing.
    LSTATUS status = openExisting
                         ? RegOpenKeyExW(GetRootKey(mRootId), mPath.GetString(), 0, kReadingMask | ViewBit(), &handle)
                         : RegCreateKeyExW(GetRootKey(mRootId), mPath.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           kWritingMask | ViewBit(), nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS)
        return Failed(status);
    mHandle = handle;
    return S_OK;
}

HRESULT LRegistryKey::Close()
{
    CAutoLock lock(&mLock);
    if (mHandle == kNotOpen)
        return S_FALSE;
    LSTATUS status = RegCloseKey(mHandle);
    // Forgotten even when closing failed, so that the same handle is never closed twice.
    mHandle = kNotOpen;
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT LRegistryKey::GetValue(const StringW& name, Variant& value)
{
    Scope scope(*this, /*write*/ false);
    if (!scope)
        return E_FAIL;
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::vector<BYTE> data;
    LSTATUS status;
    // The value may grow between asking its size and reading it.
    do
    {
        status = RegQueryValueExW(scope.Handle(), name.GetString(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return Failed(status);
        data.resize(size);
        // Sets type and size again, so that both describe the bytes just read and not those of the
        // first query.
        status = RegQueryValueExW(scope.Handle(), name.GetString(), nullptr, &type, data.data(), &size);
    } while (status == ERROR_MORE_DATA);
    if (status != ERROR_SUCCESS)
        return Failed(status);
    if (type == REG_SZ)
    {
        const auto* text = reinterpret_cast<const WCHAR*>(data.data());
        // A stored string need not end in a null, so the count stops at the end of the data as
        // well as at the first null; 7 bytes give at most 3 characters.
        int32_t length = 0;
        while (length < static_cast<int32_t>(size / sizeof(WCHAR)) && text[length])
            ++length;
        value.SetString(StringW(text, length).ToNarrow().GetString());
        return S_OK;
    }
    // A value that does not hold one readable record is not a value of ours: the caller
    // skips it rather than taking whatever the reader left behind.
    Variant decoded;
    // Decoded into a local first, so that `value` keeps its former content on failure.
    if (FAILED(DeserializeVariant(decoded, data.data(), size)))
        return Failed(ERROR_INVALID_DATA);
    value.Assign(decoded);
    return S_OK;
}

HRESULT LRegistryKey::ListNames(StringArrayT& names, bool values)
{
    Scope scope(*this, /*write*/ false);
    if (!scope)
        return E_FAIL;
    DWORD count = 0;
    // Counted in characters without the ending null, hence the one extra in the buffer below.
    DWORD longest = 0;
    LSTATUS status = values ? RegQueryInfoKeyW(scope.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               &count, &longest, nullptr, nullptr, nullptr)
                            : RegQueryInfoKeyW(scope.Handle(), nullptr, nullptr, nullptr, &count, &longest, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        return Failed(status);
    names.SetCount(0); // entries that the listing does not reach stay empty
    names.SetCount(count);
    // Sized for the longest name, so long names are listed too.
    std::vector<WCHAR> buffer(longest + 1);
    for (DWORD i = 0; i < count; ++i)
    {
        // Goes in as the buffer's capacity and comes back as the name's length, so it must be set
        // anew each round: after a 2-character name, a longer one would no longer fit.
        DWORD length = static_cast<DWORD>(buffer.size());
        status = values ? RegEnumValueW(scope.Handle(), i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyExW(scope.Handle(), i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            return Failed(status);
        *names.GetAt(i) = StringW(buffer.data(), static_cast<int32_t>(length));
    }
    return S_OK;
}

HRESULT LRegistryKey::GetValueNames(StringArrayT& names)
{
    return ListNames(names, /*values*/ true);
}

HRESULT LRegistryKey::GetSubKeyNames(StringArrayT& names)
{
    return ListNames(names, /*values*/ false);
}

RCPtr<LRegistryKey> LRegistryKey::GetSubKey(const StringW& name)
{
    Scope scope(*this, /*write*/ false);
    StringArrayT names;
    // The registry ignores case in key names, but this search does not: a name that differs in
    // case only gives null. The listing runs in a Scope of its own, which reuses the handle opened
    // above.
    if (!scope || FAILED(GetSubKeyNames(names)) || names.Find(name, /*caseSensitive*/ true) < 0)
        return nullptr;
    return RCPtr<LRegistryKey>(new LRegistryKey(mRootId, SubPath(name), mOtherView));
}

HRESULT LRegistryKey::GetSubKeys(RCPtrArray<LRegistryKey>& keys)
{
    // The write scope creates a missing key, which then lists no sub-keys instead of failing.
    Scope scope(*this, /*write*/ true);
    StringArrayT names;
    if (!scope || FAILED(GetSubKeyNames(names)))
        return E_FAIL;
    keys.SetCount(0);
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        keys.Add(RCPtr<LRegistryKey>(new LRegistryKey(mRootId, SubPath(*names.GetAt(i)), mOtherView)));
    return S_OK;
}

RCPtr<LRegistryKey> LRegistryKey::SubKey(const StringW& name)
{
    // Creates this key if need be, but not the sub-key: that comes into being with the first
    // writing operation on the returned object.
    Scope scope(*this, /*write*/ true);
    if (!scope)
        return nullptr;
    return RCPtr<LRegistryKey>(new LRegistryKey(mRootId, SubPath(name), mOtherView));
}

HRESULT LRegistryKey::SetValue(const StringW& name, const Variant& value)
{
    Scope scope(*this, /*write*/ true);
    if (!scope)
        return E_FAIL;
    LSTATUS status;
    if (value.GetType() == VariantType::String)
    {
        StringW text(value.GetStringPtr());
        // The size is in bytes and includes the ending null: "ab" takes (2 + 1) * 2 = 6.
        status =
            RegSetValueExW(scope.Handle(), name.GetString(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                           static_cast<DWORD>((text.GetLength() + 1) * sizeof(WCHAR)));
    }
    else
    {
        Variant block;
        // Other types are stored as the block of a one-element array. GetValue passes these bytes
        // to DeserializeVariant, so both sides must keep to the same format.
        block.SetArray(&value, 1);
        uint32_t size = 0;
        const void* bytes = block.GetData(size);
        status = RegSetValueExW(scope.Handle(), name.GetString(), 0, REG_BINARY, static_cast<const BYTE*>(bytes), size);
    }
    return status == ERROR_SUCCESS ? S_OK : Failed(status);
}

HRESULT LRegistryKey::DeleteValue(const StringW& name)
{
    Scope scope(*this, /*write*/ true);
    if (!scope)
        return E_FAIL;
    LSTATUS status = RegDeleteValueW(scope.Handle(), name.GetString());
    return status == ERROR_SUCCESS ? S_OK : Failed(status);
}

HRESULT LRegistryKey::DeleteSubKey(const StringW& name)
{
    Scope scope(*this, /*write*/ true);
    if (!scope)
        return E_FAIL;
    LRegistryKey child(mRootId, SubPath(name), mOtherView);
    StringArrayT names;
    // The registry refuses to delete a key that still has sub-keys, so the tree goes from the
    // leaves up. The names are listed in full first, since deleting during the enumeration would
    // shift the indexes. If the listing fails, the deletion below is still tried and its status
    // decides.
    if (SUCCEEDED(child.GetSubKeyNames(names)))
    {
        // The first failure ends the work; sub-keys deleted before it stay deleted.
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            if (FAILED(child.DeleteSubKey(*names.GetAt(i))))
                return E_FAIL;
    }
    LSTATUS status = IsWow64() ? RegDeleteKeyExW(scope.Handle(), name.GetString(), kWritingMask | ViewBit(), 0)
                               : RegDeleteKeyW(scope.Handle(), name.GetString());
    return status == ERROR_SUCCESS ? S_OK : Failed(status);
}

HRESULT LRegistryKey::CopyTo(const RCPtr<LRegistryKey>& destination)
{
    if (!destination)
        return E_FAIL;
    // Held for the whole copy, so the listings and reads below share one handle. A source that
    // cannot be opened fails here, before the destination is touched.
    Scope scope(*this, /*write*/ false);
    if (!scope)
        return E_FAIL;
    // Both listings are taken before anything is written, so that copying a key into its
    // own tree ends.
    StringArrayT subKeys, values;
    bool complete = SUCCEEDED(GetSubKeyNames(subKeys));
    // The call stands left of the && so that the values are listed even when listing the sub-keys
    // failed.
    complete = SUCCEEDED(GetValueNames(values)) && complete;
    {
        // Exists only to create the destination, so that a key without values or sub-keys is
        // copied too; its handle and lock are let go at once.
        Scope target(*destination, /*write*/ true);
        if (!target)
            return E_FAIL;
    }
    for (uint32_t i = 0; i < subKeys.GetCount(); ++i)
    {
        RCPtr<LRegistryKey> from = GetSubKey(*subKeys.GetAt(i));
        RCPtr<LRegistryKey> to = destination->SubKey(*subKeys.GetAt(i));
        // A failed branch is noted and the copy goes on, so E_FAIL can mean a partly filled
        // destination.
        if (!from || !to || FAILED(from->CopyTo(to)))
            complete = false;
    }
    for (uint32_t i = 0; i < values.GetCount(); ++i)
    {
        Variant value;
        // Values pass through a Variant, not as raw bytes: one that GetValue cannot decode is left
        // out and makes the result E_FAIL.
        if (FAILED(GetValue(*values.GetAt(i), value)) || FAILED(destination->SetValue(*values.GetAt(i), value)))
            complete = false;
    }
    return complete ? S_OK : E_FAIL;
}

HRESULT LRegistryKey::CopyTo(int32_t rootId, const StringW& path, uint32_t otherView)
{
    return CopyTo(RCPtr<LRegistryKey>(new LRegistryKey(rootId, path, otherView)));
}

HRESULT LRegistryKey::WatchChanges(const RCPtr<LEvent>& event, bool watchSubtree)
{
    if (!event)
        return E_INVALIDARG;
    CAutoLock lock(&mLock);
    // Needs a key opened with Open beforehand. A Scope would close its handle on return, and
    // closing the handle ends the watch.
    if (mHandle == kNotOpen)
        return E_FAIL;
    // TRUE makes the call return at once and signal the event later. One call reports one change,
    // so the caller must register again after each signal.
    return RegNotifyChangeKeyValue(mHandle, watchSubtree, kAllChanges, event->GetHandle(), TRUE) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}
}
