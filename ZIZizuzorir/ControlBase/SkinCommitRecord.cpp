/*
 * Turns the files and folders a commit touches into JSON and back, and refuses a record whose
 * paths lead outside its folder. Writing passes the text of FormatSkinCommitRecord to a
 * StagedTextFile. Reading opens the file, lets ParseSkinCommitRecord judge the text alone, and
 * only then compares the named paths with the links on disk. A refusal is thrown as
 * std::runtime_error, so a caller never gets a half-checked record.
 */
#include "ZIZizuzorir/ControlBase/SkinCommitRecord.h"

#include "ZIZizuzorir/Utilities/Storage/StagedTextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace VX
{
namespace fs = std::filesystem;

namespace
{
// A record names every file of one commit; a save writes far fewer.
constexpr off_t kLargestRecord = off_t(16) << 20;
constexpr int kDeepestLevel = 3;

[[noreturn]] void Refuse(const std::string& why)
{
    throw std::runtime_error(std::string(SkinCommitRecord::kFileName) + " is not taken: " + why);
}

bool IsTag(const std::string& tag)
{
    // KeptPath puts the tag into a file name, so this alphabet keeps slashes and dots out of it.
    // Capital digits are refused too.
    return tag.size() == 12 && tag.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A path of plain names below the folder: relative, no "." or "..", nothing empty between slashes.
void RequireRelative(const std::string& text)
{
    const fs::path path(text);
    // A NUL would end the name early in c_str(), and the path used would differ from the one
    // checked.
    bool plain = !text.empty() && text.find('\0') == std::string::npos && !path.is_absolute();
    for (const fs::path& part : path)
        plain = plain && !part.empty() && part != "." && part != "..";
    if (!plain)
        Refuse("malformed: it names a path outside the folder: " + text);
}

// A path below the folder reached through no link (`last`: its own place being none either, as
// a folder's).
void RequireNoLink(const fs::path& folder, const std::string& text, bool last)
{
    const fs::path path(text);
    fs::path walked = folder;
    size_t parts = std::distance(path.begin(), path.end());
    for (const fs::path& part : path)
    {
        // For "a/b/c" the count falls to 2, 1 and 0: "a" and "a/b" are looked up, and "a/b/c" only
        // when `last` is set.
        walked /= part;
        if (--parts == 0 && !last)
            break;
        struct stat status = {};
        // A part that is not there ends the walk without refusal: a commit may stop before it has
        // made the folders it names.
        if (lstat(walked.c_str(), &status) != 0)
            break;
        if (S_ISLNK(status.st_mode))
            Refuse("it names a path through a link: " + text);
    }
}

std::string ReadOwnFile(const fs::path& path)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a pipe.
    // The checks below ask the descriptor, not the path, so they hold for the very file that is
    // read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Refuse(std::strerror(errno));
    struct stat status = {};
    std::string text;
    const bool own = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
                     (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && status.st_size <= kLargestRecord;
    if (own)
    {
        text.resize(size_t(status.st_size));
        size_t done = 0;
        // A read may return less than asked, so the loop runs until the size is reached or read
        // gives 0 or -1. If 300 bytes are expected and 200 and then 0 arrive, the text is cut to
        // 200.
        for (ssize_t got = 1; done < text.size() && got > 0; done += got > 0 ? size_t(got) : 0)
            got = read(fd, text.data() + done, text.size() - done);
        text.resize(done);
    }
    close(fd);
    if (!own)
        Refuse("not a file of this account's alone of at most " + std::to_string(kLargestRecord) + " bytes");
    return text;
}
}

fs::path SkinCommitRecord::KeptPath(const fs::path& folder, const File& file) const
{
    return folder / (file.Path + "." + Tag + ".kept");
}

std::string FormatSkinCommitRecord(const SkinCommitRecord& record)
{
    nlohmann::json files = nlohmann::json::array(), folders = record.Folders;
    for (const SkinCommitRecord::File& file : record.Files)
        files.push_back({{"path", file.Path}, {"kept", file.Kept}, {"written", file.Written}});
    const nlohmann::json document = {{"version", 1},
                                     {"state", record.Done ? "done" : "pending"},
                                     {"tag", record.Tag},
                                     {"files", files},
                                     {"folders", folders}};
    // dump throws on text that is not valid UTF-8; WriteSkinCommitRecord formats inside its try,
    // so this too reaches its caller as a std::runtime_error.
    return document.dump(1, '\t') + "\n";
}

SkinCommitRecord ParseSkinCommitRecord(const std::string& text)
{
    SkinCommitRecord record;
    try
    {
        // A record nests three levels (its object, the list of files, a file): deeper is no record,
        // refused as it is read.
        const nlohmann::json document =
            nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                // The outer object starts at depth 0, the list of files at 1, a file at 2, and its
                // keys and values are at 3; anything inside such a value would be at 4.
                if (depth > kDeepestLevel)
                    Refuse("malformed: nested deeper than a record");
                return true;
            });
        const std::string state = document.at("state").get<std::string>();
        if (document.at("version").get<int>() != 1 || (state != "pending" && state != "done"))
            Refuse("a record of another kind");
        record.Done = state == "done";
        record.Tag = document.at("tag").get<std::string>();
        for (const nlohmann::json& file : document.at("files"))
            record.Files.push_back(
                {file.at("path").get<std::string>(), file.at("kept").get<bool>(), file.at("written").get<bool>()});
        record.Folders = document.at("folders").get<std::vector<std::string>>();
    }
    catch (const nlohmann::json::exception& error)
    {
        // Broken syntax, a missing key and a value of the wrong type all end here. What Refuse
        // throws above is no json::exception and passes by with its own reason.
        Refuse(std::string("malformed: ") + error.what());
    }
    if (!IsTag(record.Tag))
        Refuse("malformed: the tag " + record.Tag);
    for (const SkinCommitRecord::File& file : record.Files)
        RequireRelative(file.Path);
    for (const std::string& made : record.Folders)
        RequireRelative(made);
    return record;
}

void WriteSkinCommitRecord(const fs::path& folder, const SkinCommitRecord& record)
{
    try
    {
        // Mode 0600 also satisfies ReadOwnFile, which turns down a record that group or others can
        // write.
        StagedTextFile staged((folder / SkinCommitRecord::kFileName).string(), FormatSkinCommitRecord(record), 0600);
        staged.Commit();
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(std::string(SkinCommitRecord::kFileName) + ": " + error.what());
    }
}

std::optional<SkinCommitRecord> ReadSkinCommitRecord(const fs::path& folder)
{
    const fs::path path = folder / SkinCommitRecord::kFileName;
    struct stat status = {};
    // lstat sees a dangling link as present, so it goes on to be refused instead of passing for no
    // record. Any other failure also goes on, and the open in ReadOwnFile reports its cause.
    if (lstat(path.c_str(), &status) != 0 && errno == ENOENT)
        return std::nullopt;
    SkinCommitRecord record = ParseSkinCommitRecord(ReadOwnFile(path));
    for (const SkinCommitRecord::File& file : record.Files)
        RequireNoLink(folder, file.Path, false);
    for (const std::string& made : record.Folders)
        RequireNoLink(folder, made, true);
    return record;
}

void RemoveSkinCommitRecord(const fs::path& folder)
{
    // A record already gone counts as removed, so a repeated call does no harm.
    if (unlink((folder / SkinCommitRecord::kFileName).c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error(std::string(SkinCommitRecord::kFileName) +
                                 ": cannot be removed: " + std::strerror(errno));
}
}
