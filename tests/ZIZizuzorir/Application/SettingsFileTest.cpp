// The settings documents through the settings manager, on files in the test's machine root:
// sections and keys, typed reads, containers made on the way, escaping, the file's layout,
// malformed and deep documents, a save cut short by the end of its process, and a shared folder
// where a member of the access group put links and FIFOs.
#include "ZIZizuzorir/Application/Settings/LIniFileManager.h"
#include "ZIZizuzorir/Application/Settings/XNode.h"
#include "Platform/Access/AccessGroup.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using VX::IniFileHandle;
using VX::StringW;

// In the machine root of the running case where it has one of its own.
std::string Path(const std::string& name)
{
    return std::string(std::getenv("TOLVAR_ROOT")) + "/" + name;
}

StringW Wide(const std::string& text)
{
    StringW wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

class SettingsFile : public testing::Test
{
protected:
    // The document at `name` below section "1.2", opened anew.
    IniFileHandle Open(const std::string& name = "Settings.ini", const char16_t* section = u"1.2")
    {
        IniFileHandle document = nullptr;
        EXPECT_EQ(settings->OpenFile(Wide(Path(name)), section, u"Tolvar X", document), 0);
        return document;
    }
    // Closes every document, writing it, and opens the file again.
    IniFileHandle Reopen(const std::string& name = "Settings.ini")
    {
        settings = new VX::LIniFileManager;
        return Open(name);
    }

    // Each case writes its files afresh.
    TestSupport::CaseMachineRoot root;
    VX::RCPtr<VX::LIniFileManager> settings = new VX::LIniFileManager;
};

TEST_F(SettingsFile, OpeningAPathTwiceGivesTheFirstDocument)
{
    // Without a section the keys lie in the root, beside "Application".
    IniFileHandle first = Open("Settings.ini", u"");
    IniFileHandle again = nullptr;
    EXPECT_EQ(settings->OpenFile(Wide(Path("Settings.ini")), u"other", u"", again), 1);
    EXPECT_EQ(again, first);
    // A new document records the application and is not written until it changes.
    StringW application;
    EXPECT_EQ(settings->GetString(first, u"Application", u"", application), 0);
    EXPECT_EQ(application, u"Tolvar X");
    EXPECT_EQ(settings->CloseFile(first, true), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("Settings.ini")));
    EXPECT_EQ(settings->CloseFile(first, true), -3);
}

TEST_F(SettingsFile, TheSectionIsADictOfTheRootAndKeysIgnoreLetterCase)
{
    IniFileHandle document = Open();
    EXPECT_EQ(settings->SetInt(document, u"RendererType", 2), 0);
    int32_t value = 0;
    EXPECT_EQ(settings->GetInt(document, u"renderertype", 0, value), 0);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(settings->SaveFile(document), 0);
    std::string text = ReadFile(Path("Settings.ini"));
    EXPECT_NE(text.find("\t<key>1_2</key><dict>\r\n\t\t<key>RendererType</key><integer>2</integer>\r\n\t</dict>\r\n"),
              std::string::npos)
        << text;
    // The other documents of the manager are not touched by a handle of another.
    int dummy = 0;
    EXPECT_EQ(settings->GetInt(&dummy, u"RendererType", 5, value), -3);
    EXPECT_FALSE(settings->HasKey(&dummy, u"RendererType"));
}

TEST_F(SettingsFile, IntegersReadFromEveryKind)
{
    WriteFile(Path("Settings.ini"), "<plist><dict><key>1_2</key><dict>"
                                    "<key>Real</key><real>2.75</real>"
                                    "<key>Negative</key><real>-2.75</real>"
                                    "<key>Text</key><string>12</string>"
                                    "<key>Yes</key><true/>"
                                    "<key>Hex</key><integer>0x10</integer>"
                                    "<key>Huge</key><integer>4294967297</integer>"
                                    "<key>Tiny</key><integer>-2147483649</integer>"
                                    "<key>Endless</key><integer>99999999999999999999999</integer>"
                                    "</dict></dict></plist>");
    IniFileHandle document = Open();
    struct Case
    {
        const char16_t* key;
        int32_t expected;
    };
    for (Case c :
         {Case{u"Real", 2}, Case{u"Negative", -2}, Case{u"Text", 0}, Case{u"Yes", 1}, Case{u"Hex", 16},
          // Past what a setting holds: the nearest end, never another number.
          Case{u"Huge", INT32_MAX}, Case{u"Tiny", INT32_MIN}, Case{u"Endless", INT32_MAX}, Case{u"Missing", 77}})
    {
        int32_t value = -1;
        EXPECT_EQ(settings->GetInt(document, c.key, 77, value), 0);
        EXPECT_EQ(value, c.expected) << Narrow(c.key);
    }
}

