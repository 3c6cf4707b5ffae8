#include "ZIZizuzorir/ControlBase/SkinFolderCommit.h"

#include "ZIZizuzorir/System/DebugStream.h"
#include "ZIZizuzorir/Utilities/Storage/StagedTextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace VX
{
namespace fs = std::filesystem;

namespace
{
bool Exists(const fs::path& path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0;
}

// Removes the temporary files a killed writer left beside the file.
void RemoveLeftTemporaries(const fs::path& file)
{
    std::error_code error;
    const std::string name = file.filename().string();
    for (fs::directory_iterator entry(file.parent_path(), error), end; !error && entry != end; entry.increment(error))
        if (StagedTextFile::IsTemporaryName(name, entry->path().filename().string()) &&
            !fs::is_directory(entry->symlink_status()))
            unlink(entry->path().c_str());
}

// The record removed once nothing `failed` (which is the result then), else kept for the next
// load or save to try again.
std::string RemoveRecordUnless(const fs::path& folder, const std::string& failed) noexcept
{
    if (!failed.empty())
        return failed;
    try
    {
        RemoveSkinCommitRecord(folder);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

// Puts back what the record's commit changed, last file first: the files kept aside go back into
// their places (over the new ones), new files where there was none go, and so do the temporary
// files beside them, the folders made (when empty) and the record. "" or what could not be put
// back, the record then staying.
std::string PutBack(const fs::path& folder, const SkinCommitRecord& record) noexcept
{
    std::string failed;
    for (auto file = record.Files.rbegin(); file != record.Files.rend(); ++file)
    {
        const fs::path path = folder / file->Path;
        if (file->Written)
            RemoveLeftTemporaries(path);
        const fs::path kept = record.KeptPath(folder, *file);
        const bool restore = file->Kept && Exists(kept);
        if (restore ? rename(kept.c_str(), path.c_str()) != 0
                    : file->Written && !file->Kept && unlink(path.c_str()) != 0 && errno != ENOENT)
            failed += (failed.empty() ? "" : ", ") + file->Path + ": " + std::strerror(errno);
    }
    for (auto made = record.Folders.rbegin(); made != record.Folders.rend(); ++made)
        rmdir((folder / *made).c_str());
    return RemoveRecordUnless(folder, failed);
}

// Removes what the record's commit, done, kept aside, then the record.
std::string Finish(const fs::path& folder, const SkinCommitRecord& record) noexcept
{
    std::string failed;
    for (const SkinCommitRecord::File& file : record.Files)
        if (file.Kept && unlink(record.KeptPath(folder, file).c_str()) != 0 && errno != ENOENT)
            failed += (failed.empty() ? "" : ", ") + file.Path + ": " + std::strerror(errno);
    return RemoveRecordUnless(folder, failed);
}

// With the folder locked: finishes or puts back a commit recorded there. Raises when the record
// is not taken.
std::string RecoverLocked(const fs::path& folder)
{
    // A record being written when its writer was killed is none: its commit had not begun.
    RemoveLeftTemporaries(folder / SkinCommitRecord::kFileName);
    const std::optional<SkinCommitRecord> record = ReadSkinCommitRecord(folder);
    if (!record)
        return {};
    DebugOutput::Stream() << "skin: " << (record->Done ? "finishing" : "putting back") << " a commit cut short in "
                          << folder.string() << std::endl;
    return record->Done ? Finish(folder, *record) : PutBack(folder, *record);
}

[[noreturn]] void FailFile(const std::string& path, const std::string& why)
{
    throw std::runtime_error(path + ": " + why);
}
}

SkinFolderCommit::SkinFolderCommit(const fs::path& folder)
    : mFolder(fs::absolute(folder).lexically_normal()), mLock(mFolder)
{
    std::string left;
    try
    {
        left = RecoverLocked(mFolder);
    }
    catch (const std::exception& error)
    {
        left = error.what();
    }
    if (!left.empty())
        throw std::runtime_error("an earlier commit into the folder was cut short and cannot be put right (" + left +
                                 "); nothing was written");
}

SkinFolderCommit::~SkinFolderCommit()
{
    RollBack();
}

fs::path SkinFolderCommit::Below(const fs::path& path) const
{
    const fs::path below = fs::absolute(path).lexically_normal().lexically_relative(mFolder);
    if (below.empty() || *below.begin() == ".." || below == ".")
        FailFile(path.string(), "not below the folder written into");
    return below;
}

void SkinFolderCommit::Write(const fs::path& path)
{
    mRecord.Files.push_back({Below(path).string(), false, true});
}

void SkinFolderCommit::Remove(const fs::path& path)
{
    mRecord.Files.push_back({Below(path).string(), true, false});
}

void SkinFolderCommit::Begin()
{
    mRecord.Tag = RandomFileTag();
    std::set<std::string> missing;
    for (SkinCommitRecord::File& file : mRecord.Files)
    {
        if (!file.Written)
            continue;
        const fs::path path = mFolder / file.Path;
        struct stat status = {};
        if (lstat(path.c_str(), &status) == 0)
            file.Kept = true;
        else if (errno != ENOENT)
            FailFile(file.Path, std::strerror(errno));
        fs::path level;
        const fs::path parent = fs::path(file.Path).parent_path();
        for (const fs::path& part : parent)
        {
            level /= part;
            if (!Exists(mFolder / level) && missing.insert(level.string()).second)
                mRecord.Folders.push_back(level.string());
        }
    }
    mBegun = true;
    WriteSkinCommitRecord(mFolder, mRecord);
}

void SkinFolderCommit::Apply(std::vector<StagedTextFile>& staged)
{
    auto next = staged.begin();
    std::set<std::string> folders;
    for (const SkinCommitRecord::File& file : mRecord.Files)
        if (file.Kept && !file.Written &&
            renameat2(AT_FDCWD, (mFolder / file.Path).c_str(), AT_FDCWD, mRecord.KeptPath(mFolder, file).c_str(),
                      RENAME_NOREPLACE) != 0)
            FailFile(file.Path, std::string("failed to remove file: ") + std::strerror(errno));
    for (const SkinCommitRecord::File& file : mRecord.Files)
    {
        if (!file.Written)
            continue;
        if (next == staged.end())
            FailFile(file.Path, "no file staged for it");
        if (file.Kept && renameat2(AT_FDCWD, (mFolder / file.Path).c_str(), AT_FDCWD,
                                   mRecord.KeptPath(mFolder, file).c_str(), RENAME_NOREPLACE) != 0)
            FailFile(file.Path, std::string("failed to write file: ") + std::strerror(errno));
        try
        {
            (next++)->Commit(/*syncFolder*/ false);
            folders.insert((mFolder / file.Path).parent_path().string());
        }
        catch (const std::exception& error)
        {
            FailFile(file.Path, error.what());
        }
    }
    for (const std::string& folder : folders)
        SyncFolder(folder);
    // Every new file is in place: the record says so, and from here on a kill leaves them.
    SkinCommitRecord done = mRecord;
    done.Done = true;
    WriteSkinCommitRecord(mFolder, done);
    mRecord.Done = true;
    if (const std::string left = Finish(mFolder, mRecord); !left.empty())
        DebugOutput::Stream() << "skin: the files kept aside in " << mFolder.string()
                              << " stay until the next load or save: " << left << std::endl;
}

std::string SkinFolderCommit::RollBack() noexcept
{
    if (!mBegun || mRecord.Done)
        return {};
    mBegun = false;
    return PutBack(mFolder, mRecord);
}

std::string RecoverSkinFolder(const fs::path& folder)
{
    if (!Exists(folder / SkinCommitRecord::kFileName) && !Exists(folder / SkinFolderLock::kFileName))
        return {};
    try
    {
        SkinFolderLock lock(folder, std::nothrow);
        return lock.Held() ? RecoverLocked(folder) : std::string();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
}
}
