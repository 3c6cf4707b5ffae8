/*
 * Runs VX::File against real files below TestSupport::MachineRoot(), checking what its calls
 * return or raise and what ends up on disk. Files are prepared and inspected with plain C++
 * streams, through WriteFile and ReadFile, so a fault in File's own reading cannot hide one in its
 * writing. Raised and StartsWith turn an exception into text and compare how that text begins. The
 * File tests follow an open handle, while the FilePaths tests cover the static path and folder
 * functions. Cases share one root folder, so the names they use there must stay distinct, and
 * inside a test later steps often build on the files left by earlier ones.
 */
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using VX::File;
using VX::StringW;

StringW Root()
{
    return StringW(TestSupport::MachineRoot().c_str());
}

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
// the bytes are there for the next line to open. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so comparing with "" would not tell a
// missing file from an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of the framework exception `action` raises.
template <class Action>
std::string Raised(Action action)
{
    // Exceptions not derived from std::runtime_error pass through to the test framework. The
    // fallback text matches none of the expected prefixes, so an action that raises nothing fails
    // its check.
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "nothing raised";
}

bool StartsWith(const std::string& text, const std::string& start)
{
    // Searching backwards from position 0 can match at index 0 and nowhere else, so this is a
    // prefix test that does not scan the rest of the text.
    return text.rfind(start, 0) == 0;
}

TEST(File, OpensByFolderAndNameOrByPath)
{
    WriteFile(TestSupport::MachineRoot() + "/a.bin", "abc");
    File file(Root(), u"a.bin", File::ModeRead);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(Narrow(file.GetPath()), TestSupport::MachineRoot() + "/a.bin");
    // Opening an open file is answered with S_FALSE and leaves the handle usable, as the length
    // check that follows shows.
    EXPECT_EQ(file.Open(Root(), u"a.bin", File::ModeRead), S_FALSE) << "already open";
    EXPECT_EQ(file.GetLength(), 3);
    file.Close();
    EXPECT_EQ(file.Open(Root() + StringW(u"/a.bin"), u"", File::ModeRead), S_OK);
    EXPECT_TRUE(file.GetFileName().IsEmpty()) << "opened by path: no name of its own";

    File byPath;
    EXPECT_EQ(byPath.Open(Root() + StringW(u"\\a.bin"), u"", File::ModeRead), S_OK) << "either separator";
    EXPECT_EQ(byPath.Close(), S_OK);
    EXPECT_EQ(byPath.Close(), S_OK) << "closing a closed file does nothing";

    File missing;
    EXPECT_EQ(missing.Open(Root(), u"missing.bin", File::ModeRead), E_FAIL);
    // ModeCreate together with ModeExclusive demands that the file be new, so the a.bin written
    // above makes the call fail.
    EXPECT_EQ(missing.Open(Root(), u"a.bin", File::ModeReadWrite | File::ModeCreate | File::ModeExclusive), E_FAIL)
        << "it exists";
    EXPECT_EQ(missing.Open(Root(), u"", File::ModeRead), E_FAIL) << "a folder is no file";
    // With folder and name both empty there is no path to try, and Open raises instead of
    // returning E_FAIL as it does for a missing file.
    std::string raised = Raised([&] { missing.Open(u"", u"", File::ModeRead); });
    EXPECT_TRUE(StartsWith(raised, "Runtime Error : invalid pathname : VX::File::Open : ")) << raised;
}

TEST(File, ReadingWritingAndTruncating)
{
    WriteFile(TestSupport::MachineRoot() + "/settings.ini", "0123456789");
    File file(Root(), u"settings.ini", File::ModeRead | File::ModeReadWrite | File::ModeCreate);
    ASSERT_TRUE(file.IsOpen());
    // Opening never truncates: the old tail stays until Trunc.
    EXPECT_EQ(file.Write("ab", 2, 0), 2);
    EXPECT_EQ(ReadFile(TestSupport::MachineRoot() + "/settings.ini"), "ab23456789");
    // Seeking by 0 from origin 1, the current position, reports the position without moving it.
    EXPECT_EQ(file.Seek(0, 1), 2) << "the position follows the write";
    // Without an offset the write lands at position 2, turning "ab23456789" into "abc3456789" and
    // leaving the position at 3.
    EXPECT_EQ(file.Write("c", 1), 1) << "at the current position";
    EXPECT_EQ(file.Trunc(4), S_OK);
    EXPECT_EQ(file.Seek(0, 1), 3) << "truncating leaves the position";
    // Trunc also lengthens: going from 4 to 6 bytes fills the gap with zeros.
    EXPECT_EQ(file.Trunc(6), S_OK);
    // The length 6 is passed explicitly because a string built from the literal alone would end at
    // its first zero.
    EXPECT_EQ(ReadFile(TestSupport::MachineRoot() + "/settings.ini"), std::string("abc3\0\0", 6));

    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 3, 1), 3);
    EXPECT_EQ(std::string(buffer, 3), "bc3");
    EXPECT_EQ(file.Read(buffer, 8, 6), 0) << "at the end";
    EXPECT_EQ(file.Seek(0, 2), 6);
    // A negative offset such as -5 is not clamped to the start; the seek fails and Read raises the
    // error under its own name.
    std::string raised = Raised([&] { file.Read(buffer, 1, -5); });
    EXPECT_TRUE(StartsWith(raised, "Runtime Error : lseek : VX::File::Read : ")) << raised;
}