TEST_F(SettingsFile, SettersReplaceWhatTheKeyHeldAndMakeMissingLevels)
{
    IniFileHandle document = Open();
    ASSERT_EQ(settings->SetInt(document, u"Window.Left", 1), 0);
    ASSERT_EQ(settings->SetInt(document, u"Window.Top", 2), 0);
    int32_t count = 0;
    ASSERT_EQ(settings->GetChildCount(document, u"Window", count), 0);
    EXPECT_EQ(count, 2);
    StringW key;
    EXPECT_EQ(settings->GetChildKey(document, u"Window", 1, key), 0);
    EXPECT_EQ(key, u"Top");
    EXPECT_EQ(settings->GetChildKey(document, u"Window", 2, key), -1);

    ASSERT_EQ(settings->SetString(document, u"Window", u"gone"), 0);
    EXPECT_FALSE(settings->HasKey(document, u"Window.Left"));
    StringW text;
    EXPECT_EQ(settings->GetString(document, u"Window", u"", text), 0);
    EXPECT_EQ(text, u"gone");

    ASSERT_EQ(settings->SetArrayString(document, u"Recent", 3, u"fourth"), 0);
    ASSERT_EQ(settings->GetArrayCount(document, u"Recent", count), 0);
    EXPECT_EQ(count, 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(settings->GetArrayString(document, u"Recent", i, text), 0);
        EXPECT_EQ(text, i == 3 ? u"fourth" : u"") << i;
    }
    EXPECT_EQ(settings->RemoveArrayItem(document, u"Recent", 0), 0);
    EXPECT_EQ(settings->SetArrayCount(document, u"Recent", 2), 0);
    EXPECT_EQ(settings->GetArrayCount(document, u"Recent", count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(settings->GetArrayString(document, u"Recent", 2, text), -1);
    EXPECT_EQ(settings->GetArrayCount(document, u"Window", count), -1);
    EXPECT_EQ(settings->RemoveArrayItem(document, u"Missing", 0), -1);
}

TEST_F(SettingsFile, EscapedCharactersRoundTripInValuesKeysAndData)
{
    IniFileHandle document = Open();
    const char16_t* awkward = u"a&b<c>d\"e'f";
    ASSERT_EQ(settings->SetString(document, u"Text", awkward), 0);
    ASSERT_EQ(settings->SetInt(document, u"R&D", 4), 0);
    ASSERT_EQ(settings->SaveFile(document), 0);
    std::string written = ReadFile(Path("Settings.ini"));
    EXPECT_NE(written.find("<string>a&amp;b&lt;c&gt;d&quot;e&apos;f</string>"), std::string::npos) << written;

    document = Reopen();
    StringW text;
    EXPECT_EQ(settings->GetString(document, u"Text", u"", text), 0);
    EXPECT_EQ(text, awkward);
    int32_t value = 0;
    EXPECT_EQ(settings->GetInt(document, u"R&D", 0, value), 0);
    EXPECT_EQ(value, 4);

    // Data holding an "&" is written so that the file still reads: nothing is reset.
    WriteFile(Path("Data.ini"), "<plist><dict><key>1_2</key><dict><key>Blob</key><data>x&amp;y</data>"
                                "<key>Kept</key><integer>9</integer></dict></dict></plist>");
    document = Open("Data.ini");
    ASSERT_EQ(settings->SetInt(document, u"Other", 1), 0);
    ASSERT_EQ(settings->CloseFile(document, true), 0);
    document = Open("Data.ini");
    EXPECT_EQ(settings->GetString(document, u"Blob", u"", text), 0);
    EXPECT_EQ(text, u"x&y");
    EXPECT_EQ(settings->GetInt(document, u"Kept", 0, value), 0);
    EXPECT_EQ(value, 9);
}

TEST_F(SettingsFile, TheFileStartsWithTheDeclarationsIndentsWithTabsAndEndsLinesWithCrLf)
{
    IniFileHandle document = Open();
    ASSERT_EQ(settings->SetArrayString(document, u"List", 0, u"x"), 0);
    ASSERT_EQ(settings->SetArrayCount(document, u"Empty", 0), 0);
    ASSERT_EQ(settings->CloseFile(document, true), 0);
    std::string text = ReadFile(Path("Settings.ini"));
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
                    "<plist version=\"1.0\">\r\n"
                    "<dict>\r\n"
                    "\t<key>Application</key><string>Tolvar X</string>\r\n"
                    "\t<key>1_2</key><dict>\r\n"
                    "\t\t<key>List</key><array>\r\n"
                    "\t\t\t<string>x</string>\r\n"
                    "\t\t</array>\r\n"
                    "\t\t<key>Empty</key><array/>\r\n"
                    "\t</dict>\r\n"
                    "</dict>\r\n"
                    "</plist>\r\n");
}

// A key with no value after it is not written; the container that held only such keys is
// written empty, so that the text reads back to itself.
TEST(SettingsText, AContainerOfKeysWithoutValuesIsWrittenEmpty)
{
    const std::string text = "<plist><dict><key>a</key><unknown/><key>b</key></dict></plist>";
    std::unique_ptr<VX::XNode> root = VX::XNode::Load(text.data(), text.size(), "test");
    ASSERT_NE(root, nullptr);
    const std::string written = root->Output();
    EXPECT_NE(written.find("<dict/>"), std::string::npos) << written;
    std::unique_ptr<VX::XNode> again = VX::XNode::Load(written.data(), written.size(), "written");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Output(), written);
}

