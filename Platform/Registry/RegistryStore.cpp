#include "Platform/Registry/RegistryStore.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Access/ForeignMachineRoot.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Registry/ReadersCopy.h"
#include "Platform/Registry/RegistryNames.h"
#include "Platform/Registry/RegistryWatcher.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr const char* kFileName = "registry.db";
constexpr int kSchemaVersion = 1;
// How long a write waits for another process's transaction before it gives up.
constexpr int kBusyTimeoutMs = 10000;

// Waits a millisecond and tries again, up to kBusyTimeoutMs. SQLite's own busy wait sleeps up
// to 100 ms between tries; a process committing back to back holds the lock all but moments
// between its transactions, which such sparse tries keep missing until the time-out ends.
int RetryEachMillisecond(void*, int triesSoFar)
{
    if (triesSoFar >= kBusyTimeoutMs)
        return 0;
    usleep(1000);
    return 1;
}

const std::vector<std::u16string>& RootsOf(RegistryStoreKind kind)
{
    static const std::vector<std::u16string> machine = {u"HKEY_LOCAL_MACHINE", u"HKEY_CLASSES_ROOT", u"HKEY_USERS"};
    static const std::vector<std::u16string> user = {u"HKEY_CURRENT_USER"};
    return kind == RegistryStoreKind::Machine ? machine : user;
}

// Keys every Windows installation has; they exist from the start and cannot be deleted.
const std::vector<std::u16string>& SystemKeysOf(RegistryStoreKind kind)
{
    static const std::vector<std::u16string> machine = {
        u"HKEY_LOCAL_MACHINE\\Software", u"HKEY_LOCAL_MACHINE\\Software\\WOW6432Node", u"HKEY_LOCAL_MACHINE\\System"};
    static const std::vector<std::u16string> user = {u"HKEY_CURRENT_USER\\Software"};
    return kind == RegistryStoreKind::Machine ? machine : user;
}

