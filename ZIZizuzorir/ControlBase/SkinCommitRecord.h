#pragma once
// The record of a commit of a skin folder's files, the hidden file ".skin-commit" in the folder:
// written, synced, before the commit changes anything, marked done once every file is in place,
// and removed once what the commit kept aside is gone. A program killed during a commit leaves it
// behind, and the next load or save of the folder puts back what it names (a commit not done)
// or removes what was kept aside (one done). The record is readable and writable by its owner
// alone; only a record of the running account's own is acted on, and only on paths below the
// folder reached through no link, so that a record planted in a shared folder moves or removes
// nothing of anyone's.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace VX
{
struct SkinCommitRecord
{
    static constexpr const char* kFileName = ".skin-commit";

    // One file of the commit, by its path below the folder: a file there before is moved aside
    // to "<file>.<tag>.kept" (`Kept`), and the new one is renamed into its place (`Written`; a
    // file only kept is one the commit removes).
    struct File
    {
        std::string Path;
        bool Kept = false;
        bool Written = false;
    };

    bool Done = false;
    std::string Tag; // twelve hexadecimal digits
    std::vector<File> Files;
    // The folders the commit makes, outermost first, by their paths below the folder.
    std::vector<std::string> Folders;

    // Where the file's old bytes are kept during the commit.
    std::filesystem::path KeptPath(const std::filesystem::path& folder, const File& file) const;
};

// The record's text, and the record a text holds: raises "... is not taken: malformed: ..." for a
// text that is no record (nested deeper than a record is, a tag of other than twelve hexadecimal
// digits, a path that is absolute or holds "." or ".." or nothing between its slashes).
std::string FormatSkinCommitRecord(const SkinCommitRecord& record);
SkinCommitRecord ParseSkinCommitRecord(const std::string& text);

// Writes the record into the folder (StagedTextFile). Raises ".skin-commit: failed to write
// file: ..." with the cause.
void WriteSkinCommitRecord(const std::filesystem::path& folder, const SkinCommitRecord& record);
// The record of the folder; none when there is none. Raises with the reason a record there is
// not taken: not a file of this account's that others cannot write, unreadable, malformed, or
// naming a path that leaves the folder or passes a link.
std::optional<SkinCommitRecord> ReadSkinCommitRecord(const std::filesystem::path& folder);
// Removes the record. Raises with the cause.
void RemoveSkinCommitRecord(const std::filesystem::path& folder);
}