TEST(File, FailuresRaiseTheirErrors)
{
    WriteFile(TestSupport::MachineRoot() + "/read.only", "keep");
    File reading(Root(), u"read.only", File::ModeRead);
    // Each entry pairs a call on the read-only handle with the start of the message it must raise,
    // naming the cause first and the method after it.
    struct
    {
        std::function<void()> Action;
        const char* Text;
    } cases[] = {
        {[&] { reading.Write("x", 1, 0); }, "Runtime Error : file is read only : VX::File::Write : "},
        {[&] { reading.Trunc(0); }, "Runtime Error : file is read only : VX::File::Trunc : "},
    };
    for (const auto& failure : cases)
    {
        std::string raised = Raised(failure.Action);
        EXPECT_TRUE(StartsWith(raised, failure.Text)) << raised;
    }
    EXPECT_EQ(ReadFile(TestSupport::MachineRoot() + "/read.only"), "keep") << "nothing was written";

    // On a File that was never opened, Read, Write and Trunc raise the error of the failing system
    // call, while Seek and GetLength answer with -1 and 0.
    File closed;
    char byte;
    EXPECT_TRUE(StartsWith(Raised([&] { closed.Read(&byte, 1); }), "Runtime Error : read : VX::File::Read : "));
    EXPECT_TRUE(StartsWith(Raised([&] { closed.Write(&byte, 1); }), "Runtime Error : write : VX::File::Write : "));
    EXPECT_TRUE(StartsWith(Raised([&] { closed.Trunc(0); }), "Runtime Error : ftruncate : VX::File::Trunc : "));
    EXPECT_EQ(closed.Seek(0, 0), -1);
    EXPECT_EQ(closed.GetLength(), 0);
}

TEST(File, ATemporaryFileGoesWhenClosed)
{
    {
        // The inner block matters: the file is closed by the destructor at its end, and the check
        // after it needs the handle gone.
        File temporary(Root(), u"scratch.tmp", File::ModeReadWrite | File::ModeCreate | File::ModeDeleteOnClose);
        ASSERT_TRUE(temporary.IsOpen());
        EXPECT_TRUE(File::Exists(temporary.GetPath()));
    }
    EXPECT_FALSE(File::Exists(Root() + StringW(u"/scratch.tmp")));
}

TEST(FilePaths, NamesAndExtensions)
{
    // Both separators count, and the last one decides: "dir/sub\\name.txt" gives "name.txt". Just
    // the last extension is removed, so "archive.tar.gz" becomes "archive.tar", and a dot that
    // starts the name, as in ".profile", begins no extension. A path ending in a separator comes
    // back whole from both functions.
    struct
    {
        const char16_t* Path;
        const char16_t* WithoutExtension;
        const char16_t* FileName;
    } cases[] = {
        {u"dir/sub\\name.txt", u"dir/sub\\name", u"name.txt"},
        {u"C:\\a.b\\file", u"C:\\a.b\\file", u"file"}, // a dot of a folder is no extension
        {u"dir/a.b/file", u"dir/a.b/file", u"file"},
        {u".profile", u".profile", u".profile"},
        {u"home/.profile", u"home/.profile", u".profile"},
        {u"archive.tar.gz", u"archive.tar", u"archive.tar.gz"},
        {u"dir\\", u"dir\\", u"dir\\"},
        {u"plain", u"plain", u"plain"},
    };
    for (const auto& path : cases)
    {
        EXPECT_EQ(File::RemoveExtension(path.Path), StringW(path.WithoutExtension)) << Narrow(path.Path);
        EXPECT_EQ(File::GetFileName(path.Path), StringW(path.FileName)) << Narrow(path.Path);
    }
    // Every replaced character becomes one underscore, so the length is unchanged; the space and
    // the dot stay.
    EXPECT_EQ(File::MakeValidFileName(u"a\\b/c:d*e?f\"g<h>i|j&k;l,m^n(o)p q.r"),
              StringW(u"a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p q.r"));
    EXPECT_TRUE(File::HasTrailingBackslash(u"dir\\"));
    EXPECT_FALSE(File::HasTrailingBackslash(u"dir"));
    EXPECT_FALSE(File::HasTrailingBackslash(u""));
}

