// The font-file table over files written for each case: which file (and which font of a
// collection) each family and style gets, and files that are skipped.
#include "ZIZizuzorir/Renderer/FontRenderer/FontFileInfo.h"

#include "tests/ZIZizuzorir/Renderer/FontRenderer/FontFileWriter.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
using TestSupport::Fonts::Collection;
using TestSupport::Fonts::NameOnlyFont;
using TestSupport::Fonts::ReadFile;

std::string FixtureFont(const char* name)
{
    // An unreadable fixture is reported as a failure inside ReadFile, yet a string still comes
    // back and the caller goes on.
    return ReadFile(TestSupport::SourcePath(std::string("tests/fixtures/fonts/") + name));
}

struct FixtureFile
{
    const char* mName;
    std::string mBytes;
};

// One question to the table and its answer: the family and style asked for, then the file name
// without its folder and the face index that must serve them.
struct Expected
{
    const char16_t* mFamily;
    int32_t mStyle;
    const char* mFile;
    int32_t mFaceIndex;
};

struct TableCase
{
    const char* mName;
    std::vector<FixtureFile> mFiles; // scanned in this order
    // Records the table must hold after the scan: one for each family, however many files it has.
    int32_t mFamilies;
    std::vector<Expected> mExpected;
};

std::string CaseFolder(const char* name)
{
    std::string folder = TestSupport::MachineRoot() + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::u16string> WriteFiles(const std::string& folder, const std::vector<FixtureFile>& files)
{
    std::vector<std::u16string> paths;
    for (const FixtureFile& file : files)
    {
        std::string path = folder + "/" + file.mName;
        TestSupport::Fonts::WriteFile(path, file.mBytes);
        // Each byte of the path becomes one UTF-16 unit, which is right for ASCII only, so folder
        // and file names must stay ASCII.
        paths.push_back(std::u16string(path.begin(), path.end()));
    }
    return paths;
}

std::string FileName(const VX::StringW& path)
{
    std::string narrow = path.ToNarrow().GetString();
    // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text
    // comes back; an empty path gives an empty name.
    return narrow.substr(narrow.rfind('/') + 1);
}

// The order of files within a case is part of it. Slant Sans has Condensed first, which Book must
// displace, and ExtraLight last, which must not displace Book. Having no plain bold file, it
// serves bold from Bold Oblique. Of the two Other Sans files, neither of a known style, the later
// one serves the regular style.
std::vector<TableCase> TableCases()
{
    std::string dejaVu = FixtureFont("DejaVuSans.ttf");
    std::string good = NameOnlyFont("Good Sans", "Regular");
    std::string corrupt = good;
    // The directory entry follows the 12-byte header and keeps its offset 8 bytes in. Changing the
    // high byte turns the offset 28 into 0x7F00001C.
    corrupt[12 + 8] = 0x7F; // the naming table's offset far past the end
    // The cuts in the skipped files each hit a different structure. 100 bytes of the real font
    // hold the 12-byte header and five whole directory entries of 16 bytes. Dropping 3 bytes from
    // the small font cuts into its last name string. 14 bytes of the collection end two bytes into
    // the first font's offset, which starts at 12.
    return {
        {"the four style files of one family fill one record, the regular one read from a real file",
         {{"DejaVuSans.ttf", dejaVu},
          {"DejaVuSans-Bold.ttf", NameOnlyFont("DejaVu Sans", "Bold")},
          {"DejaVuSans-Oblique.ttf", NameOnlyFont("DejaVu Sans", "Oblique")},
          {"DejaVuSans-BoldOblique.ttf", NameOnlyFont("DejaVu Sans", "Bold Oblique")}},
         1,
         {{u"DejaVu Sans", 0, "DejaVuSans.ttf", 0},
          {u"DejaVu Sans", 1, "DejaVuSans-Bold.ttf", 0},
          {u"DejaVu Sans", 2, "DejaVuSans-Oblique.ttf", 0},
          {u"DejaVu Sans", 3, "DejaVuSans-BoldOblique.ttf", 0}}},
        {"a family with only a regular file serves every style",
         {{"Solo.ttf", NameOnlyFont("Solo Sans", "Regular")}},
         1,
         {{u"Solo Sans", 0, "Solo.ttf", 0},
          {u"Solo Sans", 1, "Solo.ttf", 0},
          {u"Solo Sans", 2, "Solo.ttf", 0},
          {u"Solo Sans", 3, "Solo.ttf", 0}}},
        {"book is regular, oblique italic; a subfamily of no known style never displaces the regular file",
         {{"Slant-Condensed.ttf", NameOnlyFont("Slant Sans", "Condensed")},
          {"Slant-Book.ttf", NameOnlyFont("Slant Sans", "Book")},
          {"Slant-Oblique.ttf", NameOnlyFont("Slant Sans", "Oblique")},
          {"Slant-BoldOblique.ttf", NameOnlyFont("Slant Sans", "Bold Oblique")},
          {"Slant-ExtraLight.ttf", NameOnlyFont("Slant Sans", "ExtraLight")},
          {"Other-Light.ttf", NameOnlyFont("Other Sans", "Light")},
          {"Other-Medium.ttf", NameOnlyFont("Other Sans", "Medium")}},
         2,
         {{u"Slant Sans", 0, "Slant-Book.ttf", 0},
          {u"Slant Sans", 1, "Slant-BoldOblique.ttf", 0},
          {u"Slant Sans", 2, "Slant-Oblique.ttf", 0},
          {u"Slant Sans", 3, "Slant-BoldOblique.ttf", 0},
          {u"Other Sans", 0, "Other-Medium.ttf", 0}}},
        {"family names differing in case are different families",
         {{"Upper.ttf", NameOnlyFont("Case Sans", "Regular")}, {"lower.ttf", NameOnlyFont("case sans", "Bold")}},
         2,
         {{u"Case Sans", 1, "Upper.ttf", 0}, {u"case sans", 0, "lower.ttf", 0}}},
        {"corrupt, truncated and foreign files are skipped",
         {{"Corrupt.ttf", corrupt},
          {"TruncatedDirectory.ttf", dejaVu.substr(0, 100)},
          {"TruncatedNames.ttf", good.substr(0, good.size() - 3)},
          {"Empty.ttf", ""},
          {"Text.ttf", "not a font at all, just some text"},
          {"CollectionPastItsEnd.ttc", Collection({good}).substr(0, 14)},
          {"Good.ttf", good}},
         1,
         {{u"Good Sans", 0, "Good.ttf", 0}}},
        {"each font of a collection is found with its index in the collection",
         {{"Pair.ttc", Collection({NameOnlyFont("First Sans", "Regular"), NameOnlyFont("Second Sans", "Bold")})}},
         2,
         {{u"First Sans", 0, "Pair.ttc", 0}, {u"Second Sans", 1, "Pair.ttc", 1}, {u"Second Sans", 0, "Pair.ttc", 1}}},
    };
}

TEST(FontFileTable, FilesFamiliesAndStyles)
{
    int folderNumber = 0;
    for (const TableCase& test : TableCases())
    {
        SCOPED_TRACE(test.mName);
        // Numbered folders keep files of the same name in different cases apart.
        std::string folder = CaseFolder(("case" + std::to_string(folderNumber++)).c_str());
        VX::LFontFileTable table;
        table.Scan(WriteFiles(folder, test.mFiles));
        EXPECT_EQ(table.GetCount(), test.mFamilies);
        for (const Expected& expected : test.mExpected)
        {
            VX::RCPtr<VX::LFont> font = VX::LFont::GetFont(expected.mFamily, 10, expected.mStyle);
            int32_t id = table.GetFileID(font);
            // A file id is the record's index times 4 plus the style. Second Sans in bold, the
            // second family of its collection, has id 1 * 4 + 1 = 5, which splits again into
            // record 5 / 4 = 1 and style 5 % 4 = 1.
            VX::RCPtr<VX::LFontFileInfo> record = table.GetAt(id / 4);
            // Ends the whole test, later cases included, because the next line reads through the
            // record.
            ASSERT_TRUE(record);
            EXPECT_EQ(record->GetFamily(), VX::StringW(expected.mFamily)) << "style " << expected.mStyle;
            // The id keeps the style asked for even where another file serves it: Solo Sans in
            // style 3 has id 3, though its regular file is used.
            EXPECT_EQ(id % 4, expected.mStyle);
            VX::SFontFile file = table.GetFilePath(id);
            EXPECT_EQ(FileName(file.mPath), expected.mFile) << "style " << expected.mStyle;
            EXPECT_EQ(file.mFaceIndex, expected.mFaceIndex);
        }
    }
}

TEST(FontFileTable, AStyleServedByAnotherFileKeepsItInItsSlot)
{
    std::string folder = CaseFolder("slots");
    VX::LFontFileTable table;
    table.Scan(WriteFiles(folder, {{"Solo.ttf", NameOnlyFont("Solo Sans", "Regular")}}));
    VX::RCPtr<VX::LFontFileInfo> record = table.GetAt(0);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->GetFile(VX::LFontFileInfo::StyleBoldItalic).mPath.IsEmpty());
    // Called for its effect on the table: with no bold italic file to be found, the regular one is
    // put into that slot. The record fetched above is the table's own, so the change shows through
    // it, and the bold slot, never asked for, stays empty.
    table.GetFileID(VX::LFont::GetFont(u"Solo Sans", 9, VX::LFontFileInfo::StyleBoldItalic));
    EXPECT_EQ(FileName(record->GetFile(VX::LFontFileInfo::StyleBoldItalic).mPath), "Solo.ttf");
    EXPECT_TRUE(record->GetFile(VX::LFontFileInfo::StyleBold).mPath.IsEmpty());
}

