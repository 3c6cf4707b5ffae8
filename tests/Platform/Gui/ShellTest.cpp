// The shell's "open": the opener's argument list, and the real opener started from PATH, whose
// exit status says whether it opened.
#include "Platform/Gui/Shell.h"

#include "tests/support/Eventually.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace
{
using Arguments = std::vector<std::string>;

// What the opener script wrote into `record`, once it has written it.
std::string WrittenRecord(const std::string& record)
{
    std::string written;
    EXPECT_TRUE(TestSupport::Eventually([&] {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        written = text.str();
        return !written.empty();
    })) << "the opener wrote nothing into "
        << record;
    return written;
}

intptr_t Open(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters = nullptr, LPCWSTR directory = nullptr)
{
    return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, verb, file, parameters, directory, 1));
}

class ShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Platform::ReplaceShellOpener([this](const Arguments& arguments) {
            started.push_back(arguments);
            return opens;
        });
    }
    void TearDown() override { Platform::ReplaceShellOpener(nullptr); }

    std::vector<Arguments> started;
    bool opens = true;
};

TEST_F(ShellTest, OpensWithTheOpenerAsOneArgument)
{
    struct Case
    {
        LPCWSTR verb;
        LPCWSTR file;
        Arguments arguments;
    };
    const Case cases[] = {
        {u"open", u"https://example.org/a b?x=1&y=$(id)", {"xdg-open", "https://example.org/a b?x=1&y=$(id)"}},
        {nullptr, u"/tmp/it's; rm -rf ~", {"xdg-open", "/tmp/it's; rm -rf ~"}},
        {u"", u"Mappe \u00e4", {"xdg-open", "Mappe \xC3\xA4"}},
        {u"open", u"--help", {"xdg-open", "./--help"}}, // not one of the opener's options
    };
    for (const Case& c : cases)
    {
        started.clear();
        EXPECT_GT(Open(c.verb, c.file), 32);
        EXPECT_EQ(started, std::vector<Arguments>{c.arguments});
    }
}

