// A library or program that a stored value names is loaded or started only where nobody but
// root, or the caller's own account, could have put or changed it: the file, every folder on its
// way, and what it loads. Each refusal names the file at fault and why, and nothing runs.
#include "Platform/Processes/Modules.h"
#include "Platform/Processes/Processes.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Whether the payload left its mark beside itself (it ran), waiting a little for a started one.
bool Ran(const std::string& folder, bool started)
{
    // The search is pinned to position 0, so only names that begin with the prefix count.
    auto marked = [&] {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("ran-as-", 0) == 0)
                return true;
        return false;
    };
    // A started program runs on its own and may leave its mark after the call has returned, hence
    // the wait. After a refusal a single look is taken.
    return started ? TestSupport::Eventually(marked, 5000) : marked();
}

// Six rows, each run once as a library and once as a program, give twelve separate folders. Each
// Spoil changes one thing about a placement that is otherwise accepted, so a refusal can be traced
// to that change.
TEST(PlacedFiles, AreLoadedAndStartedOnlyWhereNobodyElseCouldHaveChangedThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other accounts";
    TestSupport::CaseMachineRoot root;
    // The expected refusals are built from this same value, so they follow whichever uid is handed
    // out.
    const uid_t member = TestSupport::UnusedUid();
    const struct
    {
        const char* Name;
        // Called once the file is in place, with both the folder and the file root's and at mode
        // 0755.
        std::function<void(const std::string& folder, const std::string& file)> Spoil;
        std::string Refusal; // empty: loaded and started
    } cases[] = {
        {"root's, in root's folder", [](const std::string&, const std::string&) {}, ""},
        {"the member's", [&](const std::string&, const std::string& file) { chown(file.c_str(), member, 0); },
         "owned by uid " + std::to_string(member) + ", not root or this account"},
        {"writable by its group", [](const std::string&, const std::string& file) { chmod(file.c_str(), 0775); },
         "writable by its group"},
        {"in the member's folder",
         [&](const std::string& folder, const std::string&) { chown(folder.c_str(), member, 0); },
         "a folder on the way owned by uid " + std::to_string(member)},
        {"in a folder others may change",
         [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0757); },
         "a folder on the way writable by others"},
        {"a link to root's",
         [](const std::string&, const std::string& file) {
             // The real file stays root's, in the same folder and with the same mode, so being
             // reached through a link is the only thing left to refuse.
             fs::rename(file, file + ".real");
             fs::create_symlink(file + ".real", file);
         },
         "a symbolic link"},
    };
    int serial = 0;
    for (const auto& c : cases)
        for (bool program : {false, true})
        {
            SCOPED_TRACE(std::string(c.Name) + (program ? ", a program" : ", a library"));
            // A new folder for every run, because a mark left by an earlier payload would
            // otherwise count as this one's.
            const std::string folder = root.Path() + "/place" + std::to_string(++serial);
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            // mkdir's mode is cut by the umask; chmod sets exactly 0755 whatever the umask is.
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            const std::string file = folder + (program ? "/program" : "/library.so");
            fs::copy_file(TestSupport::BuiltFile(program ? "member_payload_program" : "libmember_payload.so"), file);
            ASSERT_EQ(chmod(file.c_str(), 0755), 0);
            // Has to come after the chmod calls above, which would otherwise undo the modes some
            // rows set.
            c.Spoil(folder, file);
            std::u16string wide = Platform::Utf8ToUtf16(file.c_str(), file.size());
            std::string refusal;
            bool done;
            if (program)
            {
                // The quotes keep a path with spaces together as one argument. The line is a
                // string of its own because it is handed over as a writable buffer.
                std::u16string line = u"\"" + wide + u"\"";
                PROCESS_INFORMATION process{};
                done = Platform::CreatePlacedProcess(wide.c_str(), line.data(), &process, &refusal) != FALSE;
            }
            else
                done = Platform::LoadPlacedLibrary(wide.c_str(), &refusal) != nullptr;
            EXPECT_EQ(done, c.Refusal.empty());
            // What the call reported and what really happened are checked separately: a refusal
            // that came after the payload had run would pass the check above and fail here.
            // Passing `done` means waiting only when something was started.
            EXPECT_EQ(Ran(folder, done), c.Refusal.empty()) << "what ran is what was refused, or the other way";
            if (!c.Refusal.empty())
            {
                // The message opens with the path that was asked for, even when the fault lies
                // with the folder or the file is a link.
                EXPECT_EQ(refusal.rfind(file + ": ", 0), 0u) << refusal;
                EXPECT_NE(refusal.find(c.Refusal), std::string::npos) << refusal;
            }
        }

    // A member's own file is the member's to load; another member's is not.
    const std::string mine = root.Path() + "/mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    // Other accounts need to pass through this folder to reach `/mine` at all; otherwise the load
    // could fail for want of access and not because of who owns the file.
    ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
    fs::copy_file(TestSupport::BuiltFile("libmember_payload.so"), mine + "/library.so");
    // Folder and file both go to the member, so for the second member the folder is foreign as
    // well as the file.
    ASSERT_EQ(chown(mine.c_str(), member, 0), 0);
    ASSERT_EQ(chown((mine + "/library.so").c_str(), member, 0), 0);
    // `nth` is both the member to act as and the expected result: member 0 owns the file and
    // returns 0 for loaded, member 1 returns 1 for refused.
    for (int nth : {0, 1})
        EXPECT_EQ(TestSupport::AsMember(
                      [&] {
                          std::string refusal;
                          std::string file = mine + "/library.so";
                          std::u16string path = Platform::Utf8ToUtf16(file.c_str(), file.size());
                          return Platform::LoadPlacedLibrary(path.c_str(), &refusal) ? 0 : 1;
                      },
                      nth),
                  nth)
            << (nth ? "another member loaded it" : "its owner could not load it");
}
}
