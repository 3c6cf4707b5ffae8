// The one reader of skin files over files the test plants in its machine root: a regular file is
// read whole; a FIFO (never written to), a device, a folder, a missing file and a file larger
// than a skin file may be are refused at once with the cause, nothing read; the files of one
// load are bounded together, and a load's scope counts only while it lives.
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
// The file's bytes, or the cause of the refusal.
std::string Read(const fs::path& path)
{
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string reason;
    if (!SkinFiles::ReadDocument(StringW(path.c_str()), u"VXJSON", bytes, reason))
    {
        EXPECT_TRUE(bytes.empty()) << path;
        return "refused: " + reason;
    }
    return std::string(bytes.begin(), bytes.end());
}

// A sparse file of `size` bytes, none of them written.
fs::path Sparse(const fs::path& path, uint64_t size)
{
    std::ofstream{path};
    fs::resize_file(path, size);
    return path;
}

TEST(SkinFileRead, OnlyRegularFilesOfASkinFilesSizeAreRead)
{
    const fs::path root(TestSupport::MachineRoot());
    std::ofstream(root / "regular.dsc") << "{\"name\": \"a\"}";
    fs::create_symlink(root / "regular.dsc", root / "link.dsc");
    ASSERT_EQ(mkfifo((root / "fifo.dsc").c_str(), 0644), 0);
    fs::create_symlink(root / "fifo.dsc", root / "link-to-fifo.dsc");
    fs::create_directory(root / "folder.dsc");
    fs::create_symlink("/dev/zero", root / "zero.dsc");
    const struct
    {
        fs::path path;
        std::string read;
    } cases[] = {
        {root / "regular.dsc", "{\"name\": \"a\"}"},
        {root / "link.dsc", "{\"name\": \"a\"}"},
        {Sparse(root / "largest.dsc", SkinLimits::kMaxFileBytes), std::string(SkinLimits::kMaxFileBytes, '\0')},
        {root / "fifo.dsc", "refused: a FIFO, not a regular file"},
        {root / "link-to-fifo.dsc", "refused: a FIFO, not a regular file"},
        {root / "folder.dsc", "refused: a folder, not a regular file"},
        {root / "zero.dsc", "refused: a device, not a regular file"},
        {root / "missing.dsc", "refused: not found"},
        {Sparse(root / "larger.dsc", SkinLimits::kMaxFileBytes + 1), "refused: larger than 16777216 bytes"},
        {Sparse(root / "huge.dsc", uint64_t{2} << 30), "refused: larger than 16777216 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Read(c.path) == c.read) << c.path << ": " << Read(c.path).substr(0, 80);
}

TEST(SkinFileRead, TheFilesOfOneLoadAreBoundedTogether)
{
    const fs::path root(TestSupport::MachineRoot());
    const uint64_t part = SkinLimits::kMaxFileBytes;
    const uint64_t parts = SkinLimits::kMaxLoadBytes / part;
    const fs::path file = Sparse(root / "part.skn", part);
    {
        SkinFiles::LoadScope load;
        for (uint64_t i = 0; i < parts; ++i)
            EXPECT_EQ(Read(file).size(), part) << i;
        EXPECT_EQ(Read(file), "refused: the skin files read exceed 67108864 bytes together");
        // A scope inside the load's is the same load.
        SkinFiles::LoadScope inner;
        EXPECT_EQ(Read(file), "refused: the skin files read exceed 67108864 bytes together");
    }
    // The next load starts anew, and outside a load only each file is bounded.
    SkinFiles::LoadScope next;
    EXPECT_EQ(Read(file).size(), part);
}
}
