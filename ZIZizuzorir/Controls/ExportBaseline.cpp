/*
 * Records the state in which the export's files were last seen, so that changes made by others are
 * noticed before they are written over. Learn enters paths that are new, Changed compares the
 * record with the disk, and Accept or Wrote replaces entries afterwards. They share one map keyed
 * by SkinFiles::DigestKey, so a path has to go through that function before a lookup.
 */
#include "ZIZizuzorir/Controls/ExportBaseline.h"

#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <filesystem>
#include <iterator>
#include <optional>

namespace VX::ExportBaseline
{
namespace
{
namespace fs = std::filesystem;

// A path's state: nothing there, a regular file of these bytes, or something else (a folder, a
// FIFO, a file that cannot be read).
struct State
{
    enum Kind
    {
        Absent,
        File,
        Other,
    } kind = Absent;
    SkinFiles::FileDigest digest;
    friend bool operator==(const State&, const State&) = default;
};

std::map<std::string, State>& Known()
{
    static std::map<std::string, State> known;
    return known;
}

// Whether a folder between the root and the file is a link, through which the save writes nothing
// (it refuses, naming the link).
bool BehindALink(const fs::path& root, const std::string& path)
{
    const fs::path below = fs::path(SkinFiles::DigestKey(path)).lexically_relative(SkinFiles::DigestKey(root));
    fs::path at = SkinFiles::DigestKey(root);
    // Stops before the last part, so neither the file itself nor the root is tested: for the root
    // "skins" and the file "skins/a/b.skn" the one path looked at is "skins/a".
    for (auto part = below.begin(); !below.empty() && std::next(part) != below.end(); ++part)
    {
        at /= *part;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(at, error)))
            return true;
    }
    return false;
}

State Now(const std::string& root, const std::string& path)
{
    std::error_code error;
    if (BehindALink(root, path))
        return {State::Other, {}};
    const fs::file_status status = fs::status(path, error);
    // The status call follows links, so a link whose target is gone also reads as not found; the
    // second test makes it Other instead of Absent.
    if (status.type() == fs::file_type::not_found && !fs::is_symlink(fs::symlink_status(path, error)))
        return {State::Absent, {}};
    if (status.type() != fs::file_type::regular)
        return {State::Other, {}};
    // A file no save could have written (past a skin file's bound) is read no further.
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadRegularFile(StringW(path.c_str()), SkinLimits::kMaxFileBytes, bytes, reason))
        return {State::Other, {}};
    return {State::File, SkinFiles::DigestOf(bytes.data(), bytes.size())};
}

State OfText(const std::string& text)
{
    return {State::File, SkinFiles::DigestOf(text.data(), text.size())};
}
}

void Learn(const std::string& root, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        const std::string key = SkinFiles::DigestKey(path);
        // The first entry stands: learning a path again after someone changed the file would take
        // that change as known.
        if (Known().count(key) > 0)
            continue;
        SkinFiles::FileDigest read;
        Known()[key] = SkinFiles::LastRead(path, read) ? State{State::File, read} : Now(root, path);
    }
}

std::vector<std::string> Changed(const std::string& root, const std::map<std::string, std::string>& files)
{
    std::vector<std::string> changed;
    for (const auto& [path, text] : files)
    {
        const auto known = Known().find(SkinFiles::DigestKey(path));
        if (known == Known().end())
            continue;
        const State now = Now(root, path);
        // With digest A on record and text B to export, a file holding A or B is passed over and
        // one holding C is listed. A removed file is listed too, as Absent differs from the
        // recorded File.
        if (now.kind != State::Other && !(now == known->second) && !(now == OfText(text)))
            changed.push_back(path);
    }
    return changed;
}

void Accept(const std::string& root, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        Known()[SkinFiles::DigestKey(path)] = Now(root, path);
}

void Wrote(const std::map<std::string, std::string>& files)
{
    for (const auto& [path, text] : files)
        Known()[SkinFiles::DigestKey(path)] = OfText(text);
}
}