TEST_F(SettingsFile, MalformedAndTooDeepDocumentsOpenAsNewOnes)
{
    auto nested = [](int depth) {
        std::string text = "<plist>";
        for (int i = 0; i < depth; ++i)
            text += "<array>";
        for (int i = 0; i < depth; ++i)
            text += "</array>";
        return text + "</plist>";
    };
    std::string deep = nested(64), allowed = nested(63);
    EXPECT_FALSE(VX::XNode::Load(deep.data(), deep.size(), "deep"));
    EXPECT_TRUE(VX::XNode::Load(allowed.data(), allowed.size(), "allowed"));

    for (const std::string& text : {std::string("<plist><dict>"), std::string(""), deep})
    {
        WriteFile(Path("Bad.ini"), text);
        settings = new VX::LIniFileManager;
        IniFileHandle document = Open("Bad.ini", u"");
        StringW application;
        EXPECT_EQ(settings->GetString(document, u"Application", u"", application), 0);
        EXPECT_EQ(application, u"Tolvar X");
    }
    // An application text that breaks the new document's text fails the opening.
    IniFileHandle document = nullptr;
    EXPECT_EQ(settings->OpenFile(Wide(Path("New.ini")), u"1", u"</string>", document), -1);
    EXPECT_EQ(document, nullptr);
}

TEST_F(SettingsFile, ASaveThatFailsKeepsTheDocumentChanged)
{
    std::filesystem::create_directory(Path("folder"));
    IniFileHandle document = nullptr;
    ASSERT_EQ(settings->OpenFile(Wide(Path("folder")), u"1", u"", document), 0);
    ASSERT_EQ(settings->SetInt(document, u"A", 1), 0);
    EXPECT_EQ(settings->SaveFile(document), -1);
    EXPECT_EQ(settings->CloseFile(document, true), -1);
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
}