TEST(FontFileTable, UnderlineAndStrikeOutKeepTheFileIdInItsRange)
{
    VX::LFontFileTable table;
    table.Register(u"Mark Sans", u"bold", {u"/fonts/MarkBold.ttf", 0});
    // The style is 1 + 4 + 8 = 13, of which only the lowest two bits may reach the id: 13 & 3 = 1.
    // With the other bits left in, id 13 would name record 3 of a table that has one.
    int32_t id = table.GetFileID(VX::LFont::GetFont(u"Mark Sans", 9, 1 | 4 | 8));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(table.GetFilePath(id).mPath, VX::StringW(u"/fonts/MarkBold.ttf"));
}

TEST(FontFileTable, FileIdsOutsideTheTableHaveNoFile)
{
    VX::LFontFileTable table;
    table.Register(u"Solo Sans", u"regular", {u"/fonts/Solo.ttf", 0});
    table.Register(u"Duo Sans", u"regular", {u"/fonts/Duo.ttf", 0});
    // Two families make 0 to 7 the valid ids, so 8 is the first past the end. -1 is there because
    // -1 / 4 rounds to 0 in C++, so a check of the record index alone would let it through; -4
    // gives the index -1.
    for (int32_t id : {-1, -4, 8, 9, 1000})
    {
        EXPECT_TRUE(table.GetFilePath(id).mPath.IsEmpty()) << id;
        EXPECT_EQ(table.GetFilePath(id).mFaceIndex, 0) << id;
    }
    EXPECT_EQ(table.GetFilePath(4).mPath, VX::StringW(u"/fonts/Duo.ttf"));
}