TEST(FilePaths, FoldersAreCreatedAndTested)
{
    // The path mixes separators and none of its three folders exists yet, so CreateFolder has to
    // make the parents too.
    StringW nested = Root() + StringW(u"/skins\\Default/images");
    EXPECT_FALSE(File::FolderExists(nested));
    EXPECT_EQ(File::CreateFolder(nested), S_OK);
    EXPECT_EQ(File::CreateFolder(nested), S_FALSE) << "already a folder";
    EXPECT_TRUE(File::FolderExists(nested + StringW(u"/")));
    EXPECT_TRUE(File::FolderExists(nested + StringW(u"\\")));
    EXPECT_FALSE(File::Exists(nested)) << "a folder is no file";
    EXPECT_TRUE(File::FolderExists(u"/")) << "the root keeps its separator";

    // This relies on the skins folder created above, since an output stream does not create
    // folders.
    WriteFile(TestSupport::MachineRoot() + "/skins/file", "");
    EXPECT_EQ(File::CreateFolder(Root() + StringW(u"/skins/file")), E_FAIL) << "a file is in the way";
    EXPECT_EQ(File::CreateFolder(Root() + StringW(u"/skins/file/below")), E_FAIL);
    EXPECT_TRUE(File::Exists(Root() + StringW(u"/skins/file")));
    EXPECT_FALSE(File::FolderExists(Root() + StringW(u"/skins/file")));

    // One spelling per file: the canonical path, absolute, with links, "." and ".." resolved.
    StringW canonical(std::filesystem::canonical(TestSupport::MachineRoot() + "/skins").c_str());
    EXPECT_EQ(File::GetLongPath(Root() + StringW(u"/skins")), canonical);
    EXPECT_EQ(File::GetLongPath(Root() + StringW(u"/skins/Default/..//./")), canonical);
    std::filesystem::create_directory_symlink(TestSupport::MachineRoot() + "/skins",
                                              TestSupport::MachineRoot() + "/linked");
    EXPECT_EQ(File::GetLongPath(Root() + StringW(u"\\linked")), canonical);
    // Removing a symbolic link leaves the folder it points to in place.
    std::filesystem::remove(TestSupport::MachineRoot() + "/linked");
    EXPECT_EQ(File::GetLongPath(Root() + StringW(u"/missing")), StringW());
}

TEST(FilePaths, FindFilesListsMatchingFilesOfOneFolder)
{
    // A folder no other case of the process writes to.
    std::string folder = TestSupport::MachineRoot() + "/found";
    mkdir(folder.c_str(), 0755);
    // A folder whose name fits "*.json" shows that entries are selected by kind as well as by
    // name.
    mkdir((folder + "/folder.json").c_str(), 0755);
    for (const char* name : {"a.json", "B.JSON", "c.txt", "ab.txt", "noextension"})
        WriteFile(folder + "/" + name, "");
    // This file would turn up in the "*.json" result if the search went into subfolders.
    WriteFile(folder + "/folder.json/inner.json", "");

    auto find = [&](const char16_t* pattern) {
        VX::StringArrayT files;
        // The array starts with an entry that must be gone afterwards: FindFiles replaces the
        // content and does not append.
        files.AddString(u"stale");
        EXPECT_EQ(File::FindFiles(Root() + StringW(u"/found"), pattern, files), S_OK);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < files.GetCount(); ++i)
            names.push_back(Narrow(*files.GetAt(i)));
        std::sort(names.begin(), names.end()); // the file system's order is its own
        return names;
    };
    std::string prefix = folder + "/";
    // Matching ignores case, but the sort compares bytes, so "B.JSON" comes before "a.json".
    EXPECT_EQ(find(u"*.json"), (std::vector<std::string>{prefix + "B.JSON", prefix + "a.json"}));
    // The question mark stands for exactly one character, which leaves out "ab.txt".
    EXPECT_EQ(find(u"?.txt"), (std::vector<std::string>{prefix + "c.txt"}));
    // The pattern "*.*" also takes "noextension", a name without a dot.
    EXPECT_EQ(find(u"*.*").size(), 5u) << "every file, none of the folders";
    EXPECT_TRUE(find(u"*.xml").empty());

    VX::StringArrayT files;
    // A missing folder is reported as E_NOTIMPL, unlike a search without matches, which succeeds
    // with an empty list.
    EXPECT_EQ(File::FindFiles(Root() + StringW(u"/missing"), u"*", files), E_NOTIMPL);
}
}