// A process that dies in the middle of writing its settings leaves the file it had whole: the
// new text goes to a file of its own, which replaces the old one only once it is complete.
TEST_F(SettingsFile, ACrashDuringASaveLeavesTheOldFileWhole)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    IniFileHandle document = Open();
    ASSERT_EQ(settings->SetInt(document, u"Kept", 7), 0);
    ASSERT_EQ(settings->SaveFile(document), 0);
    std::string old = ReadFile(Path("Settings.ini"));
    ASSERT_GT(old.size(), 200u);

    auto saveCutShort = [&] {
        // The file size limit ends the process from inside its write, a part of the new text
        // written.
        rlimit limit{static_cast<rlim_t>(old.size() / 2), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        settings->SetString(document, u"Long", Wide(std::string(4 * old.size(), 'x')));
        settings->SaveFile(document);
        std::_Exit(0);
    };
    EXPECT_EXIT(saveCutShort(), testing::KilledBySignal(SIGXFSZ), "");

    EXPECT_EQ(ReadFile(Path("Settings.ini")), old);
    document = Reopen();
    int32_t value = 0;
    EXPECT_EQ(settings->GetInt(document, u"Kept", 0, value), 0);
    EXPECT_EQ(value, 7);
}

// The programs' common settings folder is shared with the access group: whatever a member puts
// there beside a document (a link at the name of a temporary file or of the document itself, a
// FIFO) is never written through, followed or waited on, whether root or another member saves.
TEST_F(SettingsFile, NothingAMemberPutInASharedFolderIsWrittenThroughOrFollowed)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as members";
    if (!TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "no access group here";
    ASSERT_EQ(chmod(std::getenv("TOLVAR_ROOT"), 0755), 0);
    const std::string shared = Path("appdata"), victim = Path("victim"), document = shared + "/Settings.ini";
    std::string error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(shared, &error, Platform::FolderUse::Shared)) << error;
    WriteFile(victim, "root's alone");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    auto plant = [&](const std::function<int()>& act) {
        ASSERT_EQ(TestSupport::AsMember(act), 0) << "the member could not plant";
    };

    // Links at the names a save once wrote through, and at the document's.
    plant([&] {
        return symlink(victim.c_str(), (document + ".new").c_str()) + symlink(victim.c_str(), document.c_str());
    });
    IniFileHandle opened = nullptr;
    ASSERT_EQ(settings->OpenFile(Wide(document), u"1", u"Tolvar X", opened), 0);
    EXPECT_FALSE(settings->HasKey(opened, u"Anything"));
    ASSERT_EQ(settings->SetInt(opened, u"RendererType", 1), 0);
    EXPECT_EQ(settings->SaveFile(opened), 0);
    EXPECT_EQ(ReadFile(victim), "root's alone");
    struct stat saved;
    ASSERT_EQ(lstat(document.c_str(), &saved), 0);
    EXPECT_TRUE(S_ISREG(saved.st_mode)) << "root's save took the link's place";
    EXPECT_EQ(saved.st_uid, 0u);

    // A FIFO where the document lies is read as no document, at once.
    ASSERT_EQ(unlink(document.c_str()), 0);
    plant([&] { return mkfifo(document.c_str(), 0666); });
    settings = new VX::LIniFileManager;
    ASSERT_EQ(settings->OpenFile(Wide(document), u"1", u"Tolvar X", opened), 0);
    EXPECT_FALSE(settings->HasKey(opened, u"RendererType"));
    ASSERT_EQ(unlink(document.c_str()), 0);

    // Another member saving beside the first one's link to its own private file.
    const std::string own = Path("own");
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), TestSupport::UnusedUid(1), group), 0);
    const std::string mine = own + "/mine";
    plant([&] { return symlink(mine.c_str(), document.c_str()); });
    int saved2 = TestSupport::AsMember(
        [&] {
            WriteFile(mine, "the second member's alone");
            chmod(mine.c_str(), 0600);
            VX::RCPtr<VX::LIniFileManager> other = new VX::LIniFileManager;
            IniFileHandle theirs = nullptr;
            if (other->OpenFile(Wide(document), u"1", u"Tolvar X", theirs) != 0)
                return 1;
            other->SetInt(theirs, u"RendererType", 0);
            other->SaveFile(theirs);
            return ReadFile(mine) == "the second member's alone" ? 0 : 2;
        },
        1);
    EXPECT_EQ(saved2, 0) << "2: the save wrote through the first member's link";
}
}
