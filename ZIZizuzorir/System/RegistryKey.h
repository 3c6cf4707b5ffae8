#pragma once
// VX::LRegistryKey: the framework's handle on one registry key, named by a root and a path
// and opened only for the length of each operation (unless its owner keeps it open with Open,
// as a watcher does). String variants are stored as text values (REG_SZ) and every other
// variant as a binary value holding one VariantRecord, so that any VX::Variant written here
// reads back unchanged.
//
// With the other-view flag every access goes to the registry view of the other bitness
// (KEY_WOW64_64KEY in the 32-bit programs, KEY_WOW64_32KEY in the 64-bit ones).
//
// Results: 0 success, 1 when nothing had to be done, E_FAIL (E_INVALIDARG) on failure; no
// operation throws for registry errors, and a failed one leaves the key open only if it was. A
// failure of the registry itself leaves its result as the thread's last error (GetLastError), so
// that a caller can say why (a full or damaged store, say): ERROR_INVALID_DATA for a value that
// holds no readable record.
// The key lock serialises the operations of one key object across threads; Open, Close and
// WatchChanges take no lock and belong to one thread.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

struct HKEY__;

namespace VX
{
class LEvent;
class StringArrayT;
class Variant;

class LRegistryKey : public virtual LRefCountedObject
{
public:
    // Root ids.
    static constexpr int32_t ClassesRoot = 0;
    static constexpr int32_t CurrentUser = 1;
    static constexpr int32_t LocalMachine = 2;
    static constexpr int32_t Users = 3;

    // Opens nothing. `path` is below the root, without a leading backslash.
    LRegistryKey(int32_t rootId, const StringW& path, uint32_t otherView);
    ~LRegistryKey() override;
    LRegistryKey(const LRegistryKey&) = delete;
    LRegistryKey& operator=(const LRegistryKey&) = delete;

    // The predefined root of ids 0 to 3; the not-open value (-1) for any other.
    static HKEY__* GetRootKey(int32_t rootId);
    // Whether this is a 32-bit program on a 64-bit system, which decides the view bits.
    static bool IsWow64();

    // Opens for reading (openExisting) or creates with missing parents and opens for writing;
    // the handle stays open until Close. 1 when already open.
    HRESULT Open(bool openExisting);
    // 1 when not open.
    HRESULT Close();

    // E_FAIL, leaving `value` as it was, when the key or the value cannot be read or a binary
    // value does not hold a readable record.
    HRESULT GetValue(const StringW& name, Variant& value);
    // Names in the registry's order; the first that cannot be read stops the listing with
    // E_FAIL, leaving the later entries empty.
    HRESULT GetValueNames(StringArrayT& names);
    HRESULT GetSubKeyNames(StringArrayT& names);
    // Null unless the key can be opened and has a sub-key of exactly that name (letter case
    // included).
    RCPtr<LRegistryKey> GetSubKey(const StringW& name);
    // Creates this key when missing; one key object per sub-key, in enumeration order.
    HRESULT GetSubKeys(RCPtrArray<LRegistryKey>& keys);

    // A key object for the sub-key, which its first writing operation creates; null only when
    // this key can be neither opened nor created.
    RCPtr<LRegistryKey> SubKey(const StringW& name);
    HRESULT SetValue(const StringW& name, const Variant& value);
    HRESULT DeleteValue(const StringW& name);
    // Deletes the sub-key with everything below it, children first. When part of the tree
    // cannot be deleted the call fails and that part stays.
    HRESULT DeleteSubKey(const StringW& name);
    // Copies every sub-key (recursively) and value into `destination`, which is created;
    // E_FAIL when either key cannot be opened or any item failed (the others stay copied).
    HRESULT CopyTo(const RCPtr<LRegistryKey>& destination);
    HRESULT CopyTo(int32_t rootId, const StringW& path, uint32_t otherView);
    // One-shot notification of a change of the key (or of anything below it) by any process:
    // the event is set once; watch again to go on. The key must be open (Open).
    HRESULT WatchChanges(const RCPtr<LEvent>& event, bool watchSubtree);

    int32_t GetRootId() const { return mRootId; }
    const StringW& GetPath() const { return mPath; }
    // The last component of the path.
    StringW GetName() const;
    uint32_t GetOtherView() const { return mOtherView; }

private:
    class Scope;

    uint32_t ViewBit() const;
    StringW SubPath(const StringW& name) const;
    HRESULT ListNames(StringArrayT& names, bool values);

    HKEY__* mHandle VX_GUARDED_BY(mLock);
    const int32_t mRootId;
    const StringW mPath;
    const uint32_t mOtherView;
    Mutex mLock; // recursive: an operation opens and closes the key under it
};
}