// `systemError`: the errno behind the result, which tells the causes of an I/O error apart: a
// write that found no room is a full store, whether its disk or quota is full or the file has
// reached the size limit (which SQLite itself gives as SQLITE_FULL when the write was cut short).
uint32_t ErrorOfSqlite(int code, int systemError)
{
    switch (code & 0xFF)
    {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_LOCK_VIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_IOERR:
        if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG)
            return ERROR_DISK_FULL;
        return systemError == EROFS ? ERROR_WRITE_PROTECT : ERROR_REGISTRY_IO_FAILED;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// The failures of stores in the registry call this thread makes, for the text that names the
// file: each error once, with the first store that gave it (a call may meet several, such as a
// commit that found no room and the rollback after it).
struct StoreFailure
{
    uint32_t Error;
    std::string File;
};
thread_local std::vector<StoreFailure> callFailures;

uint32_t ErrorOfErrno(int error)
{
    switch (error)
    {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
        return ERROR_DISK_FULL;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

}

// A cached prepared statement, bound for one use and reset when it goes.
class RegistryStore::Statement
{
public:
    explicit Statement(sqlite3_stmt* statement) : mStatement(statement) {}
    ~Statement()
    {
        if (mStatement)
        {
            sqlite3_reset(mStatement);
            sqlite3_clear_bindings(mStatement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Valid() const { return mStatement != nullptr; }
    Statement& Bind(int index, int64_t value)
    {
        sqlite3_bind_int64(mStatement, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::u16string& text)
    {
        sqlite3_bind_text16(mStatement, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                            SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int index, const std::string& bytes)
    {
        sqlite3_bind_blob(mStatement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return mStatement ? sqlite3_step(mStatement) : SQLITE_ERROR; }

    int64_t Int(int column) const { return sqlite3_column_int64(mStatement, column); }
    std::u16string Text(int column) const
    {
        const void* text = sqlite3_column_text16(mStatement, column);
        int bytes = sqlite3_column_bytes16(mStatement, column);
        return text ? std::u16string(static_cast<const char16_t*>(text), bytes / sizeof(char16_t)) : std::u16string();
    }
    std::string Blob(int column) const
    {
        const void* data = sqlite3_column_blob(mStatement, column);
        int bytes = sqlite3_column_bytes(mStatement, column);
        return data ? std::string(static_cast<const char*>(data), bytes) : std::string();
    }

private:
    sqlite3_stmt* mStatement;
};

// One write: BEGIN IMMEDIATE takes the write lock at once (waiting for other writers), so a
// transaction never fails half-way on a lock; rolled back unless committed.
class RegistryStore::Transaction
{
public:
    explicit Transaction(RegistryStore& store)
        : mStore(store),
          mError(store.mReadOnly ? ERROR_ACCESS_DENIED
                                 : store.RetryWhileBusy([&store] { return store.Run("BEGIN IMMEDIATE"); }))
    {
    }
    ~Transaction()
    {
        if (mError == ERROR_SUCCESS && !mDone)
            mStore.Run("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    uint32_t Error() const { return mError; }
    uint32_t Commit()
    {
        uint32_t error = mStore.Run("COMMIT");
        if (error != ERROR_SUCCESS)
            return error; // still open: the destructor rolls it back
        mDone = true;
        mStore.Publish();
        mStore.Announce();
        return ERROR_SUCCESS;
    }

private:
    RegistryStore& mStore;
    const uint32_t mError;
    bool mDone = false;
};

std::shared_ptr<RegistryStore> RegistryStore::Get(RegistryStoreKind kind, uint32_t* error)
{
    struct Opened
    {
        pid_t Owner;
        std::shared_ptr<RegistryStore> Store;
    };
    // Never destroyed: watcher threads and other threads may use stores while the process ends.
    static std::mutex* lock = new std::mutex;
    static auto* opened = new std::map<std::string, Opened>;
    static auto* inherited = new std::vector<std::shared_ptr<RegistryStore>>;

    *error = ERROR_SUCCESS;
    std::string folder = kind == RegistryStoreKind::Machine ? MachineRoot() : UserStateFolder();
    std::lock_guard<std::mutex> guard(*lock);
    auto found = opened->find(folder);
    if (found != opened->end())
    {
        if (found->second.Owner == getpid())
            return found->second.Store;
        // Made by fork: the parent's connection is not ours to use or to close.
        inherited->push_back(std::move(found->second.Store));
        opened->erase(found);
    }
    std::shared_ptr<RegistryStore> store = OpenFolder(kind, folder, error);
    if (store)
        (*opened)[folder] = {getpid(), store};
    return store;
}

std::shared_ptr<RegistryStore> RegistryStore::OpenFolder(RegistryStoreKind kind, const std::string& folder,
                                                         uint32_t* error)
{
    std::shared_ptr<RegistryStore> store(new RegistryStore(kind, folder));
    *error = store->Failed(store->Open());
    return *error == ERROR_SUCCESS ? store : nullptr;
}

RegistryStore::RegistryStore(RegistryStoreKind kind, std::string folder)
    : mKind(kind), mFolder(std::move(folder)), mPath(mFolder + "/" + kFileName)
{
}

namespace
{
// Whether the caller writes the store in `folder`: root, or the folder's owner (a folder not
// made yet is made by its caller). Everyone else only reads it.
bool CallerWritesStoreIn(const std::string& folder)
{
    struct stat info;
    return geteuid() == 0 || stat(folder.c_str(), &info) != 0 || info.st_uid == geteuid();
}

// The mode a store file of mode `now` keeps, its writer's being `mode`: rights beyond the
// writer's are taken away and its readers may read; a store its owner made read-only stays so,
// and refuses what is written to it.
mode_t KeptMode(mode_t now, mode_t mode)
{
    return (now & mode & 07777) | (mode & 0444);
}

// The store's file and its side files (SQLite's log, its index and a rollback journal, each of
// which SQLite reads and plays back as part of the store) are their writer's alone: a side
// file of anyone else's (an older installation let the group make them), or what is no file (a
// link, a FIFO), is removed, and the modes are the writer's. Only the folder's owner or root
// reaches here, and nobody else can put anything in the folder. ERROR_ACCESS_DENIED when the
// store itself is someone else's: what they wrote is no store of the machine's.
uint32_t KeepStoreFilesOwn(int folder, uid_t owner, mode_t mode)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    {
        std::string name = std::string(kFileName) + suffix;
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        bool theirs = S_ISREG(info.st_mode) && (info.st_uid == owner || info.st_uid == 0);
        if (!*suffix && !theirs)
            return S_ISREG(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
        if (!theirs)
            unlinkat(folder, name.c_str(), 0);
        else if ((info.st_mode & 07777) != KeptMode(info.st_mode, mode))
            fchmodat(folder, name.c_str(), KeptMode(info.st_mode, mode), 0);
    }
    return ERROR_SUCCESS;
}

// A store that only its writer could have written: a regular file of root's or the folder
// owner's, writable by nobody else.
bool WrittenByOwnerAlone(const std::string& folder, const std::string& path)
{
    struct stat folderInfo, info;
    return stat(folder.c_str(), &folderInfo) == 0 && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_uid == 0 || info.st_uid == folderInfo.st_uid) && (info.st_mode & 022) == 0;
}
}

uint32_t RegistryStore::Open()
{
    std::string problem;
    bool machine = mKind == RegistryStoreKind::Machine;
    if (machine)
    {
        // Root keeps no state in a machine root of someone else's, nor reads what it holds.
        problem = ForeignMachineRootFault();
        if (!problem.empty())
        {
            OutputDebugStringA(("the registry store is not opened: " + problem + "\n").c_str());
            return ERROR_ACCESS_DENIED;
        }
    }
    // The machine's part is its owner's (root's) alone to write; the group's members read the
    // copy of it that the writers publish.
    mReadOnly = machine && !CallerWritesStoreIn(mFolder);
    mWatcher = std::make_unique<RegistryWatcher>(*this, mFolder, mReadOnly ? kReadersCopyName : kFileName);
    if (mReadOnly)
        return OpenToRead();
    if (machine && !EnsureAccessFolder(mFolder, &problem))
        return ErrorOfErrno(errno);
    // The user's folder the environment named, and why it is not the user's own.
    if (!machine && !EnsurePrivateFolder(mFolder, &problem))
    {
        if (!problem.empty())
            OutputDebugStringA(("the user's registry store is not opened: " + problem + "\n").c_str());
        return ErrorOfErrno(errno);
    }
    UseRealPath();
    // The store's files are its writer's alone, whoever else reads the machine's part.
    const mode_t mode = 0600;
    // Made here rather than by SQLite so that it starts with the access group's rights; SQLite
    // gives its side files the database's mode.
    int file = open(mPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file >= 0)
        close(file);
    else if (errno != EEXIST)
        return ErrorOfErrno(errno);
    else
    {
        // Something else in the store's place (a folder, a device) is no store to open: SQLite
        // would answer that it cannot open it, which reads as a refusal.
        struct stat info;
        if (lstat(mPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return ERROR_REGISTRY_IO_FAILED;
    }
    if (machine)
    {
        int folderFd = open(mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat folderInfo;
        uint32_t kept = ERROR_PATH_NOT_FOUND;
        if (folderFd >= 0 && fstat(folderFd, &folderInfo) == 0)
            kept = KeepStoreFilesOwn(folderFd, folderInfo.st_uid, mode);
        if (kept == ERROR_SUCCESS)
        {
            mFolderFd = FileDescriptor(folderFd);
            mPublishLock = FileDescriptor(OpenRegularFileAt(folderFd, kReadersCopyLockName, O_RDWR | O_CREAT, 0600));
            if (!mPublishLock)
                kept = ErrorOfErrno(errno);
        }
        else if (folderFd >= 0)
            close(folderFd);
        if (kept != ERROR_SUCCESS)
            return kept;
    }

    if (uint32_t error = OpenDatabase(SQLITE_OPEN_READWRITE))
        return error;
    // The log and its index stay when the last writer closes: readers, who may not make files
    // in the folder, need them there, and nobody else may make them in their place.
    int persist = 1;
    sqlite3_file_control(mDatabase, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // Two processes opening a new store at once: both switch it to WAL and create the schema,
    // which is idempotent.
    return RetryWhileBusy([this] {
        uint32_t error = CheckSchemaVersion();
        if (error == ERROR_SUCCESS)
            error = CheckIntegrity();
        if (error == ERROR_SUCCESS)
            error = Execute("PRAGMA journal_mode=WAL");
        // A commit survives its process being killed at any point (the log is written before
        // the commit returns); only a power cut may take the latest commits back, leaving the
        // store whole, as the registry this stands in for writes to disk lazily too. A flush
        // to disk at every commit made each parameter a program sets wait for the disk before
        // the other programs heard of it.
        if (error == ERROR_SUCCESS)
            error = Execute("PRAGMA synchronous=NORMAL");
        if (error == ERROR_SUCCESS)
            error = CreateSchema();
        // The readers' copy of a store made or changed by an earlier writer.
        if (error == ERROR_SUCCESS)
            Publish();
        return error;
    });
}

uint32_t RegistryStore::OpenDatabase(int access)
{
    int status =
        sqlite3_open_v2(mPath.c_str(), &mDatabase, access | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (status != SQLITE_OK)
        return ErrorOfSqlite(status, SystemError());
    sqlite3_busy_handler(mDatabase, RetryEachMillisecond, nullptr);
    sqlite3_extended_result_codes(mDatabase, 1);
    return ERROR_SUCCESS;
}

void RegistryStore::UseRealPath()
{
    char real[PATH_MAX];
    if (realpath(mFolder.c_str(), real))
        mPath = std::string(real) + "/" + kFileName;
}

uint32_t RegistryStore::OpenToRead()
{
    UseRealPath();
    mPath = mPath.substr(0, mPath.rfind('/') + 1) + kReadersCopyName;
    uint32_t error = OpenCopy();
    return error == ERROR_SUCCESS ? CheckIntegrity() : error;
}

uint32_t RegistryStore::OpenCopy()
{
    // No copy yet (no writer has published one), or not one its owner alone wrote: no keys at
    // all, as without a store.
    struct stat info;
    if (lstat(mPath.c_str(), &info) != 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    if (!S_ISREG(info.st_mode))
        return ERROR_REGISTRY_IO_FAILED;
    if (!WrittenByOwnerAlone(mFolder, mPath))
        return ERROR_ACCESS_DENIED;
    sqlite3* opened = nullptr;
    int status =
        sqlite3_open_v2(ReadersCopyUri(mPath).c_str(), &opened,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (status != SQLITE_OK)
    {
        sqlite3_close(opened);
        return Failed(ErrorOfSqlite(status, errno));
    }
    sqlite3_extended_result_codes(opened, 1);
    {
        std::lock_guard<std::mutex> guard(mLock);
        CloseDatabase();
        mDatabase = opened;
        mCopy = {info.st_dev, info.st_ino};
    }
    uint32_t error = CheckSchemaVersion();
    if (error != ERROR_SUCCESS)
        return error;
    std::lock_guard<std::mutex> guard(mLock);
    Statement version(Prepare("PRAGMA user_version"));
    if (version.Step() != SQLITE_ROW)
        return LastError();
    return version.Int(0) == kSchemaVersion ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

void RegistryStore::FollowCopy()
{
    struct stat info;
    if (!mReadOnly || lstat(mPath.c_str(), &info) != 0 || (info.st_dev == mCopy.first && info.st_ino == mCopy.second))
        return;
    // A newer copy: read it from now on. One that cannot be opened leaves the last one read.
    mLock.unlock();
    OpenCopy();
    mLock.lock();
}

std::unique_lock<std::mutex> RegistryStore::Lock()
{
    std::unique_lock<std::mutex> guard(mLock);
    FollowCopy();
    return guard;
}

void RegistryStore::Publish()
{
    // Where no other account may pass into the folder (a private root of a test's), nobody would
    // read a copy: none is written, which spares every commit the copy's cost.
    struct stat folder;
    if (!mPublishLock || fstat(mFolderFd.Get(), &folder) != 0 || (folder.st_mode & 0011) == 0)
        return;
    std::string problem = PublishReadersCopy(mDatabase, mFolderFd.Get(), mPublishLock.Get());
    if (!problem.empty())
        OutputDebugStringA(("the copy of the registry store that other accounts read is not written (they read "
                            "none until the next write): " +
                            problem + "\n")
                               .c_str());
}

void RegistryStore::CloseDatabase()
{
    for (auto& entry : mStatements)
        sqlite3_finalize(entry.second);
    mStatements.clear();
    if (mDatabase)
        sqlite3_close(mDatabase);
    mDatabase = nullptr;
}

RegistryStore::~RegistryStore()
{
    CloseDatabase();
}

uint32_t RegistryStore::CheckSchemaVersion()
{
    std::lock_guard<std::mutex> guard(mLock);
    Statement version(Prepare("PRAGMA user_version"));
    if (version.Step() != SQLITE_ROW)
        return LastError();
    return version.Int(0) > kSchemaVersion ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
}

uint32_t RegistryStore::CheckIntegrity()
{
    std::lock_guard<std::mutex> guard(mLock);
    Statement check(Prepare("PRAGMA integrity_check(1)"));
    if (check.Step() != SQLITE_ROW)
        return LastError();
    return check.Text(0) == u"ok" ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

uint32_t RegistryStore::CreateSchema()
{
    std::lock_guard<std::mutex> guard(mLock);
    Transaction transaction(*this);
    if (transaction.Error() != ERROR_SUCCESS)
        return transaction.Error();
    Statement version(Prepare("PRAGMA user_version"));
    if (version.Step() != SQLITE_ROW)
        return LastError();
    int64_t current = version.Int(0);
    if (current == kSchemaVersion)
        return ERROR_SUCCESS;
    if (current != 0)
        return ERROR_REGISTRY_CORRUPT; // written by a newer build: not ours to change
    // A statement of several literals stands in parentheses: an element, not a missed comma.
    static const char* const schema[] = {
        // parent 0: a root key. folded_path: the path upper-cased (RegistryNames.h).
        ("CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL, "
         "path TEXT NOT NULL, folded_path TEXT NOT NULL UNIQUE, protected INTEGER NOT NULL DEFAULT 0, "
         "changes INTEGER NOT NULL DEFAULT 0, tree_changes INTEGER NOT NULL DEFAULT 0)"),
        "CREATE INDEX keys_by_parent ON keys(parent, folded_path)",
        // id: the creation order that enumeration follows.
        ("CREATE TABLE \"values\"(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name TEXT NOT NULL, "
         "folded_name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, folded_name))"),
    };
    for (const char* statement : schema)
        if (uint32_t error = Execute(statement))
            return error;
    for (const auto& root : RootsOf(mKind))
    {
        Statement insert(Prepare("INSERT INTO keys(parent, name, path, folded_path) VALUES(0, ?1, ?1, ?2)"));
        if (insert.Bind(1, root).Bind(2, FoldRegistryName(root)).Step() != SQLITE_DONE)
            return LastError();
    }
    for (const auto& path : SystemKeysOf(mKind))
    {
        std::vector<std::u16string> components;
        SplitRegistryPath(path, &components);
        RegistryKeyId id;
        bool created;
        if (uint32_t error = CreateKeyLocked(components, &id, &created))
            return error;
        Statement protect(Prepare("UPDATE keys SET protected = 1 WHERE id = ?"));
        if (protect.Bind(1, id).Step() != SQLITE_DONE)
            return LastError();
    }
    if (uint32_t error = Execute("PRAGMA user_version = 1"))
        return error;
    return transaction.Commit();
}

sqlite3_stmt* RegistryStore::Prepare(const char* sql)
{
    auto found = mStatements.find(sql);
    if (found != mStatements.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(mDatabase, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    mStatements[sql] = statement;
    return statement;
}

uint32_t RegistryStore::Execute(const char* sql)
{
    int status = sqlite3_exec(mDatabase, sql, nullptr, nullptr, nullptr);
    return Failed(ErrorOfSqlite(status, SystemError()));
}

uint32_t RegistryStore::Run(const char* sql)
{
    Statement statement(Prepare(sql));
    const int step = statement.Step();
    return step == SQLITE_DONE || step == SQLITE_ROW ? ERROR_SUCCESS : Failed(ErrorOfSqlite(step, SystemError()));
}

uint32_t RegistryStore::RetryWhileBusy(const std::function<uint32_t()>& step)
{
    // SQLite answers SQLITE_BUSY at once, without its busy handler, where waiting could
    // deadlock: upgrading a read lock while the store switches to WAL, or while another process
    // still does. The steps given here hold nothing when they fail, so try again for as long as
    // a writer would wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;)
    {
        uint32_t error = step();
        if (error != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline)
            return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

uint32_t RegistryStore::LastError() const
{
    uint32_t error = ErrorOfSqlite(sqlite3_errcode(mDatabase), SystemError());
    return Failed(error == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : error);
}

int RegistryStore::SystemError() const
{
    // SQLite does not keep the errno of a failed write in every version (a write to the log
    // leaves sqlite3_system_errno 0); right after the failed call errno still holds it.
    int kept = mDatabase ? sqlite3_system_errno(mDatabase) : 0;
    return kept ? kept : errno;
}

uint32_t RegistryStore::Failed(uint32_t error) const
{
    if (error != ERROR_SUCCESS && FailedStoreFile(error).empty())
        callFailures.push_back({error, mPath});
    return error;
}

std::string RegistryStore::FailedStoreFile(uint32_t error)
{
    for (const StoreFailure& failure : callFailures)
        if (failure.Error == error)
            return failure.File;
    return std::string();
}

void RegistryStore::ForgetFailure()
{
    callFailures.clear();
}

void RegistryStore::Announce()
{
    // Watchers in other processes wait for changes of the database files; a commit may have
    // written nothing they can see (an fsync, the shared index), so mark the file itself.
    utimensat(AT_FDCWD, mPath.c_str(), nullptr, 0);
}

bool RegistryStore::HoldsRoot(const std::u16string& rootName) const
{
    for (const auto& root : RootsOf(mKind))
        if (RegistryNamesEqual(root, rootName))
            return true;
    return false;
}

uint32_t RegistryStore::CheckKey(RegistryKeyId id)
{
    Statement exists(Prepare("SELECT 1 FROM keys WHERE id = ?"));
    int step = exists.Bind(1, id).Step();
    if (step == SQLITE_ROW)
        return ERROR_SUCCESS;
    return step == SQLITE_DONE ? ERROR_KEY_DELETED : LastError();
}

uint32_t RegistryStore::FindKeyLocked(const std::u16string& foldedPath, RegistryKeyId* id, std::u16string* path)
{
    Statement find(Prepare("SELECT id, path FROM keys WHERE folded_path = ?"));
    int step = find.Bind(1, foldedPath).Step();
    if (step == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW)
        return LastError();
    *id = find.Int(0);
    if (path)
        *path = find.Text(1);
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::Bump(RegistryKeyId id)
{
    // Counting up cannot break a constraint, and "OR IGNORE" tells SQLite so: it then keeps no
    // statement journal for these updates, which it otherwise opens (taking memory for it) for
    // each one inside the write's transaction. The tree counts of the key and of every key above
    // it are walked up a row at a time: one update of them all through a recursive query built
    // two temporary tables at every write. Each key's parent is read by a query of its own: an
    // update that returned it would gather its one row in a temporary table too. Bounded by the
    // deepest a path can go, against a store whose parents were made to run in a circle.
    Statement own(Prepare("UPDATE OR IGNORE keys SET changes = changes + 1 WHERE id = ?"));
    if (own.Bind(1, id).Step() != SQLITE_DONE)
        return LastError();
    constexpr int kDeepestKey = 512;
    RegistryKeyId key = id;
    for (int depth = 0; key != 0 && depth < kDeepestKey; ++depth)
    {
        RegistryKeyId parent;
        {
            Statement find(Prepare("SELECT parent FROM keys WHERE id = ?"));
            const int step = find.Bind(1, key).Step();
            if (step == SQLITE_DONE)
                return ERROR_SUCCESS; // no such key
            if (step != SQLITE_ROW)
                return LastError();
            parent = find.Int(0);
        }
        Statement tree(Prepare("UPDATE OR IGNORE keys SET tree_changes = tree_changes + 1 WHERE id = ?"));
        if (tree.Bind(1, key).Step() != SQLITE_DONE)
            return LastError();
        key = parent;
    }
    return key == 0 ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

uint32_t RegistryStore::FindKey(const std::u16string& path, RegistryKeyId* id)
{
    auto guard = Lock();
    return FindKeyLocked(FoldRegistryName(path), id, nullptr);
}

uint32_t RegistryStore::FindRoot(const std::u16string& rootName, RegistryKeyId* id)
{
    auto guard = Lock();
    for (const KnownRoot& root : mKnownRoots)
        if (RegistryNamesEqual(root.Path, rootName))
        {
            *id = root.Id;
            return ERROR_SUCCESS;
        }
    KnownRoot root;
    if (uint32_t error = FindKeyLocked(FoldRegistryName(rootName), &root.Id, &root.Path))
        return error;
    *id = root.Id;
    mKnownRoots.push_back(std::move(root));
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::CreateKeyLocked(const std::vector<std::u16string>& components, RegistryKeyId* id, bool* created)
{
    if (components.empty() || !HoldsRoot(components[0]))
        return ERROR_INVALID_HANDLE;
    RegistryKeyId parent = 0;
    std::u16string parentPath;
    std::u16string folded;
    for (size_t i = 0; i < components.size(); ++i)
    {
        if (i)
            folded += u'\\';
        folded += FoldRegistryName(components[i]);
        RegistryKeyId key;
        std::u16string path;
        uint32_t error = FindKeyLocked(folded, &key, &path);
        *created = error == ERROR_FILE_NOT_FOUND;
        if (*created)
        {
            path = parentPath + u"\\" + components[i];
            Statement insert(Prepare("INSERT INTO keys(parent, name, path, folded_path) VALUES(?, ?, ?, ?)"));
            if (insert.Bind(1, parent).Bind(2, components[i]).Bind(3, path).Bind(4, folded).Step() != SQLITE_DONE)
                return LastError();
            key = sqlite3_last_insert_rowid(mDatabase);
            if ((error = Bump(parent)))
                return error;
        }
        else if (error != ERROR_SUCCESS)
            return error;
        parent = key;
        parentPath = path;
    }
    *id = parent;
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::CreateKey(const std::u16string& path, RegistryKeyId* id, bool* created)
{
    std::vector<std::u16string> components;
    if (!SplitRegistryPath(path, &components))
        return ERROR_BAD_PATHNAME;
    auto guard = Lock();
    // Most calls open a key that exists: no write, no transaction.
    if (FindKeyLocked(FoldRegistryName(JoinRegistryPath(components)), id, nullptr) == ERROR_SUCCESS)
    {
        *created = false;
        return ERROR_SUCCESS;
    }
    Transaction transaction(*this);
    if (transaction.Error() != ERROR_SUCCESS)
        return transaction.Error();
    if (uint32_t error = CreateKeyLocked(components, id, created))
        return error;
    return transaction.Commit();
}

uint32_t RegistryStore::GetKeyPath(RegistryKeyId id, std::u16string* path)
{
    auto guard = Lock();
    for (const KnownRoot& root : mKnownRoots)
        if (root.Id == id)
        {
            *path = root.Path;
            return ERROR_SUCCESS;
        }
    Statement find(Prepare("SELECT path FROM keys WHERE id = ?"));
    int step = find.Bind(1, id).Step();
    if (step == SQLITE_DONE)
        return ERROR_KEY_DELETED;
    if (step != SQLITE_ROW)
        return LastError();
    *path = find.Text(0);
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::EnumKey(RegistryKeyId id, uint32_t index, std::u16string* name)
{
    auto guard = Lock();
    Statement find(Prepare("SELECT name FROM keys WHERE parent = ? ORDER BY folded_path LIMIT 1 OFFSET ?"));
    int step = find.Bind(1, id).Bind(2, index).Step();
    if (step != SQLITE_ROW)
        return NoRowError(step, id, ERROR_NO_MORE_ITEMS);
    *name = find.Text(0);
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::QueryInfo(RegistryKeyId id, RegistryKeyInfo* info)
{
    auto guard = Lock();
    if (uint32_t error = CheckKey(id))
        return error;
    // Name lengths count UTF-16 units, as the callers' name buffers do; SQLite's length()
    // counts characters, and one beyond the basic plane takes two units.
    auto countNames = [this, id](const char* sql, uint32_t* count, uint32_t* longest) {
        Statement names(Prepare(sql));
        names.Bind(1, id);
        *count = 0;
        *longest = 0;
        int step;
        while ((step = names.Step()) == SQLITE_ROW)
        {
            ++*count;
            *longest = std::max(*longest, static_cast<uint32_t>(names.Text(0).size()));
        }
        return step == SQLITE_DONE ? ERROR_SUCCESS : LastError();
    };
    if (uint32_t error =
            countNames("SELECT name FROM keys WHERE parent = ?", &info->SubKeys, &info->MaxSubKeyNameLength))
        return error;
    if (uint32_t error =
            countNames("SELECT name FROM \"values\" WHERE key = ?", &info->Values, &info->MaxValueNameLength))
        return error;
    Statement values(Prepare("SELECT ifnull(max(length(data)), 0) FROM \"values\" WHERE key = ?"));
    if (values.Bind(1, id).Step() != SQLITE_ROW)
        return LastError();
    info->MaxValueLength = static_cast<uint32_t>(values.Int(0));
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::DeleteKey(const std::u16string& path)
{
    std::vector<std::u16string> components;
    if (!SplitRegistryPath(path, &components))
        return ERROR_BAD_PATHNAME;
    auto guard = Lock();
    Transaction transaction(*this);
    if (transaction.Error() != ERROR_SUCCESS)
        return transaction.Error();
    Statement find(
        Prepare("SELECT id, parent, protected, EXISTS(SELECT 1 FROM keys AS child WHERE child.parent = keys.id) "
                "FROM keys WHERE folded_path = ?"));
    int step = find.Bind(1, FoldRegistryName(JoinRegistryPath(components))).Step();
    if (step == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW)
        return LastError();
    RegistryKeyId id = find.Int(0);
    RegistryKeyId parent = find.Int(1);
    if (parent == 0 || find.Int(2) != 0 || find.Int(3) != 0)
        return ERROR_ACCESS_DENIED;
    Statement values(Prepare("DELETE FROM \"values\" WHERE key = ?"));
    Statement key(Prepare("DELETE FROM keys WHERE id = ?"));
    if (values.Bind(1, id).Step() != SQLITE_DONE || key.Bind(1, id).Step() != SQLITE_DONE)
        return LastError();
    if (uint32_t error = Bump(parent))
        return error;
    return transaction.Commit();
}

uint32_t RegistryStore::ChangeKey(RegistryKeyId id, const std::function<uint32_t()>& change)
{
    auto guard = Lock();
    Transaction transaction(*this);
    if (transaction.Error() != ERROR_SUCCESS)
        return transaction.Error();
    if (uint32_t error = CheckKey(id))
        return error;
    if (uint32_t error = change())
        return error;
    if (uint32_t error = Bump(id))
        return error;
    return transaction.Commit();
}

uint32_t RegistryStore::NoRowError(int step, RegistryKeyId id, uint32_t missing)
{
    if (step != SQLITE_DONE)
        return LastError();
    uint32_t error = CheckKey(id);
    return error == ERROR_SUCCESS ? missing : error;
}

uint32_t RegistryStore::ReadValueRow(Statement& find, RegistryKeyId id, uint32_t missing, RegistryValue* value)
{
    int step = find.Step();
    if (step != SQLITE_ROW)
        return NoRowError(step, id, missing);
    value->Name = find.Text(0);
    value->Type = static_cast<uint32_t>(find.Int(1));
    value->Data = find.Blob(2);
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::SetProtected(RegistryKeyId id, bool protect)
{
    return ChangeKey(id, [&] {
        Statement update(Prepare("UPDATE keys SET protected = ? WHERE id = ?"));
        return update.Bind(1, protect ? 1 : 0).Bind(2, id).Step() == SQLITE_DONE ? ERROR_SUCCESS : LastError();
    });
}

uint32_t RegistryStore::IsProtected(RegistryKeyId id, bool* protect)
{
    auto guard = Lock();
    Statement find(Prepare("SELECT protected FROM keys WHERE id = ?"));
    int step = find.Bind(1, id).Step();
    if (step == SQLITE_DONE)
        return ERROR_KEY_DELETED;
    if (step != SQLITE_ROW)
        return LastError();
    *protect = find.Int(0) != 0;
    return ERROR_SUCCESS;
}

void RegistryStore::TraceRead(RegistryKeyId id, const std::u16string& name)
{
    static const int trace = [] {
        // The file lies beside the machine root TOLVAR_ROOT names, never where the environment
        // says: root run with a member's environment (`sudo -E`) would create or append to any
        // file the member named.
        const char* on = std::getenv("TOLVAR_TEST_MACHINE_READS");
        if (!on || !*on || !Platform::MachineRootIsPrivate())
            return -1;
        const std::string file = Platform::MachineRoot() + ".reads";
        return open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    }();
    if (trace < 0 || mKind != RegistryStoreKind::Machine)
        return;
    Statement find(Prepare("SELECT path FROM keys WHERE id = ?"));
    if (find.Bind(1, id).Step() != SQLITE_ROW)
        return;
    std::u16string line = find.Text(0) + u"\t" + name + u"\n";
    std::string text = Utf16ToUtf8(line.data(), line.size());
    if (write(trace, text.data(), text.size()) < 0)
    {
    }
}

uint32_t RegistryStore::QueryValue(RegistryKeyId id, const std::u16string& name, RegistryValue* value)
{
    auto guard = Lock();
    TraceRead(id, name);
    Statement find(Prepare("SELECT name, type, data FROM \"values\" WHERE key = ? AND folded_name = ?"));
    find.Bind(1, id).Bind(2, FoldRegistryName(name));
    return ReadValueRow(find, id, ERROR_FILE_NOT_FOUND, value);
}

uint32_t RegistryStore::SetValue(RegistryKeyId id, const std::u16string& name, uint32_t type, const std::string& data)
{
    return ChangeKey(id, [&] {
        Statement upsert(
            Prepare("INSERT INTO \"values\"(key, name, folded_name, type, data) VALUES(?, ?, ?, ?, ?) "
                    "ON CONFLICT(key, folded_name) DO UPDATE SET type = excluded.type, data = excluded.data"));
        return upsert.Bind(1, id)
                           .Bind(2, name)
                           .Bind(3, FoldRegistryName(name))
                           .Bind(4, type)
                           .BindBlob(5, data)
                           .Step() == SQLITE_DONE
                   ? ERROR_SUCCESS
                   : LastError();
    });
}

uint32_t RegistryStore::DeleteValue(RegistryKeyId id, const std::u16string& name)
{
    return ChangeKey(id, [&]() -> uint32_t {
        Statement remove(Prepare("DELETE FROM \"values\" WHERE key = ? AND folded_name = ?"));
        if (remove.Bind(1, id).Bind(2, FoldRegistryName(name)).Step() != SQLITE_DONE)
            return LastError();
        return sqlite3_changes(mDatabase) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    });
}

uint32_t RegistryStore::EnumValue(RegistryKeyId id, uint32_t index, RegistryValue* value)
{
    auto guard = Lock();
    if (index == 0)
        TraceRead(id, u"*");
    Statement find(Prepare("SELECT name, type, data FROM \"values\" WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?"));
    find.Bind(1, id).Bind(2, index);
    return ReadValueRow(find, id, ERROR_NO_MORE_ITEMS, value);
}

uint32_t RegistryStore::ReadChangeCounter(RegistryKeyId id, bool subtree, int64_t* counter)
{
    auto guard = Lock();
    Statement find(
        Prepare(subtree ? "SELECT tree_changes FROM keys WHERE id = ?" : "SELECT changes FROM keys WHERE id = ?"));
    int step = find.Bind(1, id).Step();
    if (step == SQLITE_DONE)
        return ERROR_KEY_DELETED;
    if (step != SQLITE_ROW)
        return LastError();
    *counter = find.Int(0);
    return ERROR_SUCCESS;
}
}