// A family without files falls back to the desktop's font family (fontconfig's "sans-serif",
// the fixture DejaVu Sans here), and without that to any family; only an empty table fails.
TEST(FontFileTable, AnUnknownFamilyFallsBackToTheDesktopFamilyThenToAnyFamily)
{
    TestSupport::Gui::UseFixtureFonts();
    VX::RCPtr<VX::LFont> unknown = VX::LFont::GetFont(u"No Such Family", 10, 0);

    VX::LFontFileTable empty;
    EXPECT_EQ(empty.GetFileID(unknown), -1);

    // Neither family here is the desktop's, so the one registered first has to serve.
    VX::LFontFileTable withoutDesktopFamily;
    withoutDesktopFamily.Register(u"First Sans", u"regular", {u"/fonts/First.ttf", 0});
    withoutDesktopFamily.Register(u"Second Sans", u"regular", {u"/fonts/Second.ttf", 0});
    EXPECT_EQ(withoutDesktopFamily.GetFilePath(withoutDesktopFamily.GetFileID(unknown)).mPath,
              VX::StringW(u"/fonts/First.ttf"));

    VX::LFontFileTable withDesktopFamily;
    withDesktopFamily.Register(u"First Sans", u"regular", {u"/fonts/First.ttf", 0});
    // Registered second on purpose: being chosen shows that the desktop family goes before the
    // first one in the table. "book" fills the regular style.
    withDesktopFamily.Register(u"DejaVu Sans", u"book", {u"/fonts/DejaVuSans.ttf", 0});
    EXPECT_EQ(withDesktopFamily.GetFilePath(withDesktopFamily.GetFileID(unknown)).mPath,
              VX::StringW(u"/fonts/DejaVuSans.ttf"));
}

// The machine's files: those of the configured folders, ".ttf" and ".ttc" in any case, and
// nothing else.
TEST(FontFileTable, ScansTheConfiguredFolders)
{
    std::string first = CaseFolder("first"), second = CaseFolder("second");
    TestSupport::Fonts::WriteFile(first + "/One.TTF", NameOnlyFont("One Sans", "Regular"));
    // The content is a valid font, so only the file's extension can keep it out of the table; the
    // same goes for the .otf file.
    TestSupport::Fonts::WriteFile(first + "/notes.txt", NameOnlyFont("Text Sans", "Regular"));
    TestSupport::Fonts::WriteFile(first + "/Three.otf", NameOnlyFont("Three Sans", "Regular"));
    // A folder with a font file's name must not be taken for a file.
    std::filesystem::create_directories(first + "/Folder.ttf");
    TestSupport::Fonts::WriteFile(second + "/Two.ttc", Collection({NameOnlyFont("Two Sans", "Bold")}));
    // The folders are separated by colons. The one in the middle does not exist, and the scan must
    // still go on to the one after it.
    setenv("TOLVAR_FONT_FOLDERS", (first + ":" + TestSupport::MachineRoot() + "/missing:" + second).c_str(), 1);

    VX::LFontFileTable table;
    table.ScanFontFolder();
    ASSERT_EQ(table.GetCount(), 2);
    // Records follow the order of the configured folders, so the font of the first folder is
    // record 0.
    EXPECT_EQ(table.GetAt(0)->GetFamily(), VX::StringW(u"One Sans"));
    EXPECT_EQ(table.GetAt(1)->GetFamily(), VX::StringW(u"Two Sans"));
    EXPECT_EQ(FileName(table.GetAt(1)->GetFile(VX::LFontFileInfo::StyleBold).mPath), "Two.ttc");
    // The environment belongs to the whole process, so the setting is removed before other tests
    // run.
    unsetenv("TOLVAR_FONT_FOLDERS");
}
}
