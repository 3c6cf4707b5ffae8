#pragma once
// The registry store: the keys and values of one registry database, an SQLite file in WAL
// mode shared by every process of the machine. The machine store (HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT, HKEY_USERS) is <machine root>/registry.db: root (the machine root's owner)
// writes it, and its files are root's alone; the access group reads the copy that root's
// programs publish after each commit (ReadersCopy.h), and a write by anyone else is refused
// (ERROR_ACCESS_DENIED). HKEY_CURRENT_USER is a store of the same form in the user's own folder.
//
// Every write is one transaction, so several processes read and write at once. A commit is in
// the store's log before the call returns: a process killed at any point loses nothing that was
// acknowledged. The log is not flushed to the disk at each commit (synchronous=NORMAL), so a
// power cut or a crash of the system may take the latest commits back, leaving the store whole.
// Each key carries two change
// counters, bumped by every write to the key itself (its values, its protection, sub-keys
// created or deleted under it) and to anything at or below it; watchers compare them
// (RegistryWatcher).
//
// Paths are full paths whose first component is the root key's name ("HKEY_LOCAL_MACHINE"),
// components separated by '\'. Names compare without regard to case (RegistryNames.h).
// Results are Win32 error codes. Any thread; the calls of one process take turns.
#include "Platform/Core/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform
{
class RegistryWatcher;

// A key's row; ids are never reused, so a handle that outlives its key notices.
using RegistryKeyId = int64_t;

struct RegistryValue
{
    std::u16string Name;
    uint32_t Type = 0; // REG_SZ, REG_BINARY, REG_DWORD, ...
    std::string Data;  // the value's bytes as written
};

struct RegistryKeyInfo
{
    uint32_t SubKeys = 0;
    uint32_t MaxSubKeyNameLength = 0; // UTF-16 units
    uint32_t Values = 0;
    uint32_t MaxValueNameLength = 0; // UTF-16 units
    uint32_t MaxValueLength = 0;     // bytes
};

enum class RegistryStoreKind
{
    Machine,
    CurrentUser,
};

class RegistryStore
{
public:
    // The calling process's store of that kind, opened on first use: the folder, the database
    // and its tables are created when missing. Null with *error set when it cannot be opened
    // (ERROR_ACCESS_DENIED for a store outside the caller's rights). A process made by fork
    // opens its own connection rather than using its parent's.
    static std::shared_ptr<RegistryStore> Get(RegistryStoreKind kind, uint32_t* error);
    // The store of that kind in `folder`, opened as Get opens one but for the caller alone:
    // nothing shares it. Null with *error set when it cannot be opened (a damaged file:
    // ERROR_REGISTRY_CORRUPT or ERROR_REGISTRY_IO_FAILED).
    static std::shared_ptr<RegistryStore> OpenFolder(RegistryStoreKind kind, const std::string& folder,
                                                     uint32_t* error);

    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    RegistryStoreKind Kind() const { return mKind; }
    // The root keys this store holds, by name.
    bool HoldsRoot(const std::u16string& rootName) const;

    // ERROR_FILE_NOT_FOUND when there is no such key.
    uint32_t FindKey(const std::u16string& path, RegistryKeyId* id);
    // A root key this store holds, by its name. Roots are made with the store and can never be
    // deleted, so each is looked up once: every open under a root starts here.
    uint32_t FindRoot(const std::u16string& rootName, RegistryKeyId* id);
    // Creates the key and its missing parents; *created tells whether the last one was new.
    uint32_t CreateKey(const std::u16string& path, RegistryKeyId* id, bool* created);
    // ERROR_KEY_DELETED for a key that is gone, here and in every call taking an id.
    uint32_t GetKeyPath(RegistryKeyId id, std::u16string* path);
    // Sub-keys by name, without regard to case; ERROR_NO_MORE_ITEMS past the last.
    uint32_t EnumKey(RegistryKeyId id, uint32_t index, std::u16string* name);
    uint32_t QueryInfo(RegistryKeyId id, RegistryKeyInfo* info);
    // ERROR_FILE_NOT_FOUND for a missing key, ERROR_ACCESS_DENIED for a root, a protected key
    // or one that still has sub-keys. Its values go with it.
    uint32_t DeleteKey(const std::u16string& path);
    // Protection locks a key against deletion (of itself, and so of every tree holding it).
    uint32_t SetProtected(RegistryKeyId id, bool protect);
    uint32_t IsProtected(RegistryKeyId id, bool* protect);

    // The empty name is the key's default value. ERROR_FILE_NOT_FOUND when missing.
    uint32_t QueryValue(RegistryKeyId id, const std::u16string& name, RegistryValue* value);
    // A new value goes after the key's other values; an existing one keeps its place and name.
    uint32_t SetValue(RegistryKeyId id, const std::u16string& name, uint32_t type, const std::string& data);
    uint32_t DeleteValue(RegistryKeyId id, const std::u16string& name);
    // Values in the order they were created; ERROR_NO_MORE_ITEMS past the last.
    uint32_t EnumValue(RegistryKeyId id, uint32_t index, RegistryValue* value);

    // The database file of the store whose opening or access failed on this thread with `error`
    // (a full disk, a damaged file, ...) in the registry call made last; empty when that call
    // failed otherwise or not at all.
    static std::string FailedStoreFile(uint32_t error);
    // Forgets the failures FailedStoreFile names, as each registry call does first.
    static void ForgetFailure();

    // The key's counter of changes to itself, or with `subtree` to anything at or below it.
    uint32_t ReadChangeCounter(RegistryKeyId id, bool subtree, int64_t* counter);
    RegistryWatcher& Watcher() { return *mWatcher; }

private:
    class Statement;
    class Transaction;

    RegistryStore(RegistryStoreKind kind, std::string folder);
    uint32_t Open();
    // A store of someone else's: read only, through the copy its writers publish
    // (ReadersCopy.h), and only one that its owner alone could write.
    uint32_t OpenToRead();
    // Opens the readers' copy that stands now, in place of the one read before.
    uint32_t OpenCopy();
    // A reader moves on to a newer copy before it reads; takes mLock, which the caller holds.
    void FollowCopy();
    // mLock, taken for one operation, on the newest copy for a reader.
    std::unique_lock<std::mutex> Lock();
    // A writer of the machine's part publishes the readers' copy (after each commit).
    void Publish();
    void CloseDatabase();
    // The store's file by the folder's real path, a machine root named through a link included.
    void UseRealPath();
    // SQLite's connection to the file, read and written or read only (SQLITE_OPEN_...).
    uint32_t OpenDatabase(int access);
    // ERROR_REGISTRY_CORRUPT for a store of a newer build, which is left as it is.
    uint32_t CheckSchemaVersion();
    // ERROR_REGISTRY_CORRUPT for a file SQLite finds damaged, its pages or an index that no
    // longer agrees with its table (it would otherwise read on, answering from what is left,
    // and a write could be lost behind a stale index): refused once at the open, and left as
    // it is, rather than written into. The store is small: the whole check takes milliseconds.
    uint32_t CheckIntegrity();
    uint32_t CreateSchema();
    sqlite3_stmt* Prepare(const char* sql);
    uint32_t Execute(const char* sql);
    // The same for a statement run again and again (a transaction's begin and end): prepared
    // once and kept, rather than parsed at every run.
    uint32_t Run(const char* sql);
    uint32_t RetryWhileBusy(const std::function<uint32_t()>& step);
    // Error of the last failed call on the connection, as a Win32 error.
    uint32_t LastError() const;
    // The errno behind the connection's failure, read right after the failed call.
    int SystemError() const;
    // Notes `error` as a failure of this store in the thread's registry call (FailedStoreFile) and
    // returns it.
    uint32_t Failed(uint32_t error) const;
    // One write to an existing key: takes the lock, runs `change` in a transaction, then marks
    // the key changed; `change` returns its error.
    uint32_t ChangeKey(RegistryKeyId id, const std::function<uint32_t()>& change);
    // Callers hold mLock.
    uint32_t CheckKey(RegistryKeyId id);
    uint32_t FindKeyLocked(const std::u16string& foldedPath, RegistryKeyId* id, std::u16string* path);
    uint32_t CreateKeyLocked(const std::vector<std::u16string>& components, RegistryKeyId* id, bool* created);
    uint32_t Bump(RegistryKeyId id);
    // Error of a lookup that found no row: the key's own when it is gone, else `missing`.
    uint32_t NoRowError(int step, RegistryKeyId id, uint32_t missing);
    // Steps `find` (selecting name, type, data) into `value`.
    uint32_t ReadValueRow(Statement& find, RegistryKeyId id, uint32_t missing, RegistryValue* value);
    // Tells watchers in every process that a write was committed.
    void Announce();
    // Test hook: with TOLVAR_TEST_MACHINE_READS set and a machine root of the test's own
    // (TOLVAR_ROOT), every read of a value of the machine store is appended to the file
    // "<machine root>.reads" as "<key path>\t<value name>" ("*": the key's values
    // listed), so that a test learns each value the machine's programs read. Holds mLock.
    void TraceRead(RegistryKeyId id, const std::u16string& name);

    const RegistryStoreKind mKind;
    const std::string mFolder;
    std::string mPath; // by the folder's real path once opened: SQLite follows no link on the way
    bool mReadOnly = false;
    std::pair<dev_t, ino_t> mCopy{}; // the readers' copy the connection reads
    FileDescriptor mFolderFd;        // a writer of the machine's part: its folder,
    FileDescriptor mPublishLock;     // and the lock of the readers' copy
    std::mutex mLock;
    sqlite3* mDatabase = nullptr;
    std::map<const char*, sqlite3_stmt*> mStatements; // by the text's address: literals only
    struct KnownRoot
    {
        RegistryKeyId Id;
        std::u16string Path;
    };
    std::vector<KnownRoot> mKnownRoots; // under mLock
    std::unique_ptr<RegistryWatcher> mWatcher;
};
}