TEST_F(ShellTest, FailsForWhatItCannotOpen)
{
    EXPECT_EQ(Open(u"edit", u"/tmp/a.txt"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(u"open", u"/tmp/a.txt", u"-x"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(u"open", u"/tmp/a.txt", nullptr, u"/tmp"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(u"open", u""), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(u"open", nullptr), SE_ERR_NOASSOC);
    EXPECT_TRUE(started.empty());
    opens = false;
    EXPECT_EQ(Open(u"open", u"/tmp/a.txt"), SE_ERR_FNF);
}

// The default opener: the program named xdg-open on PATH, here a script that writes down its
// arguments.
TEST(Shell, StartsTheOpenerFoundOnPath)
{
    std::string folder = TestSupport::MachineRoot() + "/bin";
    std::filesystem::create_directories(folder);
    std::string record = TestSupport::MachineRoot() + "/opened";
    {
        std::ofstream script(folder + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s|' \"$@\" > " << record << ".tmp && mv " << record << ".tmp " << record << "\n";
    }
    std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);

    EXPECT_GT(Open(u"open", u"/tmp/a b;c"), 32);
    std::string opened = WrittenRecord(record);
    EXPECT_EQ(opened, "/tmp/a b;c|");

    setenv("PATH", TestSupport::MachineRoot().c_str(), 1); // no opener there
    EXPECT_EQ(Open(u"open", u"/tmp/a"), SE_ERR_FNF);
}

// A root program started with a user's environment (sudo -E) starts the opener without what
// would choose the user's programs: no BROWSER, no XDG_ folders, no loader variables, root's HOME.
TEST(Shell, RootsOpenerTakesNoProgramTheUsersEnvironmentChooses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "run as root";
    std::string folder = TestSupport::MachineRoot() + "/bin";
    std::filesystem::create_directories(folder);
    std::string record = TestSupport::MachineRoot() + "/environment";
    std::ofstream(folder + "/xdg-open") << "#!/bin/sh\nenv > " << record << ".tmp && mv " << record << ".tmp " << record
                                        << "\n";
    std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
    const std::vector<std::pair<const char*, const char*>> users = {
        {"BROWSER", "/home/member/evil"},
        {"XDG_DATA_HOME", "/home/member/.local/share"},
        {"XDG_CONFIG_HOME", "/home/member/.config"},
        {"XDG_DATA_DIRS", "/home/member/share"},
        {"LD_PRELOAD", "/home/member/evil.so"},
        {"HOME", "/home/member"},
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    for (const auto& [name, value] : users)
    {
        const char* was = std::getenv(name);
        before.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
        setenv(name, value, 1);
    }
    setenv("TOLVAR_OPENER_KEPT", "kept", 1);

    EXPECT_GT(Open(u"open", u"https://example.org"), 32);
    std::string environment = WrittenRecord(record);
    for (const auto& [name, value] : users)
        EXPECT_EQ(environment.find(std::string(name) + "=" + value), std::string::npos) << name << "\n" << environment;
    for (const auto& [name, was] : before)
        was ? setenv(name.c_str(), was->c_str(), 1) : unsetenv(name.c_str());
    EXPECT_NE(("\n" + environment).find("\nHOME=" + std::string(getpwuid(0)->pw_dir) + "\n"), std::string::npos)
        << environment;
    EXPECT_NE(environment.find("TOLVAR_OPENER_KEPT=kept\n"), std::string::npos) << environment;
    unsetenv("TOLVAR_OPENER_KEPT");
}

// The opener's answer is its exit status: an opener that fails (xdg-open's 3 where no program
// opens web pages), at once or after a while, opened nothing.
TEST(Shell, AnOpenerThatFailsOpenedNothing)
{
    std::string folder = TestSupport::MachineRoot() + "/bin";
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* body;
        bool opened;
    } cases[] = {{"exit 0", true},
                 {"exit 3", false},
                 {"/bin/sleep 1; exit 4", false},
                 {"kill -9 $$", false},
                 {"/bin/sleep 1; exit 0", true}};
    setenv("PATH", folder.c_str(), 1);
    for (const auto& c : cases)
    {
        std::ofstream(folder + "/xdg-open") << "#!/bin/sh\n" << c.body << "\n";
        std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
        EXPECT_EQ(Open(u"open", u"https://example.org/") > 32, c.opened) << c.body;
    }
}
}

// Started without waiting, the opener's state is Running for as long as it runs, however long
// (here until the test releases it), then what its exit status says; no opener gives none.
TEST(Shell, AnOpeningStartedWithoutWaitingRunsUntilTheOpenerEnds)
{
    const std::string folder = TestSupport::MachineRoot() + "/bin";
    const std::string released = TestSupport::MachineRoot() + "/released";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/xdg-open");
    setenv("PATH", folder.c_str(), 1);
    EXPECT_EQ(Platform::StartOpening(u"https://example.org/"), nullptr) << "no opener on the path";
    EXPECT_EQ(Platform::StartOpening(u""), nullptr);

    for (const auto& [status, state] :
         {std::pair{"0", Platform::OpenerState::Opened}, std::pair{"3", Platform::OpenerState::Failed}})
    {
        std::filesystem::remove(released);
        std::ofstream(folder + "/xdg-open")
            << "#!/bin/sh\nwhile [ ! -e " << released << " ]; do /bin/sleep 0.02; done\nexit " << status << "\n";
        std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
        auto opening = Platform::StartOpening(u"https://example.org/");
        ASSERT_NE(opening, nullptr);
        EXPECT_EQ(*opening, Platform::OpenerState::Running) << "held by the test";
        std::ofstream(released).flush();
        EXPECT_TRUE(TestSupport::Eventually([&] { return *opening != Platform::OpenerState::Running; }))
            << "the opener ended with " << status;
        EXPECT_EQ(*opening, state) << status;
    }
}
